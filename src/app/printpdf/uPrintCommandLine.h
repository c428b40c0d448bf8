#pragma once
// The command line of tomewise-print-pdf: the one a headless browser takes for printing a page
// to PDF, so the PDF exporter can run either program with the same arguments.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tw {

// Exit statuses of tomewise-print-pdf.
enum TPrintExitCode {
    kPrintOk = 0,
    kPrintInternalError = 1,  // an unexpected failure inside the program
    kPrintUsageError = 2,     // a bad command line
    kPrintLoadFailed = 3,     // the page is missing or did not load
    kPrintFailed = 4,         // the engine gave no PDF, or the PDF could not be written
    kPrintTimedOut = 5,       // no PDF within the time limit
};

constexpr int kDefaultPrintTimeoutMs = 120000;

struct TPrintRequest {
    QUrl page;        // a local file
    QString pdfPath;  // absolute
    int timeoutMs = kDefaultPrintTimeoutMs;
    bool helpOnly = false;
};

// A command line that cannot be followed.
struct TUsageError {
    QString message;
};

// Reads the arguments after the program name. Raises TUsageError.
TPrintRequest ParsePrintCommandLine(const QStringList& args);

QString PrintUsageText();

}  // namespace tw
