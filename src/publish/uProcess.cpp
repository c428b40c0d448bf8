/*
 * Starts external programs and waits for them. RunProgram spawns the program with stdin from
 * /dev/null and stdout and stderr into one pipe. It reads the pipe until the pipe closes, keeping
 * only the end of the output, then reaps the child. A time limit, or a cancel token in force on
 * the calling thread, ends the child with SIGTERM and then SIGKILL. FindOnPath locates programs,
 * ChildTimeoutMs derives a limit from input size, and DescribeTimeout formats one for messages.
 */
#include "publish/uProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "i18n/translation.h"
#include "model/uFileUtils.h"
#include "publish/uPublishJob.h"

// Passed to posix_spawn, so the child inherits this process's environment.
extern char** environ;

namespace tw {

namespace {

constexpr size_t kKeptOutput = 64 * 1024;

// Owns the spawn actions for one start.
class TSpawnActions {
  public:
    TSpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~TSpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    TSpawnActions(const TSpawnActions&) = delete;
    TSpawnActions& operator=(const TSpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

// stat follows symlinks, so a link to an executable regular file counts.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Empty and relative PATH entries are skipped, so the current folder is never searched. For
// example, "/usr/bin::bin" searches only /usr/bin.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string_view rest = path;
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = JoinPath(folder, name);
        if (IsExecutableFile(candidate)) return candidate;
    }
    return "";
}

TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder, int timeoutMs) {
    auto cannotStart = [&](int err) {
        return TProcessStartError(Translate("Could not start:") + "\n" + program + "\n" +
                                  std::strerror(err) + " (error " + std::to_string(err) + ")");
    };
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of other programs started meanwhile. The dup2 actions give the
    // child stdout and stderr without that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw cannotStart(errno);

    pid_t pid = 0;
    int rc = 0;
    {
        TSpawnActions actions;
        posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], 2);
        if (!workingFolder.empty())
            posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);  // no other handle is inherited
#endif
        std::vector<std::string> args;
        args.reserve(arguments.size() + 1);
        args.push_back(program);
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        rc = ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    }
    ::close(pipeFds[1]);
    // The write end was closed above in both cases. From then on, a read returns 0 only once every
    // process holding the pipe has closed it.
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw cannotStart(rc);
    }

    TProcessResult result;
    using TClock = std::chrono::steady_clock;
    // A timeoutMs of zero or less means no limit.
    const bool limited = timeoutMs > 0;
    const TClock::time_point deadline =
        TClock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    // A publish the author cancels ends its program too: the waits below are cut into short
    // slices while a cancel token is in force on this thread.
    const TCancelToken* cancel = CurrentCancelToken();
    const int slice = cancel ? 100 : 1000;
    // Returns -1 (poll forever) with neither a limit nor a token. Otherwise it returns the slice,
    // cut to what is left of the limit. For example, 250 ms with a token gives 100, 100, 50, then
    // 0, which counts as a timeout.
    auto remainingMs = [&]() -> int {
        if (!limited) return cancel ? slice : -1;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, slice));
    };
    auto cancelled = [&] { return cancel && cancel->Cancelled(); };
    // Waits up to 40 × 50 ms = 2 s after SIGTERM, then kills the child and blocks until it is
    // reaped.
    auto endChild = [&] {
        // Asked first, so it can clean up; killed when it does not listen.
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 40; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    };

    char buffer[4096];
    bool open = true;
    while (open) {
        if (cancelled()) break;
        int wait = remainingMs();
        if (limited && wait == 0) {
            result.timedOut = true;
            break;
        }
        pollfd poll{pipeFds[0], POLLIN, 0};
        int ready = ::poll(&poll, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        // An elapsed slice returns 0 and goes back to the cancel and deadline checks.
        if (ready <= 0) continue;
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        // Cutting only past 128 KiB trims the front once per 64 KiB or more of new output, not on
        // every read.
        if (n > 0) {
            result.output.append(buffer, static_cast<size_t>(n));
            // Memory stays bounded for a program that talks a lot; the end is what matters.
            if (result.output.size() > 2 * kKeptOutput)
                result.output.erase(0, result.output.size() - kKeptOutput);
        } else if (n == 0 || errno != EINTR) {
            // A read error other than EINTR also ends the reading.
            open = false;
        }
    }
    ::close(pipeFds[0]);
    if (result.output.size() > kKeptOutput)
        result.output.erase(0, result.output.size() - kKeptOutput);

    int status = 0;
    bool reaped = false;
    while (!result.timedOut && !cancelled()) {
        // Blocks only when there is neither a limit nor a token. Otherwise it polls every 20 ms,
        // so the deadline and cancel are rechecked.
        pid_t got = ::waitpid(pid, &status, limited || cancel ? WNOHANG : 0);
        if (got == pid) {
            reaped = true;
            break;
        }
        if (got < 0 && errno != EINTR)
            throw TError("Cannot wait for \"" + program + "\": " + std::strerror(errno));
        // It closed its output but goes on running.
        if (limited && remainingMs() == 0)
            result.timedOut = true;
        else if (limited || cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child already reaped is reported normally even if a cancel came later.
    if (!reaped && cancelled()) {
        endChild();
        cancel->ThrowIfCancelled();
    }
    // Reported as killed by SIGKILL even when SIGTERM was enough.
    if (result.timedOut) {
        endChild();
        result.exited = false;
        result.status = SIGKILL;
        return result;
    }
    // The status is the exit code, or else the signal number, or 0.
    result.exited = WIFEXITED(status);
    result.status =
        result.exited ? WEXITSTATUS(status) : (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return result;
}

// The override is in seconds and may be fractional. The whole string must parse and lie between 0
// and 7 days. Otherwise the limit is 300 s plus 30 s per full MiB, capped at 24 h. For example,
// 10.5 MiB gives 600000 ms.
int ChildTimeoutMs(std::uintmax_t inputBytes) {
    if (const char* env = std::getenv("TOMEWISE_CHILD_TIMEOUT"); env && *env) {
        char* end = nullptr;
        double seconds = std::strtod(env, &end);
        if (end && *end == '\0' && seconds > 0 && seconds < 7 * 24 * 3600)
            return static_cast<int>(seconds * 1000);
    }
    std::uintmax_t seconds = std::min<std::uintmax_t>(300 + (inputBytes >> 20) * 30, 24 * 3600);
    return static_cast<int>(seconds * 1000);
}

// Only whole minutes from two up show as minutes: 120000 gives "2 min", 60000 gives "60 s", and
// 1500 gives "1.5 s".
std::string DescribeTimeout(int timeoutMs) {
    if (timeoutMs >= 120000 && timeoutMs % 60000 == 0)
        return std::to_string(timeoutMs / 60000) + " min";
    if (timeoutMs % 1000 == 0) return std::to_string(timeoutMs / 1000) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", timeoutMs / 1000.0);
    return text;
}

}  // namespace tw
