#include "publish/uOutputFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uTextUtils.h"
#include "publish/uPublishCommon.h"

namespace fs = std::filesystem;

namespace tw {

namespace {

// The project's folders that hold the author's sources: an output inside one of them would be
// copied into itself or overwrite the sources.
constexpr const char* kSourceFolders[] = {"topics", "meta", "assets", "styles", "internal"};

fs::path Resolved(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(path), ec);
    if (ec) throw TError("Invalid folder \"" + path + "\": " + ec.message());
    fs::path canonical = fs::weakly_canonical(abs, ec);
    if (ec) canonical = abs;
    return (canonical.lexically_normal() / "").parent_path();  // no trailing separator
}

fs::path Lexical(const std::string& path) {
    std::error_code ec;
    return (fs::absolute(fs::path(path), ec).lexically_normal() / "").parent_path();
}

// Whether `path` is `folder` or lies below it.
bool IsWithin(const fs::path& path, const fs::path& folder) {
    fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

std::string FormatCaption(const std::string& format) {
    if (format == "webhelp") return "WebHelp";
    if (format == "chm") return "CHM";
    if (format == "pdf") return "PDF";
    return format;
}

bool HoldsOutputOf(const fs::path& folder, const std::string& format) {
    const std::string marker = (folder / kOutputMarkerFile).string();
    struct stat st {};
    if (::lstat(marker.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 256) return false;
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    return Trim(line) == format;
}

bool IsEmptyFolder(const fs::path& folder) {
    std::error_code ec;
    return fs::directory_iterator(folder, ec) == fs::directory_iterator() && !ec;
}

std::string SystemText(int err) {
    return std::strerror(err);
}

// The process's file-creation mask, read without changing it (changing it is process-wide and
// would race with other threads creating files).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(Trim(line.substr(6)), nullptr, 8));
    return 022;
}

// An exclusive lock on a small file beside the output folder (the folder itself is swapped,
// so it cannot carry the lock). Released when the object goes.
class TOutputLock {
  public:
    TOutputLock(const std::string& lockFile, const std::string& folder, int waitMs) {
        for (int attempt = 0; attempt < 2 && FFd < 0; ++attempt) {
            FFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (FFd < 0 && errno == ELOOP) ::unlink(lockFile.c_str());
        }
        if (FFd < 0)
            throw TError("Cannot create the lock file \"" + lockFile + "\": " + SystemText(errno));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                int err = errno;
                ::close(FFd);
                throw TError("Cannot lock \"" + lockFile + "\": " + SystemText(err));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(FFd);
                throw TError("Another publish into \"" + folder +
                             "\" is running; try again when it has finished.");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~TOutputLock() { ::close(FFd); }
    TOutputLock(const TOutputLock&) = delete;
    TOutputLock& operator=(const TOutputLock&) = delete;

  private:
    int FFd = -1;
};

void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);  // remove_all never follows links: a link is removed itself
}

// Staging and set-aside folders that a killed run left beside the output (we hold the lock,
// so no running publish owns them).
void RemoveLeftovers(const fs::path& parent, const std::string& name) {
    std::error_code ec;
    const std::string staging = "." + name + ".staging-", old = "." + name + ".old-";
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.rfind(staging, 0) == 0 || entry.rfind(old, 0) == 0) RemoveQuietly(it->path());
    }
}

std::string MakeStagingFolder(const fs::path& parent, const std::string& name) {
    std::string tmpl = (parent / ("." + name + ".staging-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        throw TError("Cannot create a folder beside \"" + (parent / name).string() +
                     "\": " + SystemText(errno));
    // mkdtemp keeps the folder private; the published output gets the usual permissions.
    ::chmod(tmpl.c_str(), 0777 & ~CurrentUmask());
    return tmpl;
}

// Puts the complete staging folder where the output folder is. A link at the output's name is
// replaced, never followed. The old output ends up in `staging` (or is gone).
void SwapIntoPlace(const std::string& staging, const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        if (::rename(staging.c_str(), target.c_str()) != 0)
            throw TError("Cannot move the new output to \"" + target + "\": " + SystemText(errno));
        return;
    }
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        throw TError("Cannot put the new output in place of \"" + target +
                     "\": " + SystemText(errno));
    // A file system without atomic exchange: set the old one aside, move the new one in.
    std::string aside = staging + ".old";
    aside.replace(aside.rfind(".staging-"), 9, ".old-");
    if (::rename(target.c_str(), aside.c_str()) != 0)
        throw TError("Cannot move the old output \"" + target + "\" aside: " + SystemText(errno));
    if (::rename(staging.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::rename(aside.c_str(), target.c_str());
        throw TError("Cannot move the new output to \"" + target + "\": " + SystemText(err));
    }
    ::rename(aside.c_str(), staging.c_str());
}

}  // namespace

std::string DefaultOutputFolder(const TDocProject& project, const std::string& format) {
    const std::string build = ExcludeTrailingDelimiter(JoinPath(project.RootPath(), "build"));
    struct stat st {};
    if (::lstat(build.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(build.c_str()) != 0)
        throw TError("Cannot replace the link \"" + build + "\" by a folder: " + SystemText(errno));
    EnsureDir(build);
    return ExcludeTrailingDelimiter(JoinPath(build, format));
}

void CheckOutputFolder(const TDocProject& project, const std::string& folder,
                       const std::string& format) {
    const fs::path root = Resolved(project.RootPath());
    const bool projectBuildFolder = Lexical(folder) == Lexical((root / "build" / format).string());
    // A link at the project's own output folder (or its build folder) is replaced by the output,
    // never followed, so where it points does not matter.
    struct stat st {};
    if (projectBuildFolder &&
        ((::lstat(ExcludeTrailingDelimiter(folder).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ||
         (::lstat((root / "build").c_str(), &st) == 0 && S_ISLNK(st.st_mode))))
        return;
    const fs::path out = Resolved(folder);
    const std::string shown = ExcludeTrailingDelimiter(folder);
    if (out == root)
        throw TError("the output folder \"" + shown +
                     "\" is the project folder; publishing there would overwrite the topics");
    if (IsWithin(root, out))
        throw TError("the output folder \"" + shown +
                     "\" holds the project folder; publishing there would replace the project");
    for (const char* source : kSourceFolders)
        if (IsWithin(out, Resolved((root / source).string())))
            throw TError("the output folder \"" + shown + "\" is inside the project's \"" + source +
                         "\" folder; choose a folder outside the project's sources");
    std::error_code ec;
    fs::file_status status = fs::status(out, ec);
    if (!fs::exists(status)) return;
    if (!fs::is_directory(status))
        throw TError("the output folder \"" + shown + "\" is not a folder");
    if (!projectBuildFolder && !IsEmptyFolder(out) && !HoldsOutputOf(out, format))
        throw TError("the output folder \"" + shown +
                     "\" is not empty and holds no earlier Tomewise " + FormatCaption(format) +
                     " output; choose an empty or new folder");
}

void PublishIntoFolder(const TDocProject& project, const std::string& folder,
                       const std::string& format,
                       const std::function<void(const std::string& stagingFolder)>& build,
                       int lockWaitMs) {
    CheckOutputFolder(project, folder, format);
    const std::string target = ExcludeTrailingDelimiter(ExpandFileName(folder));
    const fs::path parent = fs::path(target).parent_path();
    const std::string name = fs::path(target).filename().string();
    if (name.empty() || name == "." || name == "..")
        throw TError("the output folder \"" + folder +
                     "\" cannot be replaced; choose a folder with a name");
    EnsureDir(parent.string());

    TOutputLock lock((parent / ("." + name + ".lock")).string(), target, lockWaitMs);
    RemoveLeftovers(parent, name);
    const std::string staging = MakeStagingFolder(parent, name);
    try {
        build(staging);
        WriteOutputFile(JoinPath(staging, kOutputMarkerFile), format + "\n");
        SwapIntoPlace(staging, target);
    } catch (const TError& e) {
        RemoveQuietly(staging);
        // The staging folder is gone: a message naming a file in it names the file's place in
        // the output instead.
        const std::string message = e.what();
        if (message.find(staging) == std::string::npos) throw;
        throw TError(ReplaceAll(message, staging, target));
    } catch (...) {
        RemoveQuietly(staging);
        throw;
    }
    RemoveQuietly(staging);  // now the old output
}

}  // namespace tw
