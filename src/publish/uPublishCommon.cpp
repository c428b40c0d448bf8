/*
 * Writes exporter output through raw POSIX descriptors, copies files into the output, checks style
 * profile names, cuts UTF-8 text and spreads indexed work over threads. Every output write goes
 * the same way: open (replacing a link at the name), write all bytes, close. Each failure becomes
 * a TError carrying the path and the system's reason. ParallelFor hands out indices from one
 * shared atomic counter to the pool threads and to the calling thread. It keeps the lowest failing
 * index under a mutex and reports progress only from the calling thread, which keeps polling until
 * no pool worker is running.
 */
#include "publish/uPublishCommon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "model/uErrors.h"
#include "model/uFileUtils.h"

namespace tw {

namespace {

// Example: FileError("Cannot create file", "out/a.html", ENOENT) gives: Cannot create file
// "out/a.html": No such file or directory.
std::string FileError(const char* what, const std::string& path, int err) {
    return std::string(what) + " \"" + path + "\": " + std::strerror(err);
}

// Opens an output file for writing without following a link at its name: a link found there
// is removed and the file created in its place.
int OpenOutputFile(const std::string& path) {
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symbolic link. The
    // first attempt then unlinks the link and the second creates a fresh file. Any other error, or
    // ELOOP a second time, ends the loop. An ENOENT from unlink means the link is already gone, so
    // the retry still runs.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) return fd;
        if (errno != ELOOP) break;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) break;
    }
    // errno here is from whichever call failed last, open or unlink.
    throw TError(FileError("Cannot create file", path, errno));
}

void WriteAll(int fd, const std::string& path, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        // An interrupted write is retried; a short write just advances `done` and loops for the
        // rest.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close may change it.
            int err = errno;
            ::close(fd);
            throw TError(FileError("Cannot write file", path, err));
        }
        done += static_cast<size_t>(n);
    }
}

void CloseOutputFile(int fd, const std::string& path) {
    // A failing close is reported like a failing write, so the caller never takes a file as
    // written when the descriptor did not close cleanly.
    if (::close(fd) != 0) throw TError(FileError("Cannot write file", path, errno));
}

}  // namespace

void WriteOutputFile(const std::string& path, std::initializer_list<std::string_view> pieces) {
    int fd = OpenOutputFile(path);
    // WriteAll has already closed the descriptor when it throws, so nothing leaks if a piece fails
    // midway.
    for (std::string_view piece : pieces) WriteAll(fd, path, piece.data(), piece.size());
    CloseOutputFile(fd, path);
}

void WriteOutputFile(const std::string& path, std::string_view bytes) {
    WriteOutputFile(path, {bytes});
}

std::string EnsureOutputFolder(const std::string& path) {
    struct stat st {};
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // Only a symbolic link is removed here; an existing folder or file is left for EnsureDir,
    // which gets the untrimmed path.
    if (::lstat(trimmed.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(trimmed.c_str()) != 0)
        throw TError(FileError("Cannot replace the link", trimmed, errno));
    return EnsureDir(path);
}

void CopyOutputFile(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw TError(FileError("Cannot open file", from, errno));
    int out = -1;
    // If the target cannot be opened, the source descriptor is closed before the error goes on.
    try {
        out = OpenOutputFile(to);
    } catch (...) {
        ::close(in);
        throw;
    }
    std::vector<char> buffer(1 << 16);
    while (true) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(in);
            ::close(out);
            throw TError(FileError("Cannot read file", from, err));
        }
        // A read of 0 bytes is end of file.
        if (n == 0) break;
        try {
            WriteAll(out, to, buffer.data(), static_cast<size_t>(n));  // closes `out` on failure
        } catch (...) {
            ::close(in);
            throw;
        }
    }
    ::close(in);
    CloseOutputFile(out, to);
}

std::string SafeStyleProfileName(std::string_view name) {
    // Examples: "print" stays "print"; "", "..", "a/b" and "x\\y" all become "default". Bytes of
    // 0x80 and above pass, so UTF-8 names are kept.
    bool plain = !name.empty() && name != "." && name != "..";
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) plain = false;
    return plain ? std::string(name) : std::string("default");
}

std::string CutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = maxBytes;
    // Back up over continuation bytes to the start of the sequence that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

void ParallelFor(size_t count, const std::function<void(size_t)>& work,
                 const std::function<void(size_t, size_t)>& progress, unsigned threads) {
    // Worked example: count 3 on 8 cores gives 3 threads, 2 in the pool plus the caller. count 0
    // still gives 1 thread, which finds no item.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(count, 1)));

    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<bool> failed{false};
    std::mutex lock;  // guards failedIndex, failure and running
    std::condition_variable changed;
    // Starts at count, above every real index, so the first failure always replaces it.
    size_t failedIndex = count;
    std::exception_ptr failure;
    unsigned running = 0;
    // About 200 reports per run: count 1000 reports every 5 items. Small counts report after every
    // item.
    const size_t progressStep = std::max<size_t>(1, count / 200);

    auto fail = [&](size_t index, std::exception_ptr error) {
        std::lock_guard guard(lock);
        // A failing progress call is recorded as index 0, so it wins over any item failure.
        if (index < failedIndex || !failure) {
            failedIndex = index;
            failure = error;
        }
        failed = true;
    };
    // Runs items until none is left; the calling thread reports progress in between.
    auto runItems = [&](bool reporting, size_t& reported) {
        // `failed` is checked before each new item; items already running on other threads still
        // finish.
        while (!failed.load()) {
            size_t i = next.fetch_add(1);
            if (i >= count) break;
            try {
                work(i);
                done.fetch_add(1);
            } catch (...) {
                fail(i, std::current_exception());
                break;
            }
            if (reporting && progress) {
                size_t now = done.load();
                // Reports only after at least progressStep new items, or when everything is done.
                if (now != reported && (now == count || now - reported >= progressStep)) {
                    reported = now;
                    try {
                        progress(now, count);
                    } catch (...) {
                        fail(0, std::current_exception());
                    }
                }
            }
        }
    };
    auto poolWorker = [&] {
        size_t unused = 0;
        runItems(false, unused);
        // running is lowered under the lock before notifying, so the caller's wait predicate
        // cannot miss this worker's end.
        std::lock_guard guard(lock);
        --running;
        changed.notify_all();
    };

    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 1; t < threads; ++t) {
        {
            // Counted before the thread exists, so a worker that finishes at once cannot take
            // running to zero while more threads are still being started.
            std::lock_guard guard(lock);
            ++running;
        }
        try {
            pool.emplace_back(poolWorker);
        } catch (const std::exception&) {
            // The system would not give us another thread (a process or memory limit): go on
            // with those that started.
            std::lock_guard guard(lock);
            // Undoes the count for the thread that never started.
            --running;
            break;
        }
    }

    size_t reported = 0;
    // The calling thread takes items like any worker, so a single thread does all the work here.
    runItems(true, reported);
    // Nothing left to start here: keep reporting while the others finish their items.
    while (true) {
        {
            std::unique_lock guard(lock);
            // Wakes at least every 50 ms even without a notification, so progress keeps being
            // reported while pool threads work.
            changed.wait_for(guard, std::chrono::milliseconds(50), [&] { return running == 0; });
            if (running == 0) break;
        }
        size_t now = done.load();
        // No further reports once a failure was seen; the final done == total call is left to
        // after the join.
        if (progress && !failed.load() && now != reported && now - reported >= progressStep) {
            reported = now;
            try {
                progress(now, count);
            } catch (...) {
                fail(0, std::current_exception());
            }
        }
    }
    // All threads are joined before anything is raised, because the workers use this function's
    // locals by reference.
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    // Skipped when a failure was raised above; sends the closing done == total call unless the
    // loop already sent it.
    if (progress && reported != count && count > 0) progress(count, count);
}

}  // namespace tw
