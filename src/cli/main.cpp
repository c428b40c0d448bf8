// tomewise-cli: the core's functions for scripts and CI.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "i18n/translation.h"

namespace {

void PrintUsage(std::ostream& out) {
    out << "Usage: tomewise-cli COMMAND [OPTIONS] PROJECT.twp\n"
           "\n"
           "Commands:\n"
           "  info PROJECT.twp          print the title, style profile and topic tree\n"
           "  publish FORMATS [--output DIR] [--timeout SECONDS] PROJECT.twp\n"
           "                            publish; FORMATS: --webhelp, --chm, --pdf or --all\n"
           "                            (default output: the project's build/<format> folder;\n"
           "                            DIR must be new, empty or an earlier output;\n"
           "                            --timeout: time limit of the CHM compiler and the PDF\n"
           "                            printer, default from the project's size)\n"
           "  check-links PROJECT.twp   list missing files and broken links (exit status 1 if\n"
           "                            any, 2 if the project could not be checked)\n"
           "  help                      show this text\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        PrintUsage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? 2 : 0;
    }
    tw::LoadTranslations();
    std::string command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // check-links tells "issues found" (1) from "could not check" (2).
    const int failure = command == "check-links" ? 2 : 1;
    try {
        if (command == "info") return tw::cli::RunInfo(rest, std::cout);
        if (command == "publish") return tw::cli::RunPublish(rest, std::cout);
        if (command == "check-links") return tw::cli::RunCheckLinks(rest, std::cout);
        std::cerr << "tomewise-cli: unknown command \"" << command << "\"\n";
        PrintUsage(std::cerr);
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "tomewise-cli: " << e.what() << "\n";
        return failure;
    }
}
