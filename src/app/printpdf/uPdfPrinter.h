#pragma once
// Loads one local page in Qt WebEngine, waits until it and its images are ready, and prints it
// to a PDF file with the paper size and margins of the page's @page rule.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

#include "uPrintCommandLine.h"

class QByteArray;
class QPageLayout;
class QWebEnginePage;
class QWebEngineProfile;

namespace tw {

class TPdfPrinter : public QObject {
    Q_OBJECT
  public:
    explicit TPdfPrinter(TPrintRequest request, QObject* parent = nullptr);
    ~TPdfPrinter() override;

    // Starts the work; Finished follows exactly once (it may come before Start returns).
    void Start();

  signals:
    // exitCode is a TPrintExitCode; message is empty on success.
    void Finished(int exitCode, const QString& message);

  private:
    void OnLoadFinished(bool ok);
    void PollUntilReady();
    void ReadPageRuleAndPrint();
    void Print(const QPageLayout& layout);
    void OnPdf(const QByteArray& pdf);
    void Finish(int exitCode, const QString& message);
    // With TOMEWISE_TIMINGS=1: when each step ended, on standard error.
    void NoteStep(const char* step);

    TPrintRequest FRequest;
    QElapsedTimer FClock;
    bool FShowTimings = false;
    QTimer FDeadline;
    bool FLoadSeen = false;
    bool FDone = false;
    QWebEngineProfile* FProfile = nullptr;  // child of this; outlives the page
    std::unique_ptr<QWebEnginePage> FPage;  // destroyed first (see the destructor)
};

}  // namespace tw
