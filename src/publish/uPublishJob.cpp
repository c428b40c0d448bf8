/*
 * Prepares and runs one publish. TakePublishSnapshot copies the project and settings, then picks
 * and checks the output folder and the WebHelp viewer source. RunPublishJob exports into a staging
 * folder through PublishIntoFolder, stores progress and phase in the context's atomics, and moves
 * the session's notes into the context whether the run ends well, fails or is cancelled. Code
 * further down finds the cancel token through a thread-local pointer that TCancelScope sets and
 * restores, so scopes nest per thread. The CHM export gets prompts that only turn messages into
 * notes and never wait for an answer.
 */
#include "publish/uPublishJob.h"

#include "i18n/translation.h"
#include "model/uFileUtils.h"
#include "publish/uChmCompiler.h"
#include "publish/uExportChm.h"
#include "publish/uExportPdf.h"
#include "publish/uExportWebHelp.h"
#include "publish/uOutputFolder.h"
#include "publish/uPublishSession.h"

namespace tw {

namespace {

// One pointer per thread; null outside every TCancelScope on that thread.
thread_local const TCancelToken* tCurrentToken = nullptr;

// The job asks nothing: the window found the compiler before the job started. What the
// compiler search would say goes to the notes; a question is answered with no.
class TSilentChmPrompts : public TChmUserPrompts {
  public:
    explicit TSilentChmPrompts(TPublishJobContext& context) : FContext(context) {}
    void Inform(const std::string& message) override { FContext.Note(message); }
    void Warn(const std::string& message) override { FContext.Note(message); }
    // Declines every question and chooses no file, so the export never waits for a user on a
    // background thread.
    bool AskYesNo(const std::string&) override { return false; }
    std::string ChooseFile(const TCompilerFileRequest&) override { return ""; }

  private:
    TPublishJobContext& FContext;
};

void SetPhase(TPublishJobContext& context, TPublishPhase phase) {
    // Stored as an int because the progress struct holds an atomic int; readers cast it back to
    // TPublishPhase.
    context.progress.phase.store(static_cast<int>(phase));
}

}  // namespace

void TCancelToken::ThrowIfCancelled() const {
    if (Cancelled()) throw TPublishCancelled("Publishing was cancelled.");
}

// The previous token is kept so the destructor restores it; scopes therefore must end in reverse
// order on the thread that made them.
TCancelScope::TCancelScope(const TCancelToken& token) : FPrevious(tCurrentToken) {
    tCurrentToken = &token;
}

TCancelScope::~TCancelScope() {
    tCurrentToken = FPrevious;
}

const TCancelToken* CurrentCancelToken() {
    return tCurrentToken;
}

const char* PublishFormatFolder(TPublishFormat format) {
    switch (format) {
        case TPublishFormat::WebHelp:
            return "webhelp";
        case TPublishFormat::Chm:
            return "chm";
        case TPublishFormat::Pdf:
            return "pdf";
    }
    // Reached only for a value outside the three named formats.
    return "webhelp";
}

std::unique_ptr<TDocProject> CopyProjectForPublish(const TDocProject& project) {
    auto copy = std::make_unique<TDocProject>();
    copy->SetRootPath(project.RootPath());
    copy->SetTitle(project.Title());
    copy->SetStyleProfile(project.StyleProfile());
    // Null topic entries are skipped; each other topic is copied into its own new TTopic, so later
    // edits to the live topics do not reach the copy.
    for (const auto& [id, topic] : project.Topics())
        if (topic) copy->InsertLoadedTopic(std::make_unique<TTopic>(*topic));
    copy->RootTopicIDs() = project.RootTopicIDs();
    return copy;
}

TPublishSnapshot TakePublishSnapshot(TPublishFormat format, const TDocProject& project,
                                     const TProjectSettings& settings) {
    TPublishSnapshot snapshot;
    snapshot.format = format;
    snapshot.project = CopyProjectForPublish(project);
    snapshot.settings = settings;
    // The folder is derived from and checked against the copy, on the calling thread, so a bad
    // output folder is reported before any job runs.
    snapshot.outputFolder = DefaultOutputFolder(*snapshot.project, PublishFormatFolder(format));
    CheckOutputFolder(*snapshot.project, snapshot.outputFolder, PublishFormatFolder(format));
    if (format == TPublishFormat::WebHelp) {
        // A site without its viewer has no index.html to open: the shipped viewer stands in
        // for a project that lost its own, and without either the export is refused.
        if (!FileExists(JoinPath(project.RootPath(), "internal/webhelp/app.html"))) {
            std::string shipped = JoinPath(ShippedDataDir(), "AppFiles/webhelp");
            if (!FileExists(JoinPath(shipped, "app.html")))
                throw TError("The WebHelp viewer template is missing: " +
                             JoinPath(project.RootPath(), "internal/webhelp/app.html"));
            snapshot.viewerTemplateFolder = shipped;
        }
    }
    // The session keeps a reference to the copied project. The snapshot owns that copy, so the
    // snapshot must outlive every use of the session.
    snapshot.session = std::make_shared<TPublishSession>(*snapshot.project);
    return snapshot;
}

// The user is informed and asked only when FindHhc finds nothing.
std::optional<std::string> ResolveChmCompiler(TChmUserPrompts& prompts) {
    std::string compiler = FindHhc();
    if (!compiler.empty()) return compiler;
    prompts.Inform(Translate("Tomewise could not find the HTML Help compiler (hhc.exe).") + "\n\n" +
                   Translate("Please select hhc.exe from the HTML Help Workshop folder.") + "\n" +
                   Translate("Tomewise will remember this location for future CHM exports."));
    return AskForHhc(prompts);
}

void TPublishJobContext::Note(const std::string& note) {
    std::lock_guard<std::mutex> lock(FLock);
    // Linear search, so each distinct note is kept once even when several steps report it.
    for (const std::string& known : FNotes)
        if (known == note) return;
    FNotes.push_back(note);
}

std::vector<std::string> TPublishJobContext::Notes() const {
    std::lock_guard<std::mutex> lock(FLock);
    // Returns a copy taken under the lock, so the caller can read it while the job adds notes.
    return FNotes;
}

std::string RunPublishJob(TPublishSnapshot& snapshot, TPublishJobContext& context) {
    // Covers the whole run, so outside programs started anywhere below obey this token; the
    // previous token is restored on every exit.
    TCancelScope scope(context.cancel);
    TPublishSession& session = *snapshot.session;
    const TPublishFormat format = snapshot.format;
    // Pages come first in every format; once they are done the rest is the format's last step.
    const TPublishPhase afterPages = format == TPublishFormat::WebHelp ? TPublishPhase::Contents
                                     : format == TPublishFormat::Chm   ? TPublishPhase::Compiler
                                                                       : TPublishPhase::Printer;
    // Raising TPublishCancelled here ends the export from within its own progress call. Once done
    // reaches total (for example 40 of 40 in a CHM export) the phase shows Compiler, the step
    // still to come.
    const TExportProgress progress = [&](size_t done, size_t total) {
        context.cancel.ThrowIfCancelled();
        context.progress.total.store(total);
        context.progress.done.store(done);
        SetPhase(context, done >= total ? afterPages : TPublishPhase::Pages);
    };
    std::string mainFile;
    try {
        // A cancel before any work starts ends the run before the staging folder is touched.
        context.cancel.ThrowIfCancelled();
        SetPhase(context, TPublishPhase::Pages);
        PublishIntoFolder(
            *snapshot.project, snapshot.outputFolder, PublishFormatFolder(format),
            [&](const std::string& staging) {
                switch (format) {
                    case TPublishFormat::WebHelp:
                        ExportWebHelp(session, staging, progress);
                        // Shown while the viewer files are installed after the pages.
                        SetPhase(context, TPublishPhase::Contents);
                        InstallWebHelpViewer(staging, *snapshot.project, &snapshot.settings,
                                             snapshot.viewerTemplateFolder);
                        mainFile = "index.html";
                        break;
                    case TPublishFormat::Chm: {
                        TSilentChmPrompts prompts(context);
                        ExportChm(session, staging, prompts, progress, nullptr,
                                  snapshot.childTimeoutMs);
                        mainFile = kChmCompiledFile;
                        break;
                    }
                    case TPublishFormat::Pdf:
                        ExportPdf(session, staging, progress, nullptr, snapshot.childTimeoutMs);
                        mainFile = "manual.pdf";
                        break;
                }
                // A cancel that came too late to stop anything still keeps the
                // previous output, as the author asked.
                context.cancel.ThrowIfCancelled();
                // Set only once the export inside the staging folder has returned without error.
                SetPhase(context, TPublishPhase::Finishing);
            });
    } catch (const TPublishCancelled&) {
        // Notes are handed over before rethrowing, so the author still sees what was left out.
        for (const std::string& note : session.Notes()) context.Note(note);
        throw;
    } catch (const std::exception& e) {
        for (const std::string& note : session.Notes()) context.Note(note);
        // An error raised because the cancel ended a step (a killed printer) is the cancel.
        if (context.cancel.Cancelled()) throw TPublishCancelled("Publishing was cancelled.");
        throw;
    }
    for (const std::string& note : session.Notes()) context.Note(note);
    // Example: an output folder ".../build/pdf/" gives ".../build/pdf/manual.pdf".
    return JoinPath(ExcludeTrailingDelimiter(snapshot.outputFolder), mainFile);
}

}  // namespace tw
