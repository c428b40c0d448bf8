/*
 * Holds the command line's help texts and the resolution of the PROJECT argument. A static table
 * pairs each command name with its full help, and PrintCommandHelp searches it in order.
 * PrintUsage prints the general summary. ResolveProjectArgument turns a folder argument into the
 * single .twp file inside it, throwing TError when the folder cannot be read, holds none or holds
 * several. The version comes from the build's TW_VERSION, with a fallback when it is not defined.
 */
#include "cli/Usage.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifndef TW_VERSION
// This applies only when the build does not define the version, so PrintVersion always has a
// string to print.
#define TW_VERSION "unknown"
#endif

namespace tw::cli {

namespace {

// One row of the per-command help table; both pointers refer to string literals.
struct TCommandHelp {
    const char* name;
    const char* text;
};

// A command that main runs but that has no row here gets no help text. "help NAME" then reports it
// as unknown, and "NAME --help" falls through to running the command.
constexpr TCommandHelp kCommands[] = {
    {"info",
     "Usage: tomewise-cli info PROJECT\n"
     "\n"
     "Prints the project's title, style profile, folder and topic tree, with the outputs each\n"
     "topic is excluded from.\n"
     "\n"
     "PROJECT is the project file (.twp) or a folder holding exactly one.\n"},
    {"publish",
     "Usage: tomewise-cli publish FORMAT... [--output DIR] [--timeout SECONDS] PROJECT\n"
     "\n"
     "Publishes the project and prints the path of each result (index.html, help.chm,\n"
     "manual.pdf). On a terminal a progress bar runs on stderr.\n"
     "\n"
     "Formats (at least one):\n"
     "  --webhelp          the WebHelp site\n"
     "  --chm              the CHM file\n"
     "  --pdf              the PDF manual\n"
     "  --all              all three\n"
     "\n"
     "Options:\n"
     "  -o, --output DIR   publish into DIR instead of the project's build/<format> folder\n"
     "                     (one sub-folder per format when several are asked for); DIR must\n"
     "                     be new, empty or an earlier output\n"
     "  --timeout SECONDS  time limit of the CHM compiler and the PDF printer (default: from\n"
     "                     the project's size)\n"
     "  -h, --help         show this text\n"
     "\n"
     "PROJECT is the project file (.twp) or a folder holding exactly one.\n"
     "TOMEWISE_TIMINGS=1 prints the CHM and PDF exporters' phase timings.\n"
     "TOMEWISE_PDF_PARTS=N prints a long PDF manual in N parts side by side (default: from\n"
     "the manual's size and the cores; 1 prints it whole).\n"},
    {"check-links",
     "Usage: tomewise-cli check-links PROJECT\n"
     "\n"
     "Prints one line per broken topic link or missing local file; exits with 1 when it found\n"
     "any, 2 when the project could not be checked.\n"
     "\n"
     "PROJECT is the project file (.twp) or a folder holding exactly one.\n"},
    {"import",
     "Usage: tomewise-cli import PROJECT.twp PAGE.html [--parent TOPIC_ID] [--title TITLE]\n"
     "       tomewise-cli import PROJECT.twp --recursive FOLDER [--parent TOPIC_ID]\n"
     "\n"
     "Brings HTML pages in as topics, with their images, fonts and style sheets, and saves the\n"
     "project. --recursive imports every page below FOLDER as a topic tree mirroring the\n"
     "folders, with links between the pages turned into topic links. Files outside the page's\n"
     "folder are never read; references to them are listed as left out.\n"},
};

}  // namespace

// The exit statuses listed here mirror kExitFailure, kExitUsage and main's special rule for
// check-links, so changing either side means changing the other.
void PrintUsage(std::ostream& out) {
    out << "Usage: tomewise-cli COMMAND [OPTIONS] PROJECT\n"
           "\n"
           "Commands:\n"
           "  info PROJECT              print the title, style profile and topic tree\n"
           "  publish FORMAT... [--output DIR] [--timeout SECONDS] PROJECT\n"
           "                            publish; FORMAT: --webhelp, --chm, --pdf or --all\n"
           "                            (default output: the project's build/<format> folder)\n"
           "  check-links PROJECT       list missing files and broken links (exit status 1 if\n"
           "                            any, 2 if the project could not be checked)\n"
           "  import PROJECT PAGE.html [--parent ID] [--title TITLE]\n"
           "  import PROJECT --recursive FOLDER [--parent ID]\n"
           "                            bring HTML pages in as topics, with their files\n"
           "  help [COMMAND]            show this text, or a command's options\n"
           "\n"
           "PROJECT is the project file (.twp) or a folder holding exactly one.\n"
           "\n"
           "Options:\n"
           "  -h, --help                show this text (COMMAND --help: that command's)\n"
           "  --version                 print the version\n"
           "\n"
           "Exit status: 0 success, 1 failure, 2 usage error; check-links: 1 issues found,\n"
           "2 could not check.\n";
}

// The comparison is exact and case-sensitive. On false nothing is written, and the caller reports
// the unknown command.
bool PrintCommandHelp(const std::string& command, std::ostream& out) {
    for (const TCommandHelp& c : kCommands) {
        if (command == c.name) {
            out << c.text;
            return true;
        }
    }
    return false;
}

void PrintVersion(std::ostream& out) {
    out << "tomewise-cli " << TW_VERSION << "\n";
}

// Every argument is scanned, not just the first, so "publish --pdf -h" counts. An option's value
// that is itself "-h" or "--help" also counts.
bool AsksForHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// An argument that is not a folder, including a path that does not exist, is returned unchanged
// for the caller to open.
std::string ResolveProjectArgument(const std::string& argument) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // is_directory reports errors through ec instead of throwing, so an unreadable or missing path
    // simply counts as not a folder.
    if (!fs::is_directory(argument, ec)) return argument;
    std::vector<std::string> found;
    // The error_code overloads keep the listing from throwing; the loop stops at the first error,
    // which is reported right after it.
    for (fs::directory_iterator it(argument, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Only regular files whose extension is exactly ".twp" (case-sensitive) count. The
        // separate error code lets an entry whose type cannot be read be skipped without ending
        // the listing.
        if (it->path().extension() == ".twp" && it->is_regular_file(typeError))
            found.push_back(it->path().string());
    }
    // This is checked before the count, so a listing cut short by an error is never taken as
    // holding none or one project file.
    if (ec) throw TError("cannot read the folder \"" + argument + "\": " + ec.message());
    if (found.size() == 1) return found.front();
    if (found.empty()) throw TError("the folder \"" + argument + "\" holds no project file (.twp)");
    // The names are sorted so the listed alternatives come out in a stable order whatever the
    // directory order. For example, a.twp and b.twp each add one indented line.
    std::sort(found.begin(), found.end());
    std::string names;
    for (const std::string& f : found) names += "\n  " + f;
    throw TError("the folder \"" + argument + "\" holds several project files; name one:" + names);
}

}  // namespace tw::cli
