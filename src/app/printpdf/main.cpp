// tomewise-print-pdf: prints a local HTML page to PDF with Qt WebEngine. It takes the command
// line of a headless browser's print-to-PDF mode (see PrintUsageText) and never shows a window.
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <cstdio>
#include <exception>

#include "uPdfPrinter.h"
#include "uPrintCommandLine.h"

namespace {

void PrintError(const QString& message) {
    std::fprintf(stderr, "tomewise-print-pdf: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The engine's start-up chatter about graphics and the sandbox says nothing about the print.
void QuietMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    static const char* const kNoise[] = {
        "WebEngineContext used before",      "No suitable graphics backend",
        "Sandboxing disabled by user",       "QStandardPaths: XDG_RUNTIME_DIR",
        "QStandardPaths: runtime directory",
    };
    for (const char* noise : kNoise)
        if (message.startsWith(QLatin1String(noise))) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

void PrepareEnvironment() {
    // The program never shows a window, so it needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to start as root with its sandbox. This program only opens the local
    // page it is given (other addresses are refused), so it may do without.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qInstallMessageHandler(QuietMessageHandler);
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    tw::TPrintRequest request;
    try {
        request = tw::ParsePrintCommandLine(args);
    } catch (const tw::TUsageError& error) {
        PrintError(error.message + QStringLiteral(" (see --help)"));
        return tw::kPrintUsageError;
    }
    if (request.helpOnly) {
        std::fputs(tw::PrintUsageText().toLocal8Bit().constData(), stdout);
        return tw::kPrintOk;
    }

    try {
        PrepareEnvironment();
        // Qt WebEngine hands the application's arguments to Chromium; the browser switches we
        // were given are not meant for it, so it sees only the program name.
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        QGuiApplication app(qtArgc, qtArgv);
        QCoreApplication::setApplicationName(QStringLiteral("tomewise-print-pdf"));

        int exitCode = tw::kPrintInternalError;
        tw::TPdfPrinter printer(request);
        QObject::connect(&printer, &tw::TPdfPrinter::Finished, &app,
                         [&](int code, const QString& message) {
                             exitCode = code;
                             if (!message.isEmpty()) PrintError(message);
                             QCoreApplication::exit(code);
                         });
        // Queued, so a failure found at once still ends the event loop that runs below.
        QMetaObject::invokeMethod(&printer, &tw::TPdfPrinter::Start, Qt::QueuedConnection);
        app.exec();
        return exitCode;
    } catch (const std::exception& error) {
        PrintError(QString::fromLocal8Bit(error.what()));
        return tw::kPrintInternalError;
    }
}
