// ParallelFor where the system refuses new threads: the work is still done, by the threads
// that did start, instead of ending the program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <vector>

#include "publish/uPublishCommon.h"

using namespace tw;

namespace {

#if !defined(__SANITIZE_ADDRESS__)
// Virtual memory the process uses now, in bytes.
size_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}
#endif

}  // namespace

TEST(ParallelFor, CarriesOnWhenNoThreadCanStart) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space that a memory limit would cut";
#else
    // In a child process: a limit on address space leaves no room for a thread's stack, so
    // every thread start fails the way it does under a container's process limit.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<std::atomic<int> > runs(1000);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + (size_t{2} << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        ParallelFor(
            runs.size(), [&](size_t i) { ++runs[i]; }, {}, 8);
        for (const auto& r : runs)
            if (r != 1) ::_exit(3);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}
