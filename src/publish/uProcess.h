#pragma once
// Running the outside programs publishing needs (the CHM compiler, the PDF printer): found by
// path, started with an argument vector (never through a shell), waited for.
#include <cstdint>
#include <string>
#include <vector>

#include "model/uErrors.h"

namespace tw {

// Raised when a program cannot be run at all (missing, not executable): unlike a program that
// ran and failed, another one may help.
class TProcessStartError : public TError {
  public:
    using TError::TError;
};

struct TProcessResult {
    bool exited = false;    // ended normally; otherwise killed by a signal
    int status = 0;         // exit status, or the signal
    bool timedOut = false;  // it ran past the time limit and was ended by us
    std::string output;     // the end of what it wrote to standard output and error, interleaved
};

// The time an outside program gets for input of the given size: generous (five minutes, plus
// half a minute per megabyte, at most a day), since a slow machine must not fail a large project.
// TOMEWISE_CHILD_TIMEOUT (seconds) overrides it.
int ChildTimeoutMs(std::uintmax_t inputBytes);
// "N s" or "N min" for messages.
std::string DescribeTimeout(int timeoutMs);

// A regular file we may execute.
bool IsExecutableFile(const std::string& path);
// The first absolute folder of PATH holding an executable of that name; "" when none. Empty and
// relative entries are skipped, so nothing is run from the current folder.
std::string FindOnPath(const std::string& name);

// Runs the program with the arguments in the working folder ("" = ours), standard input from
// /dev/null, and waits for it, at most timeoutMs (0: no limit): a program still running then is
// asked to end (SIGTERM), killed two seconds later, and reported with timedOut set. Its output
// is collected (the last 64 KB at most). Raises TProcessStartError, with the system's reason,
// when it cannot be started.
TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder = "", int timeoutMs = 0);

}  // namespace tw
