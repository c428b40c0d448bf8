/*
 * Turns the arguments of a browser-style print command line into one TPrintRequest. Switches
 * starting with "--" are sorted out as they come, and every other argument is collected as a page
 * address. Only after the whole list is read are the PDF path and exactly one address required.
 * Every error is thrown as TUsageError with a message ready to show, and PrintUsageText describes
 * the same switches to the user.
 */
#include "uPrintCommandLine.h"

#include <QDir>
#include <QFileInfo>

namespace tw {

namespace {

// Arguments may arrive with the quotes of a Windows command line still around them.
QString Unquoted(QString value) {
    // Quotes are removed only when the value both starts and ends with one: "\"a b.pdf\"" becomes
    // a b.pdf, while a lone quote (size 1) or a value quoted on one side only stays as it is.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}

QUrl PageUrl(const QString& address) {
    if (address.isEmpty()) throw TUsageError{QStringLiteral("The page address is empty.")};
    // A scheme of two letters or more; "C:/..." would be a drive, not a scheme.
    const int colon = address.indexOf(QLatin1Char(':'));
    const bool hasScheme = colon > 1 && !address.left(colon).contains(QLatin1Char('/'));
    if (!hasScheme) return QUrl::fromLocalFile(QFileInfo(address).absoluteFilePath());
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) url = QUrl(address, QUrl::TolerantMode);  // e.g. unencoded spaces
    if (!url.isValid()) throw TUsageError{QStringLiteral("Invalid page address: ") + address};
    // Only local files: the printer may run without the browser sandbox.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        throw TUsageError{QStringLiteral("Only local files (file:// addresses) can be printed: ") +
                          address};
    return url;
}

int ParseTimeout(const QString& value) {
    bool ok = false;
    const qlonglong ms = value.toLongLong(&ok);
    // Accepts 1 to 86 400 000 ms (one day), which fits an int; an empty value, as from a bare
    // --timeout, or any non-numeric text fails toLongLong and is refused.
    if (!ok || ms <= 0 || ms > 24LL * 3600 * 1000)
        throw TUsageError{QStringLiteral("Invalid time-out in milliseconds: ") + value};
    return static_cast<int>(ms);
}

}  // namespace

TPrintRequest ParsePrintCommandLine(const QStringList& args) {
    TPrintRequest request;
    QStringList addresses;
    bool pdfGiven = false;
    bool switchesEnded = false;
    for (const QString& arg : args) {
        // Any argument not starting with "--" (single-dash ones included) and every argument after
        // a bare "--" counts as a page address; here it is only collected, and it is checked after
        // the loop.
        if (switchesEnded || !arg.startsWith(QLatin1String("--"))) {
            addresses << Unquoted(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            switchesEnded = true;
            continue;
        }
        const int eq = arg.indexOf(QLatin1Char('='));
        // For "--timeout=500" eq is 9, so name is mid(2, 7) = "timeout" and value is "500";
        // without '=' the name runs to the end and the value is empty.
        const QString name = arg.mid(2, eq < 0 ? -1 : eq - 2);
        const QString value = eq < 0 ? QString() : Unquoted(arg.mid(eq + 1));
        if (name == QLatin1String("help")) {
            request.helpOnly = true;
        } else if (name == QLatin1String("print-to-pdf")) {
            if (value.isEmpty())
                throw TUsageError{
                    QStringLiteral("--print-to-pdf needs a file name: --print-to-pdf=PATH")};
            // A repeated --print-to-pdf replaces the earlier path; a relative path is made
            // absolute against the current directory and cleaned of . and .. parts.
            request.pdfPath = QDir::cleanPath(QFileInfo(value).absoluteFilePath());
            pdfGiven = true;
        } else if (name == QLatin1String("timeout")) {
            request.timeoutMs = ParseTimeout(value);
        }
        // Every other switch (--headless, --disable-gpu, --user-data-dir=..., --kiosk-printing,
        // --no-pdf-header-footer, ...) concerns a browser's own set-up and is accepted as is.
    }
    // Help is answered before the other checks, so --help alone is enough; a bad --print-to-pdf or
    // --timeout given with it has still thrown during the loop.
    if (request.helpOnly) return request;
    if (!pdfGiven) throw TUsageError{QStringLiteral("Missing --print-to-pdf=PATH.")};
    if (addresses.isEmpty())
        throw TUsageError{QStringLiteral("Missing the address of the page to print.")};
    if (addresses.size() > 1)
        throw TUsageError{QStringLiteral("More than one page address: ") +
                          addresses.join(QLatin1String(", "))};
    request.page = PageUrl(addresses.front());
    return request;
}

QString PrintUsageText() {
    // The default time-out and the exit statuses are written out here as text, so a change to
    // kDefaultPrintTimeoutMs or TPrintExitCode must be made here as well.
    return QStringLiteral(
        "Usage: tomewise-print-pdf [--headless] [other browser switches] --print-to-pdf=PATH\n"
        "                          [--timeout=MS] PAGE\n"
        "Prints a local HTML page to a PDF file with Qt WebEngine. The page may load only\n"
        "files inside its own folder; other files and network addresses are refused.\n"
        "  PAGE                a file:// address (percent-encoded) or a file path\n"
        "  --print-to-pdf=PATH where the PDF is written (replaced as a whole)\n"
        "  --timeout=MS        give up after MS milliseconds (default 120000)\n"
        "Other --switches, such as --headless, --disable-gpu, --user-data-dir=DIR or\n"
        "--no-pdf-header-footer, are accepted and ignored. The page's CSS @page rule sets the\n"
        "paper size and margins (default: A4, or Letter in US locales, with 10 mm margins).\n"
        "Exit status: 0 written, 1 internal error, 2 bad command line, 3 page not loaded,\n"
        "4 printing or writing failed, 5 timed out.\n");
}

}  // namespace tw
