/*
 * Publishes a project as a WebHelp site: one page per topic not excluded from web under topics/, a
 * copy of the assets, style.css, and the contents tree and search index, each written as JSON plus
 * a script holding the same JSON. ExportWebHelp expands every published topic once, in parallel
 * through the session, and uses that one expansion for both the page and its search text; the
 * shared files are written only after all pages. InstallWebHelpViewer separately copies the viewer
 * template, fills placeholders in app.css and puts the title and contents list into index.html.
 * Topic links resolve to "<id>.html" only when the target has a page.
 */
#include "publish/uExportWebHelp.h"

#include <memory>
#include <vector>

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uJson.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"
#include "publish/uHtmlUtils.h"
#include "publish/uPublishCommon.h"
#include "publish/uPublishSession.h"
#include "publish/uWebHelpContentsList.h"
#include "reuse/uReusableContent.h"
#include "settings/uProjectSettings.h"

namespace tw {

namespace {

// Path relative to the output folder, e.g. id "intro" gives "topics/intro.html"; pages live one
// level down, which is why they refer to "../style.css".
std::string TopicPageFile(const std::string& id) {
    return "topics/" + id + ".html";
}

// False both for an unknown id and for a topic excluded from web.
bool HasWebPage(const TDocProject& project, const std::string& id) {
    const TTopic* topic = project.FindTopic(id);
    return topic && !topic->ExcludeWeb();
}

// Topics with a page, in the dictionary's order (pages and search entries follow it).
std::vector<const TTopic*> PublishedTopics(const TDocProject& project) {
    std::vector<const TTopic*> topics;
    // Reserves room for every topic; excluded ones are skipped, so the result can be shorter.
    topics.reserve(project.Topics().size());
    for (const auto& [id, topic] : project.Topics())
        if (!topic->ExcludeWeb()) topics.push_back(topic.get());
    return topics;
}

// The contents tree: each published root with the nodes of its published children. The tree
// walk places each topic once, so a damaged tree from disk cannot loop or blow up.
std::string TocJson(const TDocProject& project) {
    TJsonWriter w;
    w.BeginObject().Key("roots").BeginArray();
    // Each topic accepted by the first callback opens an object and its "children" array, which
    // the second callback closes, so descendants written in between nest inside their parent's
    // array.
    project.WalkTree(
        [&](const TTopic& topic, int) {
            // An excluded topic is declined here and gets no node written for it.
            if (topic.ExcludeWeb()) return false;
            w.BeginObject()
                .Member("id", topic.ID())
                .Member("title", topic.Title())
                .Member("file", TopicPageFile(topic.ID()));
            w.Key("children").BeginArray();
            return true;
        },
        [&](const TTopic&) { w.EndArray().EndObject(); });
    w.EndArray().EndObject();
    return w.Text();
}

void WriteJsonAndScript(const std::string& folder, const std::string& name,
                        const std::string& global, const std::string& json) {
    WriteOutputFile(JoinPath(folder, name + ".json"), json);
    // Same JSON as the .json file, wrapped as an assignment, e.g. "window.__TW_TOC = {...};".
    WriteOutputFile(JoinPath(folder, name + ".js"), {"window." + global + " = ", json, ";"});
}

// texts is parallel to topics: texts[i] is the search text of topics[i], so it must have at least
// as many entries.
std::string SearchJson(const std::vector<const TTopic*>& topics,
                       const std::vector<std::string>& texts) {
    TJsonWriter w;
    w.BeginObject().Key("topics").BeginArray();
    for (size_t i = 0; i < topics.size(); ++i) {
        const TTopic& t = *topics[i];
        std::string keywords;
        // Keywords are joined with single spaces, e.g. {"a","b"} gives "a b".
        for (const std::string& k : t.Keywords()) keywords += (keywords.empty() ? "" : " ") + k;
        w.BeginObject()
            .Member("id", t.ID())
            .Member("title", t.Title())
            .Member("file", TopicPageFile(t.ID()))
            .Member("text", texts[i])
            .Member("keywords", keywords)
            .EndObject();
    }
    w.EndArray().EndObject();
    return w.Text();
}

std::string StyleSheetText(TPublishSession& session, const TProjectSettings& settings) {
    const TDocProject& project = session.Project();
    // The profile name comes from project.json: only a plain name inside the styles folder.
    std::string profile = JoinPath(JoinPath(project.RootPath(), "styles"),
                                   SafeStyleProfileName(project.StyleProfile()) + ".css");
    // The profile sheet is read only when the session places it inside the project; otherwise the
    // built-in default is used.
    std::string base =
        session.IsFileInsideProject(profile)
            ? ReadTextFile(profile)
            : std::string("body{font-family:Segoe UI,Arial;line-height:1.5;margin:0;}");
    // Settings CSS comes after the base sheet, so its rules follow the profile's.
    return base + BuildSettingsCss(&settings, TCssFlavour::Standard);
}

// The page body of a topic from its expanded HTML.
std::string WebHelpBody(const TDocProject& project, std::string expanded) {
    // Order matters: links are rewritten first, then asset paths rebased, then white backgrounds
    // stripped; a link to a topic without a page gets an empty target.
    std::string body = RewriteDocLinks(
        std::move(expanded), [&](const std::string& id) { return WebHelpLinkTarget(project, id); });
    body = RebaseAssetPaths(std::move(body), TPageOutput::WebHelp);
    return StripWhiteBackgrounds(std::move(body), TPageOutput::WebHelp);
}

}  // namespace

std::string WebHelpLinkTarget(const TDocProject& project, const std::string& topicId) {
    // E.g. "setup" with a page gives "setup.html", relative because all pages share the topics
    // folder; excluded or unknown ids give "".
    return HasWebPage(project, topicId) ? topicId + ".html" : std::string();
}

TResolvedHeader ResolveTopicHeader(const TDocProject& project, const std::string& topicId) {
    // Reads the project's default header on every call; ExportWebHelp loads it once and uses the
    // three-argument form instead.
    return ResolveTopicHeader(project, topicId, ProjectDefaultHeader(project.RootPath()));
}

TResolvedHeader ResolveTopicHeader(const TDocProject& project, const std::string& topicId,
                                   const TTopicHeader& defaults) {
    TTopicHeader header = PublishedTopicHeader(project.RootPath(), topicId, defaults);
    TResolvedHeader resolved{std::move(header.html), std::move(header.background)};
    // A header that is blank after trimming is replaced by the project title in bold, escaped.
    if (Trim(resolved.html).empty())
        resolved.html =
            "<div style=\"font-size:14px;\"><b>" + EscapeHtmlText(project.Title()) + "</b></div>";
    return resolved;
}

std::string BuildWebHelpFooter(const TProjectSettings& settings) {
    if (!settings.CopyrightEnabled || Trim(settings.CopyrightText).empty()) return "";
    return "<div class=\"tw-page-footer\" style=\"padding:10px 16px;border-top:1px solid "
           "#d0d0d0;font-size:12px;"
           "opacity:0.85;\">" +
           EscapeHtmlText(settings.CopyrightText) + "</div>";
}

std::string BuildWebHelpPage(const std::string& body, const std::string& headerHtml,
                             const std::string& headerBackground, const std::string& pageBackground,
                             const std::string& styleSheetRef, const std::string& footer,
                             const std::string& title) {
    // Starts with ";}" to close the body rule left open after "background:", so pageBackground
    // must be appended just before this text.
    static constexpr std::string_view kStyle =
        ";}"
        ".tw-page-body p{margin:0;}"
        ".tw-page-body h1,.tw-page-body h2,.tw-page-body h3,.tw-page-body h4,.tw-page-body "
        "h5,.tw-page-body h6{margin:0;}"
        ".tw-page-body ul,.tw-page-body ol{margin:0;padding-left:1.5em;}"
        ".tw-page-body li{margin:0;}"
        "table{border-collapse:collapse;max-width:100%;}"
        "td,th{border:1px solid #999;padding:4px;vertical-align:top;}"
        "</style>";
    // The page's own title (for tabs and bookmarks when opened alone), and the viewer's script,
    // which only acts when the page is shown inside the viewer.
    static constexpr std::string_view kViewerScript =
        "<script src=\"../app.js\" defer></script></head><body><div class=\"tw-page-header\" style=\"background:";
    std::string page;
    // 1024 covers the fixed markup around the variable parts.
    page.reserve(body.size() + headerHtml.size() + footer.size() + 1024);
    page +=
        "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width, initial-scale=1\"><link rel=\"stylesheet\" href=\"";
    page += styleSheetRef;
    page += "\"><style>body{margin:0;font-family:Segoe UI,Arial;background:";
    page += pageBackground;
    page += kStyle;
    page += "<title>";
    page += EscapeHtmlText(title);
    page += "</title>";
    page += kViewerScript;
    page += headerBackground;
    page += ";padding:12px 16px;\">";
    page += headerHtml;
    page += "</div><div class=\"tw-page-body\" style=\"padding:16px;\">";
    page += body;
    page += "</div>";
    page += footer;
    page += "</body></html>";
    return page;
}

void WriteWebHelpToc(const TDocProject& project, const std::string& outputFolder) {
    WriteJsonAndScript(outputFolder, "toc", "__TW_TOC", TocJson(project));
}

void WriteWebHelpSearchIndex(const TDocProject& project, const std::string& outputFolder) {
    // Uses a session of its own, so bodies are expanded afresh, independently of any page export.
    TPublishSession session(project);
    std::vector<const TTopic*> topics = PublishedTopics(project);
    std::vector<std::string> texts(topics.size());
    // Each index writes only its own slot of texts, so the parallel work needs no locking.
    ParallelFor(topics.size(), [&](size_t i) {
        RunForTopic(*topics[i],
                    [&] { texts[i] = HtmlToSearchText(session.ExpandTopic(*topics[i]).html); });
    });
    WriteJsonAndScript(outputFolder, "search", "__TW_SEARCH", SearchJson(topics, texts));
}

void ExportWebHelp(const TDocProject& project, const std::string& outputFolder,
                   const TExportProgress& progress) {
    TPublishSession session(project);
    ExportWebHelp(session, outputFolder, progress);
}

void ExportWebHelp(TPublishSession& session, const std::string& outputFolder,
                   const TExportProgress& progress) {
    const TDocProject& project = session.Project();
    EnsureOutputFolder(outputFolder);
    // Settings are loaded once and shared by all topic pages.
    const TProjectSettings settings = LoadPublishSettings(project);
    const std::string pageBackground = ColorToHex(settings.DefaultPageBgColor);
    const std::string footer = BuildWebHelpFooter(settings);
    const std::string topicsFolder = EnsureOutputFolder(JoinPath(outputFolder, "topics"));
    EnsureOutputFolder(JoinPath(outputFolder, "assets"));
    // The default header is read once here rather than per topic inside the parallel loop.
    const TTopicHeader defaultHeader = ProjectDefaultHeader(project.RootPath());

    // Each body is read and expanded once: the page and the search text come from the same
    // expansion (a blank body gets the title heading on its page only).
    std::vector<const TTopic*> topics = PublishedTopics(project);
    std::vector<std::string> searchTexts(topics.size());
    ParallelFor(
        topics.size(),
        [&](size_t i) {
            const TTopic& topic = *topics[i];
            RunForTopic(topic, [&] {
                TExpandedTopic source = session.ExpandTopic(topic);
                // The search text is taken from the expansion before any title heading is added,
                // so a blank topic's heading stays out of the index.
                searchTexts[i] = HtmlToSearchText(source.html);
                // A blank body becomes an h1 with the escaped title, itself run through
                // reusable-content expansion.
                std::string expanded =
                    source.blankSource
                        ? ExpandReusableContent(session.Content(),
                                                "<h1>" + EscapeHtmlText(topic.Title()) + "</h1>")
                        : std::move(source.html);
                TResolvedHeader header = ResolveTopicHeader(project, topic.ID(), defaultHeader);
                std::string page =
                    BuildWebHelpPage(WebHelpBody(project, std::move(expanded)), header.html,
                                     header.background, pageBackground, "../style.css", footer,
                                     topic.Title());
                // Page sizes are counted on the session before the file is written.
                session.CountWritten(page.size());
                WriteOutputFile(JoinPath(topicsFolder, topic.ID() + ".html"), page);
            });
        },
        progress);

    // Assets are copied after all pages; copy notes are passed to the session.
    std::string assets = JoinPath(project.RootPath(), "assets");
    if (DirectoryExists(assets))
        CopyFolderTree(assets, JoinPath(outputFolder, "assets"), TFolderCopy::AllFolders,
                       session.RealRoot(), [&](const std::string& note) { session.Note(note); });
    // style.css, the contents tree and the search index are written only after every page has
    // succeeded.
    WriteOutputFile(JoinPath(outputFolder, "style.css"), StyleSheetText(session, settings));
    WriteWebHelpToc(project, outputFolder);
    // The search index reuses the texts gathered with the pages instead of expanding the topics
    // again.
    WriteJsonAndScript(outputFolder, "search", "__TW_SEARCH", SearchJson(topics, searchTexts));
}

void InstallWebHelpViewer(const std::string& outputFolder, const TDocProject& project,
                          const TProjectSettings* settings, const std::string& templateFolder) {
    // An empty templateFolder means the project's own internal/webhelp folder.
    const std::string source =
        templateFolder.empty() ? JoinPath(project.RootPath(), "internal/webhelp") : templateFolder;
    // A site without its viewer has no index.html: that is a failed export, never a success.
    if (!DirectoryExists(source))
        throw TError("The WebHelp viewer files could not be read from " + source + ".");
    EnsureOutputFolder(outputFolder);
    // app.html is published under the name index.html; the other two keep their names.
    const std::pair<const char*, const char*> files[] = {
        {"app.html", "index.html"}, {"app.js", "app.js"}, {"app.css", "app.css"}};
    for (const auto& [from, to] : files) {
        std::string file = JoinPath(source, from);
        if (!FileExists(file)) throw TError("WebHelp template file not found: " + file);
        // The project's own template comes from the project: a link out of it is not published.
        if (templateFolder.empty() && !IsFileInsideFolder(file, project.RootPath()))
            throw TError("WebHelp template file leads outside the project folder: " + file);
        CopyOutputFile(file, JoinPath(outputFolder, to));
    }
    std::string css = JoinPath(outputFolder, "app.css");
    // With no settings the placeholders in app.css are left as written.
    if (settings) {
        // A write error here (a full disk) fails the export like any other: a viewer style sheet
        // left empty would break the site without a word.
        std::string text = ReadTextFile(css);
        text = ReplaceAll(text, "__TW_TOC_COLOR__", ColorToHex(settings->TocTextColor));
        text = ReplaceAll(text, "__TW_TOC_SIZE__", std::to_string(settings->TocTextSize));
        text = ReplaceAll(text, "__TW_LEFT_BG__", ColorToHex(settings->DefaultPageBgColor));
        WriteOutputFile(css, text);
    }
    std::string index = JoinPath(outputFolder, "index.html");
    std::string text = ReadTextFile(index);
    size_t at = text.find("<title>WebHelp</title>");
    // 22 is the length of "<title>WebHelp</title>"; only its first occurrence is replaced.
    if (at != std::string::npos) text.replace(at, 22, "<title>" + EscapeHtmlText(project.Title()) + "</title>");
    at = text.find(kWebHelpContentsMarker);
    // The marker is replaced by the contents list; without a marker index.html is rewritten
    // unchanged apart from the title.
    if (at != std::string::npos)
        text.replace(at, std::string_view(kWebHelpContentsMarker).size(), BuildWebHelpContentsList(project));
    WriteOutputFile(index, text);
}

}  // namespace tw
