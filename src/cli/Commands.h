#pragma once
// The commands of tomewise-cli. Each returns the exit status and raises on failure.
#include <ostream>
#include <string>
#include <vector>

namespace tw::cli {

int RunInfo(const std::vector<std::string>& args, std::ostream& out);
int RunPublish(const std::vector<std::string>& args, std::ostream& out);
// Prints one line per link issue; exit status 1 when there are any.
int RunCheckLinks(const std::vector<std::string>& args, std::ostream& out);

}  // namespace tw::cli
