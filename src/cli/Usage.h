#pragma once
// What tomewise-cli says about itself: the usage text, each command's help, the version, and the
// error kind for a command line it cannot understand (exit status 2, other failures 1).
#include <ostream>
#include <string>
#include <vector>

#include "model/uErrors.h"

namespace tw::cli {

// A command line that does not say what to do: wrong arguments, unknown options or commands.
class TUsageError : public TError {
  public:
    using TError::TError;
};

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void PrintUsage(std::ostream& out);
// False when the command is unknown.
bool PrintCommandHelp(const std::string& command, std::ostream& out);
void PrintVersion(std::ostream& out);
// True when the arguments after the command ask for its help.
bool AsksForHelp(const std::vector<std::string>& args);

// The project file an argument names: the .twp file itself, or a folder holding exactly one.
std::string ResolveProjectArgument(const std::string& argument);

}  // namespace tw::cli
