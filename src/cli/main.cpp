// tomewise-cli: the core's functions for scripts and CI.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ImportCommand.h"
#include "cli/Usage.h"
#include "i18n/translation.h"

int main(int argc, char** argv) {
    using namespace tw::cli;
    // argv[0] is skipped, so args[0] is the command or a top-level option.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    const std::string command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--version") {
        PrintVersion(std::cout);
        return 0;
    }
    // "help" with no command prints the usage to stdout and succeeds; an unknown command name gets
    // an error on stderr and status 2.
    if (command == "help" || command == "--help" || command == "-h") {
        if (rest.empty()) {
            PrintUsage(std::cout);
            return 0;
        }
        if (PrintCommandHelp(rest[0], std::cout)) return 0;
        std::cerr << "tomewise-cli: unknown command \"" << rest[0] << "\"\n";
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    // "COMMAND --help" is answered before translations load or the command runs. For an unknown
    // command this is false, so it falls through and is reported as unknown below.
    if (AsksForHelp(rest) && PrintCommandHelp(command, std::cout)) return 0;
    tw::LoadTranslations();
    // check-links tells "issues found" (1) from "could not check" (2).
    const int failure = command == "check-links" ? kExitUsage : kExitFailure;
    try {
        if (command == "info") return RunInfo(rest, std::cout);
        if (command == "publish") return RunPublish(rest, std::cout);
        if (command == "check-links") return RunCheckLinks(rest, std::cout);
        if (command == "import") return RunImport(rest, std::cout);
        std::cerr << "tomewise-cli: unknown command \"" << command << "\"\n";
        PrintUsage(std::cerr);
        return kExitUsage;
    } catch (const TUsageError& e) {
        std::cerr << "tomewise-cli: " << e.what() << "\n"
                  << "Try \"tomewise-cli " << command << " --help\".\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "tomewise-cli: " << e.what() << "\n";
        // Any other failure gives 1, or 2 for check-links, where 1 already means issues were
        // found.
        return failure;
    }
}
