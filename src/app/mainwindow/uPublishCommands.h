#pragma once
// Runs one publish job on a worker thread and hands its outcome back to the window's thread.
// The window shows the job's phase and progress from Progress() and may Cancel() at any time.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "publish/uPublishJob.h"

namespace tw {

struct TPublishOutcome {
    enum class TState { Done, Cancelled, Failed };
    TState state = TState::Failed;
    std::string mainFile;  // the file made (Done)
    std::string error;     // the reason (Failed)
    bool chmCancelled = false;
    std::vector<std::string> notes;
};

class TPublishRunner : public QObject {
    Q_OBJECT
  public:
    using TDone = std::function<void(const TPublishOutcome&)>;
    ~TPublishRunner() override;

    // Starts the job; `done` runs on this object's thread once the worker ended.
    void Start(TPublishSnapshot snapshot, TDone done);
    // From the start until `done` returned.
    bool Running() const { return FRunning; }
    void Cancel();
    bool CancelRequested() const { return FContext && FContext->cancel.Cancelled(); }
    const TPublishProgress* Progress() const { return FContext ? &FContext->progress : nullptr; }
    TPublishFormat Format() const { return FSnapshot.format; }

  private:
    void Finish(TPublishOutcome outcome);

    TPublishSnapshot FSnapshot;
    std::unique_ptr<TPublishJobContext> FContext;
    std::thread FWorker;
    TDone FDone;
    bool FRunning = false;
};

// The text the status bar shows for a phase.
QString PublishPhaseText(TPublishFormat format, TPublishPhase phase);

}  // namespace tw
