#pragma once
// tomewise-cli import: pages (or a folder of pages) brought into a project as topics.
#include <ostream>
#include <string>
#include <vector>

namespace tw::cli {

// import PROJECT.twp PAGE.html [--parent TOPIC_ID] [--title TITLE]
// import PROJECT.twp --recursive FOLDER [--parent TOPIC_ID]
// Prints the topics made and the references left out; saves the project.
int RunImport(const std::vector<std::string>& args, std::ostream& out);

}  // namespace tw::cli
