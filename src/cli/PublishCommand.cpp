#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/PublishFormats.h"
#include "cli/Usage.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"

namespace tw::cli {

namespace {

struct PublishRequest {
    bool webhelp = false, chm = false, pdf = false;
    std::string output;
    std::string projectFile;
};

PublishRequest ParsePublishArgs(const std::vector<std::string>& args) {
    PublishRequest request;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--webhelp")
            request.webhelp = true;
        else if (a == "--chm")
            request.chm = true;
        else if (a == "--pdf")
            request.pdf = true;
        else if (a == "--all")
            request.webhelp = request.chm = request.pdf = true;
        else if (a == "--output" || a == "-o") {
            if (i + 1 >= args.size()) throw TUsageError("--output needs a folder");
            request.output = args[++i];
        } else if (a.rfind("--output=", 0) == 0) {
            request.output = a.substr(9);
        } else if (a.rfind("-", 0) == 0) {
            throw TUsageError("unknown option \"" + a + "\"");
        } else if (request.projectFile.empty()) {
            request.projectFile = a;
        } else {
            throw TUsageError("more than one project file given");
        }
    }
    if (request.projectFile.empty()) throw TUsageError("publish needs the project file (.twp)");
    if (!request.webhelp && !request.chm && !request.pdf)
        throw TUsageError("choose what to publish: --webhelp, --chm, --pdf or --all");
    return request;
}

// Where one format goes: build/<format> in the project, or the --output folder (a sub-folder
// per format when several are published at once).
std::string OutputFolder(const PublishRequest& request, const TDocProject& project,
                         const char* format) {
    int formats = request.webhelp + request.chm + request.pdf;
    if (request.output.empty()) return JoinPath(JoinPath(project.RootPath(), "build"), format);
    std::string base = ExpandFileName(request.output);
    return formats > 1 ? JoinPath(base, format) : base;
}

// The same folder, whichever way it is written (links and ".." resolved as far as it exists).
bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec1, ec2;
    auto ca = std::filesystem::weakly_canonical(a, ec1),
         cb = std::filesystem::weakly_canonical(b, ec2);
    if (ec1 || ec2) return false;
    return ca.lexically_normal() / "" == cb.lexically_normal() / "";
}

// Pages are written into <output>/topics: in the project folder itself they would replace the
// author's topic files.
void RefuseProjectFolder(const std::string& folder, const TDocProject& project) {
    if (SameFolder(folder, project.RootPath()))
        throw TError("the output folder \"" + folder +
                     "\" is the project folder; publishing there would overwrite the topics");
}

}  // namespace

int RunPublish(const std::vector<std::string>& args, std::ostream& out) {
    PublishRequest request = ParsePublishArgs(args);
    TDocProject project;
    OpenProject(ResolveProjectArgument(request.projectFile), project);
    const std::pair<bool, const char*> formats[] = {
        {request.webhelp, "webhelp"}, {request.chm, "chm"}, {request.pdf, "pdf"}};
    for (const auto& [wanted, format] : formats)
        if (wanted) RefuseProjectFolder(OutputFolder(request, project, format), project);
    // The project folder is prepared as the window prepares it when it opens a project, so the
    // viewer template and the default style sheet are in place.
    EnsureProjectFolders(project.RootPath());
    InstallRuntimeFiles(project.RootPath());

    if (request.webhelp) {
        TTerminalProgress progress("WebHelp");
        std::string result = PublishWebHelpTo(project, OutputFolder(request, project, "webhelp"),
                                              [&](size_t d, size_t t) { progress.Update(d, t); });
        progress.Finish();
        out << result << "\n";
    }
    if (request.chm) {
        TTerminalProgress progress("CHM");
        std::string result = PublishChmTo(project, OutputFolder(request, project, "chm"),
                                          [&](size_t d, size_t t) { progress.Update(d, t); });
        progress.Finish();
        out << result << "\n";
    }
    if (request.pdf) {
        TTerminalProgress progress("PDF");
        std::string result = PublishPdfTo(project, OutputFolder(request, project, "pdf"),
                                          [&](size_t d, size_t t) { progress.Update(d, t); });
        progress.Finish();
        out << result << "\n";
    }
    return 0;
}

}  // namespace tw::cli
