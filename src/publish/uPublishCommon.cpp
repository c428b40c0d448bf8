#include "publish/uPublishCommon.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "model/uErrors.h"

namespace tw {

void WriteOutputFile(const std::string& path, std::initializer_list<std::string_view> pieces) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw TError("Cannot create file \"" + path + "\": " + std::strerror(errno));
    for (std::string_view piece : pieces) {
        size_t done = 0;
        while (done < piece.size()) {
            ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                int err = errno;
                ::close(fd);
                throw TError("Cannot write file \"" + path + "\": " + std::strerror(err));
            }
            done += static_cast<size_t>(n);
        }
    }
    if (::close(fd) != 0) throw TError("Cannot write file \"" + path + "\": " + std::strerror(errno));
}

void WriteOutputFile(const std::string& path, std::string_view bytes) { WriteOutputFile(path, {bytes}); }

void ParallelFor(size_t count, const std::function<void(size_t)>& work,
                 const std::function<void(size_t, size_t)>& progress, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(count, 1)));

    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;  // guards done, failedIndex, failure and serialises progress calls
    size_t done = 0;
    size_t failedIndex = count;
    std::exception_ptr failure;
    const size_t progressStep = std::max<size_t>(1, count / 200);

    auto worker = [&] {
        while (!failed.load()) {
            size_t i = next.fetch_add(1);
            if (i >= count) break;
            try {
                work(i);
                std::lock_guard guard(lock);
                ++done;
                if (progress && (done == count || done % progressStep == 0)) progress(done, count);
            } catch (...) {
                std::lock_guard guard(lock);
                if (i < failedIndex) {
                    failedIndex = i;
                    failure = std::current_exception();
                }
                failed = true;
            }
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // no thread to be had (a process or memory limit): those started do the work
        }
    }
    worker();
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tw
