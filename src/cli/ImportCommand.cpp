/*
 * Brings HTML into a project as topics, either one page or a whole folder tree. A single page
 * becomes one topic at once. A folder is first walked to add every topic to the project's tree,
 * recording page-to-topic pairs; then each page is imported with a lookup that turns its links
 * into topic ids, and only then are topic files written and the project saved. Sub-folders become
 * parent topics, taken from their index page or made empty, with their pages nested beneath them.
 */
#include "cli/ImportCommand.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "cli/Progress.h"
#include "i18n/translation.h"
#include "import/uHtmlImport.h"
#include "import/uImportCleanup.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"

namespace tw::cli {

namespace {

namespace fs = std::filesystem;

struct TImportRequest {
    std::string projectFile;
    std::string page;
    std::string folder;  // --recursive
    std::string parent;
    std::optional<std::string> title;
};

TImportRequest ParseImportArgs(const std::vector<std::string>& args) {
    TImportRequest request;
    std::vector<std::string> positional;
    // Advances i past the option's value, so the loop skips it; an option in last place throws,
    // and a repeated option keeps its last value.
    auto value = [&](size_t& i, const std::string& option) -> std::string {
        if (i + 1 >= args.size()) throw TError(option + " needs a value");
        return args[++i];
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--parent")
            request.parent = value(i, a);
        else if (a == "--title")
            request.title = value(i, a);
        else if (a == "--recursive")
            request.folder = value(i, a);
        else if (a.rfind("-", 0) == 0 && a != "-")
            throw TError("unknown option \"" + a + "\"");
        else
            positional.push_back(a);
    }
    if (positional.empty()) throw TError("import needs the project file (.twp)");
    request.projectFile = positional[0];
    if (request.folder.empty()) {
        if (positional.size() != 2) throw TError("import needs the project file and one HTML page");
        request.page = positional[1];
    } else {
        if (positional.size() != 1)
            throw TError("import --recursive takes a folder instead of a page");
        if (request.title)
            throw TError("--title names a single page; pages of a folder keep their own titles");
    }
    return request;
}

bool IsHtmlPage(const fs::path& path) {
    // Case is ignored: "Guide.HTM" counts as a page.
    std::string ext = LowerAscii(path.extension().string());
    return ext == ".html" || ext == ".htm";
}

bool IsIndexPage(const fs::path& path) {
    return IsHtmlPage(path) && LowerAscii(path.stem().string()) == "index";
}

// "setup.html" with no title in it is named "setup".
std::string TitleFor(const std::string& pagePath) {
    std::string title = ReadPageTitle(ReadTextWithFallback(pagePath));
    return title.empty() ? fs::path(pagePath).stem().string() : title;
}

void PrintLeftOut(const std::vector<TLeftOutReference>& leftOut, std::ostream& out) {
    for (const TLeftOutReference& r : leftOut)
        out << "Left out (" << r.reason << "): " << r.reference << "\n";
}

int ImportOnePage(const TImportRequest& request, TDocProject& project, std::ostream& out) {
    if (!FileExists(request.page)) throw TError("HTML file not found: " + request.page);
    THtmlImportResult result = ImportHtmlFileAsTopicHtml(project.RootPath(), request.page);
    // Checked before AddTopic, so a page with nothing importable leaves the project untouched.
    if (Trim(result.html).empty()) throw TError(Translate(kNoImportableContent));
    // The title comes from --title, else the page's own title, else the file stem; an empty
    // --title also falls back to the stem.
    std::string title = request.title ? *request.title : result.title;
    if (title.empty()) title = fs::path(request.page).stem().string();
    TTopic& topic = project.AddTopic(title, request.parent);
    WriteTextFile(topic.HtmlPath(), result.html);
    SaveProjectToFolder(project);
    out << "Imported " << request.page << " as topic " << topic.ID() << " \"" << title << "\"\n";
    PrintLeftOut(result.leftOut, out);
    return 0;
}

// A folder's entries in the order the tree gets them: its index page first, then the other
// pages, then the sub-folders holding pages, each group by name.
struct TFolderEntries {
    std::vector<fs::path> pages;
    std::vector<fs::path> folders;
};

class TFolderImport {
  public:
    TFolderImport(TDocProject& project, const std::string& folder)
        : project_(project), root_(ExpandFileName(folder)), importer_(project.RootPath(), root_) {}

    int Run(const std::string& parent, std::ostream& out) {
        if (!DirectoryExists(root_)) throw TError("Folder not found: " + root_);
        AddFolder(fs::path(root_), parent, /*folderTopic=*/"");
        if (pages_.empty()) throw TError("No HTML pages found below " + root_);

        // Everything is read and copied before any topic file is written or the tree saved,
        // so a failure leaves the project's tree as it was.
        TTerminalProgress progress("Importing");
        // A link to a folder means its index page, as a web server reads it.
        auto lookup = [this](const std::string& path) {
            // A link such as "docs/guide/" tries "docs/guide/", "docs/guide/index.html" and
            // "docs/guide/index.htm" in turn; no match yields an empty id.
            const std::string folder = ExcludeTrailingDelimiter(path);
            for (const std::string& candidate :
                 {path, folder + "/index.html", folder + "/index.htm"}) {
                auto found = pageTopics_.find(candidate);
                if (found != pageTopics_.end()) return found->second;
            }
            return std::string();
        };
        // bodies[i] belongs to pages_[i], so the writes below pair each body with its topic.
        std::vector<std::string> bodies;
        for (size_t i = 0; i < pages_.size(); ++i) {
            bodies.push_back(ImportHtmlPage(importer_, pages_[i].first, lookup));
            progress.Update(i + 1, pages_.size());
        }
        for (size_t i = 0; i < pages_.size(); ++i)
            WriteTextFile(project_.GetTopic(pages_[i].second).HtmlPath(), bodies[i]);
        // Folder topics without an index page still get a topic file, left empty.
        for (const std::string& id : emptyTopics_)
            WriteTextFile(project_.GetTopic(id).HtmlPath(), "");
        SaveProjectToFolder(project_);
        // With 5 pages and 2 page-less sub-folders this reports 5 pages as 7 topics.
        out << "Imported " << pages_.size() << " pages from " << root_ << " as "
            << pages_.size() + emptyTopics_.size() << " topics\n";
        PrintLeftOut(importer_.LeftOut(), out);
        return 0;
    }

  private:
    TFolderEntries Entries(const fs::path& folder) const {
        TFolderEntries entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            // Symbolic links are not followed: the import reads the folder's own tree only.
            if (entry.is_symlink()) continue;
            // A sub-folder counts only when some HTML page lies somewhere below it, so page-less
            // branches add no topics.
            if (entry.is_directory() && HoldsPages(entry.path()))
                entries.folders.push_back(entry.path());
            else if (entry.is_regular_file() && IsHtmlPage(entry.path()))
                entries.pages.push_back(entry.path());
        }
        std::sort(entries.pages.begin(), entries.pages.end(),
                  [](const fs::path& a, const fs::path& b) {
                      // Index pages sort before all others, the rest by file name: b.html,
                      // index.html, a.html becomes index.html, a.html, b.html.
                      if (IsIndexPage(a) != IsIndexPage(b)) return IsIndexPage(a);
                      return a.filename() < b.filename();
                  });
        // Full paths within one folder differ only in their last part, so this is name order.
        std::sort(entries.folders.begin(), entries.folders.end());
        return entries;
    }

    // Stops at the first HTML page found; linked directories are not descended into and linked
    // files do not count.
    static bool HoldsPages(const fs::path& folder) {
        for (auto it = fs::recursive_directory_iterator(folder);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_symlink()) {
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file() && IsHtmlPage(it->path())) return true;
        }
        return false;
    }

    void AddPage(const fs::path& page, const std::string& parent) {
        // The topic joins the tree at once; its body is imported later by Run.
        TTopic& topic = project_.AddTopic(TitleFor(page.string()), parent);
        pages_.emplace_back(page.string(), topic.ID());
        // pageTopics_ maps the same path for link lookups, while pages_ keeps tree order for
        // importing and writing.
        pageTopics_.emplace(page.string(), topic.ID());
    }

    // Pages of a folder under `parent`; a sub-folder becomes a topic of its own (its index
    // page, or an empty topic named after it) holding its pages.
    void AddFolder(const fs::path& folder, const std::string& parent,
                   const std::string& folderTopic) {
        TFolderEntries entries = Entries(folder);
        for (const fs::path& page : entries.pages) {
            // In a sub-folder the index page has already become the folder's own topic, so it is
            // skipped here; at the root, where folderTopic is empty, an index page is an ordinary
            // topic under parent.
            if (!folderTopic.empty() && IsIndexPage(page) && pageTopics_.count(page.string()))
                continue;
            AddPage(page, parent);
        }
        for (const fs::path& sub : entries.folders) {
            TFolderEntries inner = Entries(sub);
            std::string id;
            // Entries sorts an index page first, so checking the front page is enough to find it.
            if (!inner.pages.empty() && IsIndexPage(inner.pages.front())) {
                AddPage(inner.pages.front(), parent);
                id = pages_.back().second;
            } else {
                id = project_.AddTopic(sub.filename().string(), parent).ID();
                emptyTopics_.push_back(id);
            }
            // The folder's topic is both the parent of its pages and the sign that its index page
            // is already taken.
            AddFolder(sub, id, id);
        }
    }

    TDocProject& project_;
    std::string root_;
    TAssetImporter importer_;
    std::vector<std::pair<std::string, std::string>> pages_;  // page path, topic id
    std::map<std::string, std::string> pageTopics_;
    std::vector<std::string> emptyTopics_;
};

}  // namespace

int RunImport(const std::vector<std::string>& args, std::ostream& out) {
    TImportRequest request = ParseImportArgs(args);
    TDocProject project;
    OpenProject(request.projectFile, project);
    // The parent topic is checked only when one is given, and before any topic is added.
    if (!request.parent.empty() && !project.HasTopic(request.parent))
        throw TError(FormatMessage(Translate("Topic not found: %s"), request.parent));
    if (request.folder.empty()) return ImportOnePage(request, project, out);
    return TFolderImport(project, request.folder).Run(request.parent, out);
}

}  // namespace tw::cli
