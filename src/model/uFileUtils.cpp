/*
 * POSIX helpers for paths and files. Path strings are split and joined on '/' alone, and existence
 * checks use stat, which follows links. Files are read whole through a closing descriptor wrapper.
 * A write goes to a fresh hidden sibling file that is synced and then renamed over the target.
 * Most entry points run CheckPath first, and failures raise TError with strerror or error_code
 * text. There are also helpers for copying, deleting trees, random hex ids and locating the
 * executable and shipped-data folders.
 */
#include "model/uFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "model/uErrors.h"
#include "model/uTextUtils.h"

namespace fs = std::filesystem;

namespace tw {

namespace {

// Gives, for example: Cannot open file "a.txt": No such file or directory.
std::string SystemErrorText(const std::string& what, const std::string& path, int err) {
    return what + " \"" + path + "\": " + std::strerror(err);
}

// The C calls below take c_str(), which would end the path at an embedded NUL, so such a path is
// refused outright.
void CheckPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) throw TError("Invalid path: contains a NUL character");
}

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // No move assignment is declared, so a descriptor can be handed over only by construction (as
    // CreateTemporarySibling's return does).
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

std::string EnsureDir(const std::string& path) {
    CheckPath(path);
    if (!path.empty() && !DirectoryExists(path)) {
        std::error_code ec;
        fs::create_directories(path, ec);
        // An error is ignored when the folder exists afterwards, for example when another process
        // created it at the same moment.
        if (ec && !DirectoryExists(path))
            throw TError("Cannot create folder \"" + path + "\": " + ec.message());
    }
    return path;
}

bool IsRootedPath(std::string_view path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string IncludeTrailingDelimiter(const std::string& path) {
    // An empty path gives "/", so callers must keep an empty root away (ProjectFilePath raises for
    // it).
    if (!path.empty() && path.back() == '/') return path;
    return path + '/';
}

std::string ExcludeTrailingDelimiter(const std::string& path) {
    std::string out = path;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string JoinPath(const std::string& base, const std::string& relative) {
    CheckPath(base);
    CheckPath(relative);
    if (relative.empty()) return IncludeTrailingDelimiter(base);
    if (IsRootedPath(relative)) return relative;
    return IncludeTrailingDelimiter(base) + relative;
}

std::string ExtractFileDir(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // "/x" gives "/", and "x" gives "".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ExtractFileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    std::string name = ExtractFileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    std::string name = ExtractFileName(path);
    size_t dot = name.rfind('.');
    // Only the last component is searched for a dot: "a/b.txt" with ".md" cuts 4 characters to
    // "a/b" and gives "a/b.md", while "a.b/c" gives "a.b/c.md".
    std::string stem = path.substr(0, path.size() - (dot == std::string::npos ? 0 : name.size() - dot));
    return stem + ext;
}

std::string ExpandFileName(const std::string& path) {
    CheckPath(path);
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(path), ec);
    if (ec) throw TError("Invalid path \"" + path + "\": " + ec.message());
    // The normalisation is lexical only; links are not resolved.
    std::string out = abs.lexically_normal().string();
    return out;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadFileBytes(const std::string& path) {
    CheckPath(path);
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw TError(SystemErrorText("Cannot open file", path, errno));
    struct stat st {};
    // Opening a folder read-only can succeed, so fstat catches it. When fstat itself fails, st
    // stays zeroed and reading goes on without a size hint.
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode))
        throw TError(SystemErrorText("Cannot open file", path, EISDIR));
    std::string data;
    if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            // An interrupted read is retried, not reported.
            if (errno == EINTR) continue;
            throw TError(SystemErrorText("Cannot read file", path, errno));
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

std::string ReadTextFile(const std::string& path) {
    std::string data = ReadFileBytes(path);
    // The UTF-8 byte-order mark is dropped before validation, so a marked file reads the same as
    // an unmarked one.
    if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);
    if (!IsValidUtf8(data)) throw TInvalidUtf8Error("The file \"" + path + "\" is not UTF-8 text.");
    return data;
}

std::string ReadTextFileIfExists(const std::string& path) {
    return FileExists(path) ? ReadTextFile(path) : std::string();
}

namespace {

// Creates a new, empty file beside `path` for writing; open() applies the process's umask to
// the mode 0666, as for any new file, without anyone changing the umask (a process-wide
// setting that other threads' files would pick up).
FileDescriptor CreateTemporarySibling(const std::string& path, std::string& tmpPath) {
    const std::string dir = ExtractFileDir(path);
    // For "dir/a.json" this gives "dir/.a.json.tmp-" followed by 16 hex digits. Being in the same
    // folder keeps the rename on the same file system.
    const std::string stem = (dir.empty() ? std::string() : dir + "/") + "." + ExtractFileName(path) + ".tmp-";
    // Seeded once per thread, so concurrent writers do not share generator state.
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0;; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        tmpPath = stem + suffix;
        // O_EXCL never reuses an existing file, and O_NOFOLLOW refuses a link placed at the name.
        int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) return FileDescriptor(fd);
        // Only a name clash is retried, at most 101 tries in all; any other error is raised at
        // once.
        if (errno != EEXIST || attempt >= 100) throw TError(SystemErrorText("Cannot create file", path, errno));
    }
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    CheckPath(path);
    std::string dir = ExtractFileDir(path);
    if (!dir.empty()) EnsureDir(dir);
    std::string tmpPath;
    FileDescriptor fd = CreateTemporarySibling(path, tmpPath);
    auto fail = [&](const char* what) {
        // errno is saved before unlink, which may overwrite it.
        int err = errno;
        ::unlink(tmpPath.c_str());
        throw TError(SystemErrorText(what, path, err));
    };
    // A file we replace keeps its permissions; a new one has what open() gave it.
    struct stat st {};
    // When the target does not exist yet, stat fails and the mode from open() stays.
    if (::stat(path.c_str(), &st) == 0 && ::fchmod(fd.get(), st.st_mode & 07777) != 0)
        fail("Cannot write file");
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write file");
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0) fail("Cannot write file");
    // release() comes first so the destructor does not close the descriptor a second time; when
    // the later failure paths run, nothing is left open.
    if (::close(fd.release()) != 0) fail("Cannot write file");
    // The rename comes only after fsync and close, so the target never names a partly written
    // file.
    if (::rename(tmpPath.c_str(), path.c_str()) != 0) fail("Cannot replace file");
}

void WriteTextFile(const std::string& path, std::string_view text) { WriteFileAtomically(path, text); }

void WriteTextFileWithBom(const std::string& path, std::string_view text) {
    std::string data = "\xEF\xBB\xBF";
    data.append(text);
    WriteFileAtomically(path, data);
}

std::string SafeFileName(std::string_view text) {
    std::string out = Trim(text);
    if (out.empty()) return "topic";
    for (char& c : out) {
        switch (c) {
            case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
                c = '_';
                break;
            default: break;
        }
    }
    return out;
}

void CopyFileTo(const std::string& from, const std::string& to, bool overwrite) {
    CheckPath(from);
    CheckPath(to);
    std::error_code ec;
    // A link at the target is replaced, never written through.
    if (overwrite && fs::is_symlink(fs::symlink_status(to, ec))) fs::remove(to, ec);
    // With skip_existing, an existing target is left as it is and no error is raised.
    auto options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::skip_existing;
    fs::copy_file(from, to, options, ec);
    if (ec) throw TError("Cannot copy \"" + from + "\" to \"" + to + "\": " + ec.message());
}

void DeleteTree(const std::string& path) {
    std::error_code ec;
    // remove_all reports no error for a missing path.
    fs::remove_all(path, ec);
    if (ec) throw TError("Cannot delete \"" + path + "\": " + ec.message());
}

std::string NewGuidHex() {
    unsigned char bytes[16];
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    // When /dev/urandom cannot be read, random_device fills each byte; only the low 8 bits of each
    // draw are kept.
    if (!urandom.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    // Forces the version nibble to 4: a byte 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char kHex[] = "0123456789ABCDEF";
    std::string id;
    id.reserve(32);
    // Two digits per byte give 32 characters, with no hyphens.
    for (unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 0x0F];
    }
    return id;
}

std::string ExecutableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read, the current directory "." is used.
    if (ec) return ".";
    return exe.parent_path().string();
}

std::string ShippedDataDir() {
    // Only a non-empty variable overrides.
    if (const char* env = std::getenv("TOMEWISE_DATA_DIR"); env && *env) return env;
    std::string dir = ExecutableDir();
    // The marker check comes first, so a build tree whose folder also has ../share/tomewise still
    // uses its own files.
    if (DirectoryExists(dir + "/AppFiles") || FileExists(dir + "/transl.tw")) return dir;
    std::string installed = ExpandFileName(dir + "/../share/tomewise");
    if (DirectoryExists(installed)) return installed;
    return dir;
}

}  // namespace tw
