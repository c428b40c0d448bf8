/*
 * Opens one project, prints each link issue and returns 1 when any were found, 0 otherwise.
 */
#include "cli/Commands.h"
#include "cli/Usage.h"
#include "i18n/translation.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uStorage.h"
#include "publish/uLinkChecker.h"

namespace tw::cli {

int RunCheckLinks(const std::vector<std::string>& args, std::ostream& out) {
    // A lone argument starting with "-" is taken as an option, not a project file.
    if (args.size() != 1 || args[0].rfind("-", 0) == 0)
        throw TUsageError("check-links needs exactly one project file (.twp)");
    TDocProject project;
    OpenProject(ResolveProjectArgument(args[0]), project);
    std::vector<TLinkIssue> issues = CheckLinks(project);
    for (const TLinkIssue& issue : issues) out << FormatLinkIssue(issue) << "\n";
    if (issues.empty()) out << Translate("No link issues found.") << "\n";
    return issues.empty() ? 0 : 1;
}

}  // namespace tw::cli
