#pragma once
// One publish run that may go on in the background: a snapshot of everything it reads that the
// author can change meanwhile (the topic table, the reusable content, the settings, the
// compiler's path), a cancel token that ends it and its outside program, and the phase and
// progress it has reached. The snapshot is taken on the thread that owns the project; the job
// then runs on any thread and never touches the live project.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "settings/uProjectSettings.h"

namespace tw {

class TPublishSession;

// Raised inside a job once it was cancelled; the job then ends without touching the output.
class TPublishCancelled : public TError {
  public:
    using TError::TError;
};

// Set from any thread; read by the job between pages and while it waits for an outside program.
class TCancelToken {
  public:
    void Cancel() { FCancelled.store(true); }
    bool Cancelled() const { return FCancelled.load(); }
    // Raises TPublishCancelled when cancelled.
    void ThrowIfCancelled() const;

  private:
    std::atomic<bool> FCancelled{false};
};

// Makes the token the one this thread's outside programs obey (RunProgram ends its child and
// raises TPublishCancelled when it is cancelled) for the scope's lifetime.
class TCancelScope {
  public:
    explicit TCancelScope(const TCancelToken& token);
    ~TCancelScope();
    TCancelScope(const TCancelScope&) = delete;
    TCancelScope& operator=(const TCancelScope&) = delete;

  private:
    const TCancelToken* FPrevious;
};
// The token of the innermost scope on this thread, or nothing.
const TCancelToken* CurrentCancelToken();

enum class TPublishFormat { WebHelp, Chm, Pdf };
// "webhelp", "chm", "pdf": the output folder's name below build/.
const char* PublishFormatFolder(TPublishFormat format);

// The stage a job is in, for the progress display.
enum class TPublishPhase { Preparing, Pages, Contents, Compiler, Printer, Finishing };

// Where a running job is; written by the job, read by anyone.
struct TPublishProgress {
    std::atomic<int> phase{static_cast<int>(TPublishPhase::Preparing)};
    std::atomic<size_t> done{0};
    std::atomic<size_t> total{0};
};

// A copy of the topic table (titles, tree, files, exclusions) that no later edit reaches.
std::unique_ptr<TDocProject> CopyProjectForPublish(const TDocProject& project);

// Everything a job reads besides the topic and asset files.
struct TPublishSnapshot {
    TPublishFormat format = TPublishFormat::WebHelp;
    std::unique_ptr<TDocProject> project;
    TProjectSettings settings;
    std::string outputFolder;
    // The viewer files WebHelp installs ("" for the project's own internal/webhelp).
    std::string viewerTemplateFolder;
    // The outside programs' time limit in ms (0: from the size of their input).
    int childTimeoutMs = 0;
    // Reusable content, read when the snapshot is taken.
    std::shared_ptr<TPublishSession> session;
};

// Takes the snapshot: copies the project, reads its reusable content, picks the output folder
// (build/<format>) and checks it, and finds the viewer template for WebHelp. Raises TError with
// the reason when the job could not run (no viewer template for WebHelp, a damaged reusable
// content file, an output folder that is not ours).
TPublishSnapshot TakePublishSnapshot(TPublishFormat format, const TDocProject& project,
                                     const TProjectSettings& settings);

// The run's shared state: cancel token, progress, and notes for the author.
class TPublishJobContext {
  public:
    TCancelToken cancel;
    TPublishProgress progress;
    void Note(const std::string& note);
    std::vector<std::string> Notes() const;

  private:
    mutable std::mutex FLock;
    std::vector<std::string> FNotes;
};

class TChmUserPrompts;
// The CHM compiler to use, found as the export finds it or asked for (the answer is stored);
// nothing when the user declined to locate it. Asked before a job starts, since the job asks
// nothing.
std::optional<std::string> ResolveChmCompiler(TChmUserPrompts& prompts);

// Runs the export into a staging folder that takes the old output's place only when complete,
// so a failed or cancelled run leaves the previous output as it was. Returns the main file
// (index.html, help.chm or manual.pdf). Raises TPublishCancelled when cancelled, TError on
// failure. The CHM compiler must be found before (FindHhc); the job asks nothing.
std::string RunPublishJob(TPublishSnapshot& snapshot, TPublishJobContext& context);

}  // namespace tw
