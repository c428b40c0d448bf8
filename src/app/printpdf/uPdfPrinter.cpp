#include "uPdfPrinter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QSaveFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <cstdio>

#include "uCssPageLayout.h"

namespace tw {

namespace {

constexpr int kReadyPollMs = 50;

// True once the document, its images and its fonts have loaded. Images marked for lazy
// loading would never load in a page nobody scrolls, so they are asked to load now.
const char kReadyScript[] = R"JS((() => {
  for (const img of document.images) if (img.loading === 'lazy') img.loading = 'eager';
  return document.readyState === 'complete'
      && Array.from(document.images).every(img => img.complete)
      && (!document.fonts || document.fonts.status === 'loaded');
})())JS";

// The declarations of the @page rules without a page selector that apply to print, in
// cascade order (later ones win), from every style sheet the page can read.
const char kPageRuleScript[] = R"JS((() => {
  const names = ['size', 'margin-top', 'margin-right', 'margin-bottom', 'margin-left'];
  const forPrint = media => !media || !media.mediaText || /\b(print|all)\b/i.test(media.mediaText);
  const found = {};
  const visit = rules => {
    for (const rule of rules) {
      if (rule instanceof CSSPageRule) {
        if (rule.selectorText && rule.selectorText.trim() !== '') continue;
        for (const name of names) {
          const value = rule.style.getPropertyValue(name);
          if (value) found[name] = value.trim();
        }
      } else if (rule instanceof CSSImportRule) {
        if (rule.styleSheet && forPrint(rule.media)) {
          try { visit(rule.styleSheet.cssRules); } catch (e) {}
        }
      } else if (rule instanceof CSSMediaRule) {
        if (forPrint(rule.media)) visit(rule.cssRules);
      }
    }
  };
  for (const sheet of document.styleSheets) {
    if (sheet.disabled || !forPrint(sheet.media)) continue;
    try { visit(sheet.cssRules); } catch (e) {}
  }
  return JSON.stringify(found);
})())JS";

// Lets the page load only local files inside one folder (the manual's own folder, which holds
// its style sheet and assets): a topic's <iframe src="file:///etc/passwd">, an image from the
// user's home or any network address would otherwise be printed into the manual.
class TLocalFolderOnly : public QWebEngineUrlRequestInterceptor {
  public:
    TLocalFolderOnly(QString folder, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), FFolder(std::move(folder)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
            scheme == QLatin1String("about"))
            return;
        if (scheme == QLatin1String("file") && IsInside(url.toLocalFile())) return;
        info.block(true);
    }

  private:
    // Links resolved, so a link inside the folder cannot lead out of it.
    bool IsInside(const QString& path) const {
        const QString real = QFileInfo(path).canonicalFilePath();
        return !real.isEmpty() && !FFolder.isEmpty() &&
               (real == FFolder || real.startsWith(FFolder + QLatin1Char('/')));
    }

    QString FFolder;
};

// A page that keeps the page's console to itself and stays on the page it was given.
class TPrintPage : public QWebEnginePage {
  public:
    TPrintPage(QWebEngineProfile* profile, QUrl target)
        : QWebEnginePage(profile), FTarget(std::move(target)) {}

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame) return true;
        return url.adjusted(QUrl::RemoveFragment) == FTarget.adjusted(QUrl::RemoveFragment);
    }

  private:
    QUrl FTarget;
};

QString Quoted(const QString& path) {
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

}  // namespace

TPdfPrinter::TPdfPrinter(TPrintRequest request, QObject* parent)
    : QObject(parent), FRequest(std::move(request)) {
    FShowTimings = qgetenv("TOMEWISE_TIMINGS") == "1";
    FDeadline.setSingleShot(true);
    connect(&FDeadline, &QTimer::timeout, this, [this] {
        Finish(kPrintTimedOut, QStringLiteral("No PDF within %1 s; gave up on %2")
                                   .arg(FRequest.timeoutMs / 1000.0)
                                   .arg(FRequest.page.toString(QUrl::PreferLocalFile)));
    });
}

TPdfPrinter::~TPdfPrinter() {
    FPage.reset();  // a page must go before its profile
}

void TPdfPrinter::Start() {
    FClock.start();
    const QString pagePath = FRequest.page.toLocalFile();
    if (!QFileInfo(pagePath).isFile()) {
        Finish(kPrintLoadFailed, QStringLiteral("The page does not exist: ") + Quoted(pagePath));
        return;
    }
    const QFileInfo pdfInfo(FRequest.pdfPath);
    if (!pdfInfo.absoluteDir().exists()) {
        Finish(kPrintFailed, QStringLiteral("The folder for the PDF does not exist: ") +
                                 Quoted(pdfInfo.absolutePath()));
        return;
    }
    if (pdfInfo.isDir()) {
        Finish(kPrintFailed,
               QStringLiteral("The PDF path names a folder: ") + Quoted(FRequest.pdfPath));
        return;
    }

    FProfile = new QWebEngineProfile(this);  // off the record: nothing is kept on disk
    FProfile->setUrlRequestInterceptor(
        new TLocalFolderOnly(QFileInfo(pagePath).canonicalPath(), FProfile));
    FPage = std::make_unique<TPrintPage>(FProfile, FRequest.page);
    QWebEngineSettings* settings = FPage->settings();
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    connect(FPage.get(), &QWebEnginePage::loadFinished, this, &TPdfPrinter::OnLoadFinished);
    connect(FPage.get(), &QWebEnginePage::renderProcessTerminated, this, [this](auto, int code) {
        Finish(kPrintFailed,
               QStringLiteral("The page's render process ended unexpectedly (exit code %1)")
                   .arg(code));
    });
    FDeadline.start(FRequest.timeoutMs);
    FPage->load(FRequest.page);
}

void TPdfPrinter::OnLoadFinished(bool ok) {
    if (FDone || FLoadSeen) return;  // later loads (same-page jumps) do not matter
    FLoadSeen = true;
    NoteStep("loaded");
    if (!ok) {
        Finish(kPrintLoadFailed, QStringLiteral("The page could not be loaded: ") +
                                     FRequest.page.toString(QUrl::PreferLocalFile));
        return;
    }
    PollUntilReady();
}

void TPdfPrinter::PollUntilReady() {
    if (FDone) return;
    FPage->runJavaScript(QString::fromUtf8(kReadyScript), QWebEngineScript::ApplicationWorld,
                         [this](const QVariant& ready) {
                             if (FDone) return;
                             if (ready.toBool()) {
                                 NoteStep("ready");
                                 ReadPageRuleAndPrint();
                             } else {
                                 QTimer::singleShot(kReadyPollMs, this,
                                                    &TPdfPrinter::PollUntilReady);
                             }
                         });
}

void TPdfPrinter::ReadPageRuleAndPrint() {
    FPage->runJavaScript(
        QString::fromUtf8(kPageRuleScript), QWebEngineScript::ApplicationWorld,
        [this](const QVariant& result) {
            if (FDone) return;
            const QJsonObject found = QJsonDocument::fromJson(result.toString().toUtf8()).object();
            TCssPageRule rule;
            rule.size = found.value(QLatin1String("size")).toString();
            rule.marginTop = found.value(QLatin1String("margin-top")).toString();
            rule.marginRight = found.value(QLatin1String("margin-right")).toString();
            rule.marginBottom = found.value(QLatin1String("margin-bottom")).toString();
            rule.marginLeft = found.value(QLatin1String("margin-left")).toString();
            Print(PageLayoutFromCss(rule, DefaultPageLayout()));
        });
}

void TPdfPrinter::Print(const QPageLayout& layout) {
    FPage->printToPdf([this](const QByteArray& pdf) { OnPdf(pdf); }, layout);
}

void TPdfPrinter::OnPdf(const QByteArray& pdf) {
    if (FDone) return;
    NoteStep("printed");
    if (pdf.isEmpty() || !pdf.startsWith("%PDF-")) {
        Finish(kPrintFailed, QStringLiteral("The browser engine produced no PDF for ") +
                                 FRequest.page.toString(QUrl::PreferLocalFile));
        return;
    }
    // A link at the PDF's name is replaced, not written through (QSaveFile would write to
    // wherever it points).
    if (QFileInfo(FRequest.pdfPath).isSymLink()) QFile::remove(FRequest.pdfPath);
    // Written whole or not at all: a reader waiting for the file never sees half of it.
    QSaveFile file(FRequest.pdfPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        Finish(kPrintFailed, QStringLiteral("Cannot write the PDF file %1: %2")
                                 .arg(Quoted(FRequest.pdfPath), file.errorString()));
        return;
    }
    NoteStep("written");
    Finish(kPrintOk, QString());
}

void TPdfPrinter::NoteStep(const char* step) {
    if (!FShowTimings) return;
    std::fprintf(stderr, "print timings: %s after %.3f s\n", step, FClock.elapsed() / 1000.0);
    std::fflush(stderr);
}

void TPdfPrinter::Finish(int exitCode, const QString& message) {
    if (FDone) return;
    FDone = true;
    FDeadline.stop();
    emit Finished(exitCode, message);
}

}  // namespace tw
