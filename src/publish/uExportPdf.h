#pragma once
// Publishes a project as one printed manual: manual.html holds every topic as a section in
// tree order, style.css and a copy of the assets sit beside it, and a headless printer turns
// it into manual.pdf. Topic links become jumps between the sections.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/uDocModel.h"
#include "publish/uExportWebHelp.h"
#include "publish/uPdfContents.h"

namespace tw {

class TProjectSettings;
class TPublishSession;

// How long the steps of one export took, in seconds (for benchmarks).
struct TPdfExportTimings {
    double manual = 0;  // reading, expanding and joining the topics, writing manual.html
    double styles = 0;  // style.css and the copy of the assets
    double print = 0;   // the printer, from its start until it ended
    double wait = 0;    // waiting for the PDF file after the printer ended
    double join = 0;    // joining the PDFs of the parts printed side by side
    double finish = 0;  // bookmarks, title and page numbers added to the printed PDF
};

// Writes manual.html, style.css and assets/ into outputFolder (created when missing), prints
// manual.pdf from them and returns its path. Opening the PDF is the caller's business.
// manual.html and manual.pdf are deleted first (publish through PublishIntoFolder to keep the
// last good ones until the new ones are complete). The printer gets printTimeoutMs (0: a limit
// from the size of the manual) and is ended when it runs longer. Raises TError on file errors
// (naming the topic when building its section failed), when no printer is found, when the
// printer fails (with its message) or runs out of time, and when it leaves no PDF.
std::string ExportPdf(TPublishSession& session, const std::string& outputFolder,
                      const TExportProgress& progress = {}, TPdfExportTimings* timings = nullptr,
                      int printTimeoutMs = 0);
std::string ExportPdf(const TDocProject& project, const std::string& outputFolder,
                      const TExportProgress& progress = {}, TPdfExportTimings* timings = nullptr);

// The text of manual.html: the page head with the print rules, the contents page (or the hidden
// links that stand in for it) and the sections of all topics that are not excluded from PDF, in
// tree order (an excluded topic takes its subtree with it). Lines end in CR LF. `entries`, when
// given, receives the sections in order, for the finisher.
std::string BuildManualHtml(TPublishSession& session, const TExportProgress& progress = {},
                            const TManualOptions& options = {},
                            std::vector<TManualEntry>* entries = nullptr);
// The same with a session of its own.
std::string BuildManualHtml(const TDocProject& project, const TManualOptions& options = {});

// Appends the four lines of a topic's section: the opening tag with the topic's identifier as
// anchor, the heading for its depth, the body (tokens expanded, topic links turned into
// jumps; a missing file gives an empty body) and the closing tag. Sections are never nested:
// the caller appends the children's sections after it.
void AppendTopicSection(TPublishSession& session, const TTopic& topic, int depth,
                        std::vector<std::string>& lines);

// style.css: the project's profile style sheet (or a plain default), a rule that takes the
// margins off paragraphs unless the sheet already sets them, and the settings CSS.
std::string PdfStyleSheet(const TDocProject& project, const TProjectSettings& settings);

// "h1" for roots (depth 0), one level more per depth, at most "h6".
std::string HeadingTagForDepth(int depth);

// The plain text of the topic's header (its own header file, else the project's default
// one); the title when there is none or its text is empty.
std::string PdfHeadingText(const TDocProject& project, const std::string& topicId,
                           const std::string& title);
// Header HTML as plain text: tags dropped, the five XML entities, "&nbsp;" and numeric
// references decoded (other named entities kept as written), no-break spaces made spaces,
// trimmed.
std::string HeaderPlainText(std::string_view html);

// Link target of a topic in the manual: "#<id>" when the project has such a topic (excluded
// or not), otherwise "#". Never empty.
std::string PdfLinkTarget(const TDocProject& project, const std::string& topicId);

// The program that prints the manual: tomewise-print-pdf beside the executable, else a
// Chromium-based browser on PATH (chromium, google-chrome, microsoft-edge); "" when none.
std::string FindEdge();

// Prints the HTML file to a PDF with the printer FindEdge finds (or the given program) and
// waits until it ends, at most timeoutMs (0: ChildTimeoutMs of the manual's size). The page is
// passed as a percent-encoded file address. Raises TError when there is no printer, it cannot be
// started, it fails (exit status not zero or ended by a signal) or runs out of time; the message
// carries what the printer said last. Scratch folders that killed runs left in the temporary
// folder are removed first, unless removeStaleScratch is false (printers started side by side:
// the caller removes them once before).
void PrintToPdf(const std::string& manualPath, const std::string& pdfPath,
                const std::string& printer = {}, int timeoutMs = 0, bool removeStaleScratch = true);

// Removes the tomewise-pdf-* scratch folders in the temporary folder whose print is over (their
// owner no longer holds the folder's lock): a killed run cannot clean up after itself.
void RemoveStalePrintScratch();

// Waits until the file exists with a size above zero, for at most timeoutMs, and returns the
// size. Raises "PDF file was not created in time" otherwise.
std::uintmax_t WaitForPdf(const std::string& pdfPath, int timeoutMs);

}  // namespace tw
