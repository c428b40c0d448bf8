// Tomewise: start-up of the main window.
#include <QApplication>
#include <QCommandLineParser>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cstdio>

#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uQtServices.h"
#include "i18n/translation.h"

namespace {

// The launcher, file type, metadata and icon under packaging/linux/ carry this name; desktops
// match the window to them by it.
const char kAppId[] = "io.github.tomewise.Tomewise";

// A light theme whatever the desktop's: the editor page and the outputs are light.
void ApplyLightTheme(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = app.style()->standardPalette();
    app.setPalette(palette);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the browser engine needs it first
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tomewise"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tomewise"));
    QApplication::setApplicationVersion(QStringLiteral(TW_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppId));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tomewise help authoring"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("project"),
                                 QStringLiteral("A project file (*.twp) to open."));
    parser.process(app);

    ApplyLightTheme(app);
    tw::LoadTranslations();
    // The update check plugs in here (it never delays the window).

    tw::TQtPrompts prompts(nullptr);
    tw::TQtDesktop desktop;
    tw::TfrmMain::TServices services;
    services.prompts = &prompts;
    services.desktop = &desktop;
    tw::TfrmMain window(services, parser.positionalArguments());
    prompts.SetParent(&window);
    window.showMaximized();
    return app.exec();
}
