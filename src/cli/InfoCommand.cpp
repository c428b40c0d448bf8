/*
 * Prints a project's title, style profile, folder and topic count, then its topic tree with one
 * indented line per topic.
 */
#include <string>

#include "cli/Commands.h"
#include "cli/Usage.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uStorage.h"

namespace tw::cli {

namespace {

std::string ExclusionNote(const TTopic& topic) {
    std::string outputs;
    auto add = [&](bool excluded, const char* name) {
        if (!excluded) return;
        if (!outputs.empty()) outputs += ", ";
        outputs += name;
    };
    add(topic.ExcludeWeb(), "WebHelp");
    add(topic.ExcludeChm(), "CHM");
    add(topic.ExcludePdf(), "PDF");
    // A topic left out of WebHelp and PDF gets "  (excluded from WebHelp, PDF)"; one excluded from
    // nothing gets "".
    return outputs.empty() ? "" : "  (excluded from " + outputs + ")";
}

}  // namespace

int RunInfo(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1 || args[0].rfind("-", 0) == 0)
        throw TUsageError("info needs exactly one argument: the project file (.twp)");
    TDocProject project;
    OpenProject(ResolveProjectArgument(args[0]), project);
    out << "Title: " << project.Title() << "\n";
    out << "Style profile: " << project.StyleProfile() << "\n";
    out << "Folder: " << project.RootPath() << "\n";
    out << "Topics: " << project.Topics().size() << "\n";
    project.WalkTree([&](const TTopic& topic, int depth) {
        // Indentation is two spaces per level plus two, so top-level topics start after 2 spaces
        // and their children after 4.
        out << std::string(static_cast<size_t>(depth) * 2 + 2, ' ')
            << (topic.Title().empty() ? "(untitled)" : topic.Title()) << "  [" << topic.ID() << "]"
            << ExclusionNote(topic) << "\n";
        return true;
    });
    return 0;
}

}  // namespace tw::cli
