#include "publish/uExportPdf.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <utility>

#include "editor/uEditorBridge.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"
#include "publish/uHtmlUtils.h"
#include "publish/uPdfFinish.h"
#include "publish/uPrintInParts.h"
#include "publish/uProcess.h"
#include "publish/uPublishCommon.h"
#include "publish/uPublishSession.h"
#include "reuse/uReusableContent.h"
#include "settings/uProjectSettings.h"

namespace tw {

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr const char* kOwnPrinter = "tomewise-print-pdf";
constexpr int kPdfWaitMs = 5000;
constexpr const char* kScratchPrefix = "tomewise-pdf-";
constexpr const char* kScratchLock = ".in-use";

std::string TempBase() {
    std::error_code ec;
    std::string base = fs::temp_directory_path(ec).string();
    return ec || base.empty() ? std::string("/tmp") : base;
}

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// A private folder for one print: the browser profile and the printer's output. Removed with
// everything in it when the print is over.
class TPrintScratch {
  public:
    TPrintScratch() {
        std::string base = TempBase();
        std::string tmpl = JoinPath(base, std::string(kScratchPrefix) + "XXXXXX");
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data()))
            throw TError("Cannot create a temporary folder in \"" + base +
                         "\": " + std::strerror(errno));
        FPath = name.data();
        // Held while the print runs; a later run removes folders whose lock nobody holds.
        FLock = ::open(JoinPath(FPath, kScratchLock).c_str(),
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FLock >= 0) ::flock(FLock, LOCK_EX | LOCK_NB);
    }
    ~TPrintScratch() {
        if (FLock >= 0) ::close(FLock);
        std::error_code ec;
        fs::remove_all(FPath,
                       ec);  // a browser helper that still holds a file must not fail the export
    }
    TPrintScratch(const TPrintScratch&) = delete;
    TPrintScratch& operator=(const TPrintScratch&) = delete;
    const std::string& Path() const { return FPath; }

  private:
    std::string FPath;
    int FLock = -1;
};

// The last line the printer wrote that says something (at most a few hundred bytes of it).
// Whether a line is the browser engine's own log ("[pid:tid:date:LEVEL:file(line)] ..."), which
// it may write after the printer's message while shutting down.
bool IsEngineLogLine(const std::string& line) {
    return line.size() > 3 && line[0] == '[' && std::isdigit(static_cast<unsigned char>(line[1])) &&
           line.find(':') != std::string::npos && line.find(']') != std::string::npos;
}

// The message to show for a failed print: the printer's own last message, else the last line
// that is not the engine's log, else the last line.
std::string LastMessageLine(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& raw : SplitLines(output)) {
        std::string line = Trim(raw);
        if (!line.empty()) lines.push_back(line);
    }
    auto shown = [](std::string line) {
        return line.size() > 500 ? CutUtf8(line, 500) + "..." : line;
    };
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("tomewise-print-pdf:", 0) == 0) return shown(*it);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!IsEngineLogLine(*it)) return shown(*it);
    return lines.empty() ? std::string() : shown(lines.back());
}

}  // namespace

std::string PdfStyleSheet(const TDocProject& project, const TProjectSettings& settings) {
    // The profile name comes from project.json: only a plain name inside the styles folder.
    std::string profile = JoinPath(JoinPath(project.RootPath(), "styles"),
                                   SafeStyleProfileName(project.StyleProfile()) + ".css");
    std::string text =
        IsFileInsideFolder(profile, project.RootPath())
            ? ReadTextFile(profile)
            : std::string("body{font-family:Segoe UI,Arial;line-height:1.5;margin:0;}");
    if (text.find("p { margin") == std::string::npos) text += "\r\np { margin: 0; }";
    return text + BuildSettingsCss(&settings, TCssFlavour::Standard);
}

std::string HeadingTagForDepth(int depth) {
    int level = depth < 0 ? 1 : (depth >= 5 ? 6 : depth + 1);
    return "h" + std::to_string(level);
}

std::string HeaderPlainText(std::string_view html) {
    return HtmlTextContent(html);
}

std::string PdfHeadingText(const TDocProject& project, const std::string& topicId,
                           const std::string& title) {
    std::string text = HeaderPlainText(PdfTopicHeaderHtml(project.RootPath(), topicId));
    return text.empty() ? title : text;
}

std::string PdfLinkTarget(const TDocProject& project, const std::string& topicId) {
    return project.HasTopic(topicId) ? "#" + topicId : std::string("#");
}

namespace {

void AppendSection(TPublishSession& session, const TTopic& topic, int depth,
                   const std::string& heading, std::vector<std::string>& lines) {
    const TDocProject& project = session.Project();
    std::string body = session.ExpandTopic(topic).html;
    body = RewriteDocLinks(std::move(body),
                           [&](const std::string& id) { return PdfLinkTarget(project, id); });
    const std::string tag = HeadingTagForDepth(depth);
    // Identifiers from disk are only kept out of paths; one with a quote must not break the tag.
    lines.push_back("<section id=\"" + HtmlEncode(topic.ID()) + "\">");
    lines.push_back("<" + tag + ">" + HtmlEncode(heading) + "</" + tag + ">");
    lines.push_back(std::move(body));
    lines.push_back("</section>");
}

}  // namespace

void AppendTopicSection(TPublishSession& session, const TTopic& topic, int depth,
                        std::vector<std::string>& lines) {
    AppendSection(session, topic, depth,
                  PdfHeadingText(session.Project(), topic.ID(), topic.Title()), lines);
}

std::string BuildManualHtml(TPublishSession& session, const TExportProgress& progress,
                            const TManualOptions& options, std::vector<TManualEntry>* entries) {
    const TDocProject& project = session.Project();
    // The sections in tree order; WalkTree skips unknown ids and never visits a topic twice, so
    // a damaged tree cannot loop. An excluded topic is not descended into.
    std::vector<std::pair<const TTopic*, int>> order;
    project.WalkTree([&](const TTopic& topic, int depth) {
        if (topic.ExcludePdf()) return false;
        order.emplace_back(&topic, depth);
        return true;
    });

    // Topics are read and processed on all cores; each section is joined on its own and the
    // manual is put together in order afterwards.
    std::vector<std::string> sections(order.size());
    std::vector<TManualEntry> contents(order.size());
    ParallelFor(
        order.size(),
        [&](size_t i) {
            const TTopic& topic = *order[i].first;
            RunForTopic(topic, [&] {
                TManualEntry& entry = contents[i];
                entry.id = topic.ID();
                entry.depth = order[i].second;
                entry.heading = PdfHeadingText(project, topic.ID(), topic.Title());
                std::vector<std::string> lines;
                lines.reserve(4);
                AppendSection(session, topic, entry.depth, entry.heading, lines);
                sections[i] = JoinCrLf(lines);
                session.CountWritten(sections[i].size());
            });
        },
        progress);
    std::vector<std::string> headLines = {
        "<!doctype html>",
        "<html>",
        "<head>",
        "<meta charset=\"utf-8\">",
        "<title>" + HtmlEncode(project.Title()) + "</title>",
        "<link rel=\"stylesheet\" href=\"style.css\">",
        "<style>",
        "@page {",
        "  size: auto;",
        // Every page gets the same space above and below the text; a margin on the body would
        // only reach the first and the last page. The sides come from the body rule below.
        "  margin: 20mm 0mm;",
        "}",
        "html, body { margin: 0mm 10mm; }",
    };
    for (std::string& line : ManualPrintCssLines()) headLines.push_back(std::move(line));
    for (const char* line : {"</style>", "</head>", "<body>"}) headLines.push_back(line);
    for (std::string& line : ManualContentsLines(contents, project.Title(), options.contents))
        headLines.push_back(std::move(line));
    const std::string head = JoinCrLf(headLines);
    const std::string tail = JoinCrLf({"</body>", "</html>"});

    size_t size = head.size() + tail.size();
    for (const std::string& s : sections) size += s.size();
    std::string manual;
    manual.reserve(size);
    manual += head;
    for (std::string& s : sections) {
        manual += s;
        std::string().swap(s);
    }
    manual += tail;
    if (entries) *entries = std::move(contents);
    return manual;
}

std::string BuildManualHtml(const TDocProject& project, const TManualOptions& options) {
    TPublishSession session(project);
    return BuildManualHtml(session, {}, options);
}

std::string FindEdge() {
    std::string own = JoinPath(ExecutableDir(), kOwnPrinter);
    if (IsExecutableFile(own)) return own;
    for (const char* browser : {"chromium", "google-chrome", "microsoft-edge"}) {
        std::string found = FindOnPath(browser);
        if (!found.empty()) return found;
    }
    return "";
}

void RemoveStalePrintScratch() {
    std::error_code ec;
    const uid_t me = ::geteuid();
    for (fs::directory_iterator it(TempBase(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kScratchPrefix, 0) != 0) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me)
            continue;
        int lock = ::open(JoinPath(it->path().string(), kScratchLock).c_str(),
                          O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        // A folder without its lock file is one whose run is just starting or one from before
        // these locks: left alone unless it is a day old.
        bool stale = false;
        if (lock >= 0) {
            stale = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
            ::close(lock);
        } else {
            stale = ::time(nullptr) - st.st_mtime > 24 * 3600;
        }
        if (stale) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

void PrintToPdf(const std::string& manualPath, const std::string& pdfPath,
                const std::string& printer, int timeoutMs, bool removeStaleScratch) {
    const std::string program = printer.empty() ? FindEdge() : printer;
    if (program.empty())
        throw TError(
            "Microsoft Edge not found (looked for tomewise-print-pdf beside the program and for "
            "chromium, google-chrome and microsoft-edge on PATH)");
    const bool browser = ExtractFileName(program) != kOwnPrinter;

    if (removeStaleScratch) RemoveStalePrintScratch();
    TPrintScratch scratch;
    std::error_code sizeError;
    const std::uintmax_t manualSize = fs::file_size(manualPath, sizeError);
    if (timeoutMs <= 0) timeoutMs = ChildTimeoutMs(sizeError ? 0 : manualSize);
    const std::string profile = EnsureDir(JoinPath(scratch.Path(), "profile"));
    std::vector<std::string> args = {program,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-print-preview",
                                     "--kiosk-printing",
                                     "--user-data-dir=" + profile,
                                     "--print-to-pdf=" + ExpandFileName(pdfPath)};
    if (!browser) {
        // Our printer gives up after two minutes unless told otherwise, too soon for a manual
        // of a few thousand pages: it gets the whole time limit and reports itself.
        args.push_back("--timeout=" +
                       std::to_string(std::min(timeoutMs, 24 * 3600 * 1000)));  // its most
    } else {
        args.push_back("--no-pdf-header-footer");
        // A browser refuses to start as root with its sandbox; like our own printer, it only
        // opens the manual that was just written.
        if (::geteuid() == 0) args.push_back("--no-sandbox");
    }
    args.push_back(TEditorBridge::FilePathToFileUrl(manualPath));

    TProcessResult end;
    try {
        // Our printer stops itself at the limit; the extra time is for a printer that hangs.
        end = RunProgram(args.front(), std::vector<std::string>(args.begin() + 1, args.end()), "",
                         browser ? timeoutMs : timeoutMs + 30000);
    } catch (const TProcessStartError& e) {
        throw TError("Cannot start the PDF printer \"" + args.front() + "\": " + e.what());
    }
    if (end.exited && end.status == 0) return;
    if (end.timedOut)
        throw TError("The PDF printer did not finish within " + DescribeTimeout(timeoutMs) +
                     " and was stopped (TOMEWISE_CHILD_TIMEOUT or --timeout give it more time).");
    std::string message = LastMessageLine(end.output);
    std::string what = end.exited
                           ? "The PDF printer ended with exit status " + std::to_string(end.status)
                           : "The PDF printer was ended by signal " + std::to_string(end.status);
    throw TError(what + (message.empty() ? "." : ": " + message));
}

std::uintmax_t WaitForPdf(const std::string& pdfPath, int timeoutMs) {
    const TClock::time_point start = TClock::now();
    for (;;) {
        std::error_code ec;
        std::uintmax_t size = fs::is_regular_file(pdfPath, ec) ? fs::file_size(pdfPath, ec) : 0;
        if (!ec && size > 0) return size;
        if (TClock::now() - start > std::chrono::milliseconds(timeoutMs)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw TError("PDF file was not created in time");
}

std::string ExportPdf(const TDocProject& project, const std::string& outputFolder,
                      const TExportProgress& progress, TPdfExportTimings* timings) {
    TPublishSession session(project);
    return ExportPdf(session, outputFolder, progress, timings);
}

std::string ExportPdf(TPublishSession& session, const std::string& outputFolder,
                      const TExportProgress& progress, TPdfExportTimings* timings,
                      int printTimeoutMs) {
    const TDocProject& project = session.Project();
    TPdfExportTimings spent;
    EnsureOutputFolder(outputFolder);
    const std::string manualPath = JoinPath(outputFolder, "manual.html");
    const std::string pdfPath = JoinPath(outputFolder, "manual.pdf");
    std::error_code ignored;
    fs::remove(manualPath, ignored);  // a link there is removed itself
    fs::remove(pdfPath, ignored);

    TClock::time_point start = TClock::now();
    const TProjectSettings settings = LoadPublishSettings(project);
    TPdfFinishing finishing{project.Title(), {}, settings.PdfContents};
    WriteOutputFile(manualPath,
                    BuildManualHtml(session, progress, {finishing.contents}, &finishing.entries));
    spent.manual = SecondsSince(start);

    start = TClock::now();
    WriteOutputFile(JoinPath(outputFolder, "style.css"), PdfStyleSheet(project, settings));
    // The manual sits beside its assets folder, so the topics' "assets/..." references work as
    // they are.
    CopyFolderTree(JoinPath(project.RootPath(), "assets"), JoinPath(outputFolder, "assets"),
                   TFolderCopy::FoldersWithFiles, session.RealRoot(),
                   [&](const std::string& note) { session.Note(note); });
    spent.styles = SecondsSince(start);

    const TPartsPrintReport printed =
        PrintManualInParts(ExpandFileName(manualPath), ExpandFileName(pdfPath), printTimeoutMs);
    spent.print = printed.print;
    spent.join = printed.join;

    start = TClock::now();
    WaitForPdf(pdfPath, kPdfWaitMs);
    spent.wait = SecondsSince(start);

    start = TClock::now();
    FinishManualPdf(pdfPath, finishing);
    spent.finish = SecondsSince(start);
    if (timings) *timings = spent;
    return pdfPath;
}

}  // namespace tw
