#pragma once
// Publishes a project as compiled HTML Help: a complete HTML Help source tree (pages, style
// sheet, assets with upright JPEG copies, contents, index and project file) in one Windows code
// page chosen from the project's text, compiled into help.chm by the HTML Help compiler
// (uChmCompiler.h).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/uDocModel.h"
#include "publish/uCodePage.h"
#include "publish/uExportWebHelp.h"

namespace tw {

class TChmUserPrompts;
class TProjectSettings;
class TPublishSession;

// How long the steps of one export took, in seconds (for benchmarks).
struct TChmExportTimings {
    double pages = 0;    // style sheet, the copy of the assets and every page
    double sources = 0;  // upright JPEG copies, contents, index and project file
    double compile = 0;  // finding and running the compiler
};

// build/chm below the project root.
std::string ChmOutputFolder(const TDocProject& project);

// Writes the source tree into outputFolder (created when missing; nothing is deleted) and
// compiles it. Returns the path of help.chm. Raises TError on file errors and when the
// compiler fails or runs past compilerTimeoutMs (0: a limit from the size of the sources),
// TChmExportCancelled when the user declines to locate the compiler.
std::string ExportChm(TPublishSession& session, const std::string& outputFolder,
                      TChmUserPrompts& prompts, const TExportProgress& progress = {},
                      TChmExportTimings* timings = nullptr, int compilerTimeoutMs = 0);
std::string ExportChm(const TDocProject& project, const std::string& outputFolder,
                      TChmUserPrompts& prompts, const TExportProgress& progress = {},
                      TChmExportTimings* timings = nullptr);

// Writes everything but help.chm and returns the page entries ("topics/<id>.html") in the
// order the pages were written. References in the pages that lead out of the output folder
// (and so out of the project: the compiler would collect the files they name) are dropped and
// noted in the session, as are links in the assets that lead out of the project. A topic whose
// id holds a character that cannot stand in the project file (a control character) gets no page.
std::vector<std::string> WriteChmSources(TPublishSession& session, const std::string& outputFolder,
                                         const TExportProgress& progress = {},
                                         TChmExportTimings* timings = nullptr);
std::vector<std::string> WriteChmSources(const TDocProject& project,
                                         const std::string& outputFolder,
                                         const TExportProgress& progress = {},
                                         TChmExportTimings* timings = nullptr);

// Replaces src, href and similar attribute values that would lead out of the output folder from
// a page in its topics folder (an absolute path, "file:" addresses, "../" past the root) by "#";
// each dropped value is passed to `dropped`.
std::string DropReferencesLeavingOutput(std::string page,
                                        const std::function<void(const std::string&)>& dropped);

// Whether a topic id can name a CHM page: no control characters (line breaks would add lines to
// the project file).
bool IsUsableChmTopicId(const std::string& id);

// Link target of a topic in CHM: "<id>.html" beside the linking page, or "" when the topic
// has no page.
std::string ChmLinkTarget(const TDocProject& project, const std::string& topicId);

// The header of a topic's page: as for WebHelp, but a blank header shows the project title
// HTML-encoded.
TResolvedHeader ResolveChmHeader(const TDocProject& project, const std::string& topicId);
// The same on top of the project's default header, read once per export (ProjectDefaultHeader).
TResolvedHeader ResolveChmHeader(const TDocProject& project, const std::string& topicId,
                                 const TTopicHeader& defaults);

// The footer line of every page ("" when the copyright footer is off or blank).
std::string BuildChmFooter(const TProjectSettings& settings);

// The page text (UTF-8; the caller converts it to the code page whose charset name it declares).
// The title is the topic's, shown by the viewer's search results and tabs.
std::string BuildChmPage(const std::string& title, const std::string& body,
                         const std::string& headerHtml, const std::string& headerBackground,
                         const std::string& pageBackground, const std::string& footer,
                         std::string_view charset);

// Shades the cells of the first table row in the body with the colour (bgcolor and style),
// for viewers that ignore the style sheet's first-child rule.
std::string ShadeFirstTableRow(std::string body, const std::string& colour);

// Removes zero-width and soft-hyphen characters (U+FEFF, U+200B, U+200C, U+200D, U+2060,
// U+00AD), which the HTML Help viewer shows as boxes.
std::string StripInvisibleCharacters(std::string text);

// The code page of the CHM files. The viewer reads the contents and index only in the code page
// of the help file's language and shows references there as they stand, so the titles decide:
// 1251 when the titles and the page text all fit in it; otherwise the first of 1252, 1250,
// 1253, 1254 and 1257 that holds every title; otherwise 1251, whose missing characters
// become references.
const TCodePage& ChooseChmCodePage(const std::vector<std::string>& titles, bool pageTextFits1251);

// The titles the CHM files show, as they are written: the project title and the title of every
// topic with a page, without invisible characters.
std::vector<std::string> ChmTitles(const TDocProject& project);

// toc.hhc: the topics not excluded from CHM in tree order (an excluded topic takes its
// subtree with it).
void WriteChmContents(const TDocProject& project, const std::string& outputFolder,
                      const TCodePage& codePage = kCodePage1251);
// index.hhk: every topic not excluded from CHM under its title.
void WriteChmIndex(const TDocProject& project, const std::string& outputFolder,
                   const TCodePage& codePage = kCodePage1251);

// What project.hhp names besides the files.
struct TChmProjectOptions {
    std::string compiledFile;  // "help.chm"
    std::string defaultTopic;  // the first page when empty; left out when there is no page
    std::string title;         // the viewer's caption; left out when blank
    TCodePage codePage = kCodePage1251;  // the language, and the code page of the title
};
// project.hhp naming the compiled file, the default topic, the title, the language, the pages,
// style.css and every file below assets/.
void WriteChmProject(const std::string& outputFolder, const TChmProjectOptions& options,
                     const std::vector<std::string>& pages);

// The first page reachable from the roots, looking below excluded topics only; "" when none.
std::string FirstChmTopic(const TDocProject& project);

}  // namespace tw
