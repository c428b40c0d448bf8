#include <filesystem>
#include <iostream>
#include <set>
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
#include "publish/uOutputFolder.h"
#include "publish/uPublishSession.h"

namespace tw::cli {

namespace {

struct PublishRequest {
    bool webhelp = false, chm = false, pdf = false;
    std::string output;
    std::string projectFile;
    int timeoutMs = 0;  // outside programs' time limit; 0: from the size of their input
};

int ParseTimeoutSeconds(const std::string& text) {
    size_t used = 0;
    double seconds = -1;
    try {
        seconds = std::stod(text, &used);
    } catch (const std::exception&) {
    }
    if (used != text.size() || !(seconds > 0) || seconds > 7 * 24 * 3600)
        throw TUsageError(
            "--timeout needs a number of seconds (more than 0, at most a week), not \"" + text +
            "\"");
    return static_cast<int>(seconds * 1000);
}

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
        } else if (a == "--timeout") {
            if (i + 1 >= args.size()) throw TUsageError("--timeout needs a number of seconds");
            request.timeoutMs = ParseTimeoutSeconds(args[++i]);
        } else if (a.rfind("--timeout=", 0) == 0) {
            request.timeoutMs = ParseTimeoutSeconds(a.substr(10));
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
// per format when several are published at once). A folder the user names is taken with its
// links resolved: the output then replaces what the link points to, not the link.
std::string OutputFolder(const PublishRequest& request, const TDocProject& project,
                         const char* format) {
    int formats = request.webhelp + request.chm + request.pdf;
    if (request.output.empty()) return JoinPath(JoinPath(project.RootPath(), "build"), format);
    std::error_code ec;
    std::filesystem::path base =
        std::filesystem::weakly_canonical(ExpandFileName(request.output), ec);
    std::string folder = ec ? ExpandFileName(request.output) : base.string();
    return formats > 1 ? JoinPath(folder, format) : ExcludeTrailingDelimiter(folder);
}

// The project folder is prepared as the window prepares it when it opens a project, so the
// viewer template and the default style sheet are in place. A project that cannot be written
// (a read-only copy) is published as it is.
void PrepareProjectFolder(const TDocProject& project) {
    try {
        EnsureProjectFolders(project.RootPath());
        InstallRuntimeFiles(project.RootPath());
    } catch (const TError& e) {
        std::cerr << "tomewise-cli: note: the project folder could not be prepared (" << e.what()
                  << "); publishing it as it is\n";
    }
}

// Prints the session's notes that were not printed before.
void PrintNewNotes(const TPublishSession& session, std::set<std::string>& printed) {
    for (const std::string& note : session.Notes())
        if (printed.insert(note).second) std::cerr << "tomewise-cli: note: " << note << "\n";
}

}  // namespace

int RunPublish(const std::vector<std::string>& args, std::ostream& out) {
    PublishRequest request = ParsePublishArgs(args);
    TDocProject project;
    OpenProject(ResolveProjectArgument(request.projectFile), project);

    struct TFormat {
        bool wanted;
        const char* name;
        const char* caption;
    };
    const TFormat formats[] = {{request.webhelp, "webhelp", "WebHelp"},
                               {request.chm, "chm", "CHM"},
                               {request.pdf, "pdf", "PDF"}};
    const int wantedCount = request.webhelp + request.chm + request.pdf;
    // Every output folder is checked before anything is written.
    for (const TFormat& format : formats)
        if (format.wanted)
            CheckOutputFolder(project, OutputFolder(request, project, format.name), format.name);
    // The reusable content and the settings are read first: a damaged file stops the publish
    // before anything is written.
    TPublishSession session(project);
    LoadPublishSettings(project);
    PrepareProjectFolder(project);

    // Publishing several formats expands every topic once for all of them.
    session.KeepExpandedTopics(wantedCount > 1);
    std::set<std::string> printedNotes;
    int failed = 0;
    for (const TFormat& format : formats) {
        if (!format.wanted) continue;
        try {
            std::string folder = request.output.empty()
                                     ? DefaultOutputFolder(project, format.name)
                                     : OutputFolder(request, project, format.name);
            std::string mainFile;
            TTerminalProgress progress(format.caption);
            const TProgressFn report = [&](size_t d, size_t t) { progress.Update(d, t); };
            PublishIntoFolder(project, folder, format.name, [&](const std::string& staging) {
                if (format.name == std::string("webhelp"))
                    mainFile = PublishWebHelpTo(session, staging, report);
                else if (format.name == std::string("chm"))
                    mainFile = PublishChmTo(session, staging, report, request.timeoutMs);
                else
                    mainFile = PublishPdfTo(session, staging, report, request.timeoutMs);
            });
            progress.Finish();  // the path starts a line of its own
            PrintNewNotes(session, printedNotes);
            out << JoinPath(ExcludeTrailingDelimiter(ExpandFileName(folder)), mainFile) << "\n";
        } catch (const std::exception& e) {
            PrintNewNotes(session, printedNotes);
            // One format asked for: its error is the command's. Several: the others still run.
            if (wantedCount == 1) throw;
            std::cerr << "tomewise-cli: " << format.caption << " export failed: " << e.what()
                      << "\n";
            ++failed;
        }
    }
    if (failed > 0) {
        std::cerr << "tomewise-cli: " << failed << " of " << wantedCount << " formats failed\n";
        return 1;
    }
    return 0;
}

}  // namespace tw::cli
