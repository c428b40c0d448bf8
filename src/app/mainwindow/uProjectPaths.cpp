/*
 * Turns typed, passed or stored text into an absolute path, checks project file names, and derives
 * the per-user and per-project folders the project commands use. SaveAsProblem builds on
 * IsSameOrInside and WorkspaceFolder to turn a Save As target into a message, or into an empty
 * string when the save may go ahead.
 */
#include "app/mainwindow/uProjectPaths.h"

#include <cctype>

#include "i18n/translation.h"
#include "model/uFileUtils.h"
#include "model/uTextUtils.h"

namespace tw {

std::string NormalizePath(const std::string& text) {
    std::string path = Trim(text);
    // A drive path glued after another path ("D:\a\C:\b.twp", from a Windows command line or
    // a stored file) names the file by its last drive path.
    for (size_t i = path.size() >= 3 ? path.size() - 3 : 0; i >= 1 && path.size() >= 3; --i) {
        // Scans backwards from the last index where "X:\" can start, down to index 1, so the first
        // hit is the last drive path. Index 0 is never tested. "D:\a\C:\b.twp" becomes "C:\b.twp".
        if (std::isalpha(static_cast<unsigned char>(path[i])) && path[i + 1] == ':' &&
            path[i + 2] == '\\') {
            path = path.substr(i);
            break;
        }
    }
    if (path.empty()) return path;
    if (path.front() != '/' && IsRootedPath(path)) return path;  // a Windows drive path
    try {
        // If ExpandFileName throws, the trimmed (and possibly cut) text is returned instead.
        return ExpandFileName(path);
    } catch (...) {
        return path;
    }
}

bool IsValidProjectFileName(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    std::string ext = ExtractFileExt(path);
    // OR-ing 0x20 folds ASCII upper case to lower, so ".TWP" and ".Twp" both pass; ext[0] is not
    // tested.
    return ext.size() == 4 && (ext[1] | 0x20) == 't' && (ext[2] | 0x20) == 'w' &&
           (ext[3] | 0x20) == 'p';
}

std::string ProjectFolderForPointer(const std::string& pointerFile) {
    std::string name = ExtractFileName(pointerFile);
    std::string ext = ExtractFileExt(name);
    std::string stem = name.substr(0, name.size() - ext.size());
    // A name that is all extension leaves no stem, so the folder falls back to "Project".
    // "/docs/Guide.twp" gives a folder "Guide" beside the file.
    if (stem.empty()) stem = "Project";
    return IncludeTrailingDelimiter(JoinPath(ExtractFileDir(pointerFile), stem));
}

std::string WorkspaceFolder() {
    return IncludeTrailingDelimiter(JoinPath(UserDataDir(), "Workspace"));
}

std::string LastProjectFilePath() {
    return JoinPath(UserStateDir(), "last_project.txt");
}

bool IsSameOrInside(const std::string& folder, const std::string& container) {
    std::string a = IncludeTrailingDelimiter(ExpandFileName(folder));
    std::string b = IncludeTrailingDelimiter(ExpandFileName(container));
    // Both sides end in a delimiter before the prefix test, so "/a/bc/" is not inside "/a/b/".
    // Equal folders count as inside.
    return a.compare(0, b.size(), b) == 0;
}

std::string SaveAsProblem(const std::string& currentRoot, const std::string& newRoot) {
    // The first two checks exclude equal roots; the workspace check includes them.
    if (IsSameOrInside(newRoot, currentRoot) &&
        ExcludeTrailingDelimiter(ExpandFileName(newRoot)) !=
            ExcludeTrailingDelimiter(ExpandFileName(currentRoot)))
        return Translate("A project cannot be saved into its own folder: ") + newRoot;
    if (IsSameOrInside(currentRoot, newRoot) &&
        ExcludeTrailingDelimiter(ExpandFileName(newRoot)) !=
            ExcludeTrailingDelimiter(ExpandFileName(currentRoot)))
        return Translate("A project cannot be saved into a folder that holds it: ") + newRoot;
    if (IsSameOrInside(newRoot, WorkspaceFolder()))
        return Translate(
                   "The workspace folder is emptied for every new project; choose another "
                   "folder: ") +
               newRoot;
    return {};
}

}  // namespace tw
