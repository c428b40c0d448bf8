/*
 * Reads and writes a documentation project on disk: a JSON pointer file beside a project folder,
 * which holds project.json (title and style profile), meta/topics.json (root ids and one object
 * per topic) and per-topic header files in meta. Saving runs SaveProjectFile, which points the
 * project's root at the sibling folder, calls SaveProjectToFolder, and restores the root
 * afterwards. Opening runs OpenProject, then ReadProjectFile to resolve the folder, then
 * LoadProjectFromFolder, which checks both JSON files before clearing and refilling the project.
 * Topic headers layer a topic's own header files over the project defaults, and the remaining
 * functions create the folder tree and copy shipped runtime files into it.
 */
#include "model/uStorage.h"

#include <filesystem>

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uJson.h"
#include "model/uJsonFile.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// Fallback background whenever a background file trims to nothing, and for the project defaults
// when there is no background file at all; it keeps TTopicHeader::background non-empty.
constexpr const char* kDefaultBackground = "#fafafa";

// Only title and styleProfile are written, the same two members LoadProjectFromFolder reads back.
std::string ProjectJsonText(const TDocProject& project) {
    TJsonWriter w;
    w.BeginObject().Member("title", project.Title()).Member("styleProfile", project.StyleProfile()).EndObject();
    return w.Text();
}

std::string TopicsJsonText(const TDocProject& project) {
    TJsonWriter w;
    w.BeginObject();
    w.Key("rootTopicIds").StringArray(project.RootTopicIDs());
    w.Key("topics").BeginArray();
    // In the order the topics were read and added, so an unchanged tree is written unchanged.
    for (const auto& [id, topic] : project.Topics()) {
        // htmlPath is derived from the id (id "intro" gives topics\intro.html) rather than stored
        // on the topic, and the loader does not read it back.
        w.BeginObject()
            .Member("id", topic->ID())
            .Member("title", topic->Title())
            .Member("htmlPath", "topics\\" + topic->ID() + ".html")
            .Member("parentId", topic->ParentID())
            .Member("excludeWeb", topic->ExcludeWeb())
            .Member("excludeChm", topic->ExcludeChm())
            .Member("excludePdf", topic->ExcludePdf());
        // These member names must match the ones LoadProjectFromFolder passes to ScalarTexts, or a
        // round trip loses the lists.
        w.Key("children").StringArray(topic->Children());
        w.Key("keywords").StringArray(topic->Keywords());
        w.Key("index").StringArray(topic->IndexEntries());
        w.EndObject();
    }
    w.EndArray().EndObject();
    return w.Text();
}

// Text elements of an array member: strings, numbers and Booleans by their text; nested
// arrays and objects cannot name anything and are skipped.
std::vector<std::string> ScalarTexts(const TJsonValue& object, std::string_view name) {
    std::vector<std::string> out;
    const TJsonValue* array = object.Find(name);
    // A missing member, or one that is not an array, gives an empty list rather than an error.
    if (!array || !array->IsArray()) return out;
    for (const auto& item : array->Items())
        if (!item.IsArray() && !item.IsObject()) out.push_back(item.Text());
    return out;
}

// A member's text when it is a plain value; objects and arrays count as missing.
std::string ScalarText(const TJsonValue& object, std::string_view name, std::string_view fallback = "") {
    const TJsonValue* v = object.Find(name);
    // For "title": ["x"] the fallback is returned, just as for an absent member.
    if (!v || v->IsArray() || v->IsObject()) return std::string(fallback);
    return v->Text();
}

bool FlagOf(const TJsonValue& object, std::string_view name) {
    // Only text equal to "true" in any case sets a flag: a Boolean true or the string "TRUE" do;
    // false, 1, a missing member or a nested value read as false.
    return SameText(ScalarText(object, name), "true");
}

std::string FileNameWithoutExt(const std::string& path) {
    std::string name = ExtractFileName(path);
    // Only the last extension goes: "a.b.twp" gives "a.b", and ".twp" gives "", which
    // SiblingProjectFolder replaces.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

std::string ProjectJsonPath(const std::string& rootFolder) {
    return ProjectFilePath(rootFolder, "project.json");
}

std::string TopicsJsonPath(const std::string& rootFolder) {
    return JoinPath(ProjectFilePath(rootFolder, "meta"), "topics.json");
}

void SaveProjectToFolder(const TDocProject& project) {
    // Both folders are made first so the two writes below have somewhere to go.
    EnsureDir(ProjectFilePath(project.RootPath(), ""));
    EnsureDir(JoinPath(project.RootPath(), "meta"));
    // project.json is written before topics.json, so a failure on the second leaves a new
    // project.json beside the previous topics.json.
    WriteTextFile(ProjectJsonPath(project.RootPath()), ProjectJsonText(project));
    WriteTextFile(TopicsJsonPath(project.RootPath()), TopicsJsonText(project));
}

void LoadProjectFromFolder(const std::string& rootFolder, TDocProject& project) {
    // Both files are read before the project changes, so a damaged one leaves it as it was.
    const std::string folder = ExcludeTrailingDelimiter(ProjectFilePath(rootFolder, ""));
    if (!DirectoryExists(folder))
        throw TError("The project folder \"" + folder + "\" does not exist.");
    // Per the header, a missing file reads back as null (absent), while a present but unreadable
    // one raises TError naming it.
    const std::string treePath = TopicsJsonPath(rootFolder);
    std::unique_ptr<TJsonValue> info = ReadJsonObjectFile(ProjectJsonPath(rootFolder));
    std::unique_ptr<TJsonValue> tree = ReadJsonObjectFile(treePath);
    // Looked up now so the checks below and the fill after Clear use the same member.
    const TJsonValue* topics = tree ? tree->Find("topics") : nullptr;
    if (tree) {
        // Only the two members' types are checked here; wrong items inside the lists are skipped
        // later, one by one.
        for (const char* list : {"rootTopicIds", "topics"}) {
            const TJsonValue* member = tree->Find(list);
            if (member && !member->IsArray())
                throw TError(DamagedFileMessage(treePath, "\"" + std::string(list) + "\" is not a list"));
        }
    }

    // Clearing only after the checks above passed is what keeps a rejected file from leaving a
    // half-filled project.
    project.Clear();
    // The root is set as passed, with its delimiter, even when both JSON files are absent.
    project.SetRootPath(rootFolder);
    if (info) {
        // The title is replaced only when the member exists, so a missing title keeps what Clear
        // left; a missing styleProfile becomes "default". Without project.json neither is touched.
        if (info->Find("title")) project.SetTitle(ScalarText(*info, "title"));
        project.SetStyleProfile(ScalarText(*info, "styleProfile", "default"));
    }
    // Without topics.json the project has a root, and perhaps a title, but no topics.
    if (!tree) return;
    for (std::string& id : ScalarTexts(*tree, "rootTopicIds")) project.RootTopicIDs().push_back(std::move(id));
    if (!topics) return;
    for (const TJsonValue& item : topics->Items()) {
        if (!item.IsObject()) continue;
        std::string id = ScalarText(item, "id");
        // An id names files; one that could reach outside the topics folder is unusable.
        if (id.empty() || id.find_first_of(std::string("/\\\0", 3)) != std::string::npos) continue;
        auto topic = std::make_unique<TTopic>();
        topic->SetID(id);
        topic->SetTitle(ScalarText(item, "title"));
        topic->SetParentID(ScalarText(item, "parentId"));
        topic->SetExcludeWeb(FlagOf(item, "excludeWeb"));
        topic->SetExcludeChm(FlagOf(item, "excludeChm"));
        topic->SetExcludePdf(FlagOf(item, "excludePdf"));
        // Children and keywords are taken as listed; the ids in them are not checked against the
        // topics read.
        topic->Children() = ScalarTexts(item, "children");
        topic->Keywords() = ScalarTexts(item, "keywords");
        topic->IndexEntries() = ScalarTexts(item, "index");
        // A second object with an id already read is skipped: the first one wins.
        project.InsertLoadedTopic(std::move(topic));
    }
}

// "/docs/Manual.twp" gives "/docs/Manual"; a bare "Manual.twp" gives "Manual", relative to the
// current folder.
std::string SiblingProjectFolder(const std::string& pointerFile) {
    std::string name = FileNameWithoutExt(pointerFile);
    if (name.empty()) name = "Project";
    std::string dir = ExtractFileDir(pointerFile);
    return dir.empty() ? name : JoinPath(dir, name);
}

void SaveProjectFile(const std::string& pointerFile, TDocProject& project) {
    // Expanded first so the sibling folder, and the root written into the pointer, are absolute.
    std::string absolutePointer = ExpandFileName(pointerFile);
    std::string dir = ExtractFileDir(absolutePointer);
    EnsureDir(dir);
    std::string sibling = SiblingProjectFolder(absolutePointer);
    EnsureDir(sibling);
    {
        // Save into the sibling folder, putting the project's own root back whatever happens.
        struct RootRestorer {
            TDocProject& project;
            std::string previous;
            // Runs on normal exit and when SaveProjectToFolder throws, so the caller's project
            // never keeps the sibling root.
            ~RootRestorer() { project.SetRootPath(previous); }
        } restore{project, project.RootPath()};
        // SaveProjectToFolder writes under RootPath, so this is what sends the files into the
        // sibling folder.
        project.SetRootPath(IncludeTrailingDelimiter(sibling));
        SaveProjectToFolder(project);
    }
    // The pointer file goes last: if saving the folder fails, an existing pointer file (perhaps
    // another project's) is left as it was instead of naming a folder without a project.
    TJsonWriter w;
    // ReadProjectFile uses root as written unless it is a drive-letter path or holds no
    // project.json, in which case it falls back to the sibling folder.
    w.BeginObject().Member("version", "1.0").Member("title", project.Title()).Member("root", sibling).EndObject();
    WriteTextFileWithBom(absolutePointer, w.Text());
}

TProjectFileInfo ReadProjectFile(const std::string& pointerFile) {
    if (!FileExists(pointerFile)) throw TError("Project file not found: " + pointerFile);
    std::unique_ptr<TJsonValue> value;
    try {
        // Invalid UTF-8 ends up in the same "Invalid project file" error as bad JSON or a
        // non-object.
        value = TryParseJson(ReadTextFile(pointerFile));
    } catch (const TInvalidUtf8Error&) {
        value = nullptr;
    }
    if (!value || !value->IsObject()) throw TError("Invalid project file: " + pointerFile);
    // Both members must exist and be plain values before their text is taken.
    for (const char* member : {"title", "root"}) {
        const TJsonValue* v = value->Find(member);
        if (!v) throw TError(std::string("Value '") + member + "' not found in the project file: " + pointerFile);
        if (v->IsArray() || v->IsObject()) throw TError("Invalid project file: " + pointerFile);
    }
    TProjectFileInfo info;
    info.title = value->TextOf("title");
    info.root = value->TextOf("root");
    std::string fallback = SiblingProjectFolder(ExpandFileName(pointerFile));
    // A Windows path (C:\...) cannot name a folder here; the sibling folder is the answer.
    if (info.root.empty() || (info.root.size() >= 2 && info.root[1] == ':')) info.root = fallback;
    // A relative root is relative to the pointer file's folder, not to the current folder.
    else if (!IsRootedPath(info.root)) info.root = JoinPath(ExtractFileDir(ExpandFileName(pointerFile)), info.root);
    // Last resort: when the resolved root has no project.json but the sibling folder has one, the
    // sibling wins, e.g. a root "../old" without project.json beside Manual.twp whose Manual
    // folder has one.
    if (!FileExists(ProjectJsonPath(info.root)) && FileExists(ProjectJsonPath(fallback))) info.root = fallback;
    // The delimiter is removed so TProjectFileInfo::root has none, whichever branch set it.
    info.root = ExcludeTrailingDelimiter(info.root);
    return info;
}

void OpenProject(const std::string& pointerFile, TDocProject& project) {
    TProjectFileInfo info = ReadProjectFile(pointerFile);
    // A pointer to nothing is an error, not an empty project that publishing would then
    // create folders for.
    if (!DirectoryExists(info.root))
        throw TError("The project folder \"" + info.root + "\" named by \"" + pointerFile +
                     "\" does not exist.");
    // LoadProjectFromFolder expects a trailing delimiter, which ReadProjectFile removed.
    LoadProjectFromFolder(IncludeTrailingDelimiter(info.root), project);
}

void EnsureProjectFolders(const std::string& rootFolder) {
    EnsureDir(ProjectFilePath(rootFolder, ""));
    for (const char* sub : {"topics", "meta", "assets/images", "build", "styles", "internal/editor", "internal/webhelp"})
        EnsureDir(JoinPath(rootFolder, sub));
}

void InstallRuntimeFiles(const std::string& rootFolder) {
    ProjectFilePath(rootFolder, "");  // no folder, no files
    std::string data = ShippedDataDir();
    std::string editor = JoinPath(data, "AppFiles/editor/editor.html");
    // The editor page and viewer files are overwritten on every call (true), so they follow the
    // shipped data; the style sheet below is copied only when the project has none, so a user's
    // edits survive.
    if (FileExists(editor)) CopyFileTo(editor, JoinPath(rootFolder, "internal/editor/editor.html"), true);
    std::string viewer = JoinPath(data, "AppFiles/webhelp");
    if (DirectoryExists(viewer)) {
        std::string target = EnsureDir(JoinPath(rootFolder, "internal/webhelp"));
        // Only regular files at the top of the viewer folder are copied; subfolders are not.
        for (const auto& entry : std::filesystem::directory_iterator(viewer)) {
            if (entry.is_regular_file())
                CopyFileTo(entry.path().string(), JoinPath(target, entry.path().filename().string()), true);
        }
    }
    std::string css = JoinPath(data, "styles/default.css");
    std::string targetCss = JoinPath(rootFolder, "styles/default.css");
    if (FileExists(css) && !FileExists(targetCss)) {
        EnsureDir(ExtractFileDir(targetCss));
        CopyFileTo(css, targetCss, false);
    }
}

std::string HeaderHtmlPath(const std::string& rootFolder, const std::string& topicIdOrDefault) {
    // SafeFileName turns the id into the file name part; "default" gives meta/header_default.html.
    return JoinPath(ProjectFilePath(rootFolder, "meta"), "header_" + SafeFileName(topicIdOrDefault) + ".html");
}

std::string HeaderBackgroundPath(const std::string& rootFolder, const std::string& topicIdOrDefault) {
    return JoinPath(ProjectFilePath(rootFolder, "meta"), "headerbg_" + SafeFileName(topicIdOrDefault) + ".txt");
}

TTopicHeader ProjectDefaultHeader(const std::string& rootFolder) {
    // The HTML may be empty; the background starts as the fallback and a non-blank file replaces
    // it.
    TTopicHeader header{ReadTextFileIfExists(HeaderHtmlPath(rootFolder, "default")), kDefaultBackground};
    std::string bg = HeaderBackgroundPath(rootFolder, "default");
    if (FileExists(bg)) header.background = Trim(ReadTextFile(bg));
    if (header.background.empty()) header.background = kDefaultBackground;
    return header;
}

TTopicHeader PublishedTopicHeader(const std::string& rootFolder, const std::string& topicId,
                                  const TTopicHeader& defaults) {
    TTopicHeader header = defaults;
    // An empty id gets the defaults without any file lookup.
    if (topicId.empty()) return header;
    std::string html = HeaderHtmlPath(rootFolder, topicId);
    // An existing own file wins even when empty, giving an empty html over a non-empty default.
    if (FileExists(html)) header.html = ReadTextFile(html);
    std::string bg = HeaderBackgroundPath(rootFolder, topicId);
    if (FileExists(bg)) {
        header.background = Trim(ReadTextFile(bg));
        if (header.background.empty()) header.background = kDefaultBackground;
    }
    return header;
}

TTopicHeader PublishedTopicHeader(const std::string& rootFolder, const std::string& topicId) {
    // Reads the defaults on every call; exporters covering many topics use the three-argument form
    // with defaults read once.
    return PublishedTopicHeader(rootFolder, topicId, ProjectDefaultHeader(rootFolder));
}

std::string PdfTopicHeaderHtml(const std::string& rootFolder, const std::string& topicId) {
    std::string own = HeaderHtmlPath(rootFolder, topicId);
    // As with PublishedTopicHeader, an existing own file wins even when empty; no background is
    // involved here.
    if (FileExists(own)) return ReadTextFile(own);
    std::string fallback = HeaderHtmlPath(rootFolder, "default");
    return FileExists(fallback) ? ReadTextFile(fallback) : "";
}

}  // namespace tw
