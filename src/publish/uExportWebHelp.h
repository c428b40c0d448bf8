#pragma once
// Publishes a project as a static WebHelp site that needs no server: one page per topic,
// the contents tree and the search index as scripts, the style sheet, the assets, and the
// viewer from the project's template folder.
#include <cstddef>
#include <functional>
#include <string>

#include "model/uDocModel.h"
#include "model/uStorage.h"

namespace tw {

class TProjectSettings;
class TPublishSession;
class TReusableProjectContent;

// Called on the thread that runs the export, never while the exporter holds a lock, as pages
// are finished (done of total); the pages themselves are built on several threads meanwhile.
using TExportProgress = std::function<void(size_t done, size_t total)>;

struct TResolvedHeader {
    std::string html;
    std::string background;
};

// Writes the pages, style.css, toc.json/js, search.json/js and copies the assets into
// outputFolder. Raises TError on any file error (an error while building a page names the
// topic); files written before it stay, so publish through PublishIntoFolder (uOutputFolder.h)
// to keep the last good output. Links in the assets that lead out of the project and topic
// files outside it are left out and noted in the session.
void ExportWebHelp(TPublishSession& session, const std::string& outputFolder,
                   const TExportProgress& progress = {});
// The same with a session of its own.
void ExportWebHelp(const TDocProject& project, const std::string& outputFolder,
                   const TExportProgress& progress = {});
// Copies app.html (as index.html), app.js and app.css from the template folder (the project's
// internal/webhelp when empty), fills the placeholders of app.css from the settings (when
// given) and puts the project title into index.html. Without a template folder nothing is
// written. Raises TError when a file cannot be read or written.
void InstallWebHelpViewer(const std::string& outputFolder, const TDocProject& project,
                          const TProjectSettings* settings, const std::string& templateFolder = "");

void WriteWebHelpToc(const TDocProject& project, const std::string& outputFolder);
void WriteWebHelpSearchIndex(const TDocProject& project, const std::string& outputFolder);

// The header a page gets: the project's default header, then the topic's own files; a blank
// header becomes a line with the project title.
TResolvedHeader ResolveTopicHeader(const TDocProject& project, const std::string& topicId);
// The same on top of the project's default header, read once per export (ProjectDefaultHeader).
TResolvedHeader ResolveTopicHeader(const TDocProject& project, const std::string& topicId,
                                   const TTopicHeader& defaults);

// The topic page: the fixed skeleton, the topic's title and the viewer's script in its head.
std::string BuildWebHelpPage(const std::string& body, const std::string& headerHtml,
                             const std::string& headerBackground, const std::string& pageBackground,
                             const std::string& styleSheetRef, const std::string& footer,
                             const std::string& title);

// Link target of a topic in WebHelp: "<id>.html", or "" when the topic has no page.
std::string WebHelpLinkTarget(const TDocProject& project, const std::string& topicId);

// The footer line of every page ("" when the copyright footer is off or blank).
std::string BuildWebHelpFooter(const TProjectSettings& settings);

}  // namespace tw
