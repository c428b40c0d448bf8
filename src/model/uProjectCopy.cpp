/*
 * Copies a project tree by walking the source with a recursive directory iterator. Each folder is
 * recreated, and each regular file is copied to the same relative path under the target. IsSkipped
 * leaves out a first-level folder named "build" in any letter case, with all its contents, and any
 * file ending in .twp. Entries are classified by symlink_status, so links are neither copied nor
 * descended into. Iteration and folder-creation errors raise TError.
 */
#include "model/uProjectCopy.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "model/uErrors.h"
#include "model/uFileUtils.h"

namespace fs = std::filesystem;

namespace tw {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "build" counts only as the first path component. A file must also lie below it, so
// "Build/x.html" is skipped while a top-level file called "build" is copied.
bool IsSkipped(const fs::path& relative, bool isFolder) {
    auto first = relative.begin();
    if (first != relative.end() && Lower(first->string()) == "build" &&
        (isFolder || std::distance(relative.begin(), relative.end()) > 1))
        return true;
    return !isFolder && Lower(relative.extension().string()) == ".twp";
}

}  // namespace

void CopyProjectFolder(const std::string& source, const std::string& target) {
    EnsureDir(target);
    std::error_code ec;
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec), end;
    if (ec) throw TError("Cannot read the folder " + source + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw TError("Cannot read the folder " + source + ": " + ec.message());
        const fs::directory_entry& entry = *it;
        fs::file_status status = entry.symlink_status(ec);
        fs::path relative = entry.path().lexically_relative(source);
        bool isFolder = fs::is_directory(status);
        if (IsSkipped(relative, isFolder)) {
            // Without this the iterator would still descend into the skipped folder and visit its
            // contents.
            if (isFolder) it.disable_recursion_pending();
            continue;
        }
        fs::path to = fs::path(target) / relative;
        if (isFolder) {
            fs::create_directories(to, ec);
            if (ec) throw TError("Cannot create the folder " + to.string() + ": " + ec.message());
            continue;
        }
        if (!fs::is_regular_file(status)) continue;  // links, devices, sockets
        CopyFileTo(entry.path().string(), to.string(), true);
    }
}

bool IsFolderEmptyOrMissing(const std::string& folder) {
    std::error_code ec;
    // symlink_status makes a dangling link count as present. is_directory then follows the link
    // and fails, so the result is false.
    if (!fs::exists(fs::symlink_status(folder, ec))) return true;
    return fs::is_directory(folder, ec) && fs::is_empty(folder, ec);
}

}  // namespace tw
