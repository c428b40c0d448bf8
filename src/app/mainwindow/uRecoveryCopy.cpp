// The recovery copy of unsaved edits: a few seconds behind the typing while the project is
// modified, so a crash or a kill loses at most those seconds; removed by Save and by
// discarding; offered back when the project is opened again.
#include <QDateTime>
#include <QLocale>
#include <QTimer>
#include <ctime>

#include "app/mainwindow/uMain.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uFileUtils.h"

namespace tw {

// The timer is started only when idle, so steady typing does not keep pushing the write back. The
// copy lands recoveryDelayMs after the first unsaved change, not the last. A project without a
// root path gets no copy.
void TfrmMain::ScheduleRecoveryCopy() {
    if (!FProjectDirty || FProject->RootPath().empty()) return;
    if (!FRecoveryTimer->isActive()) FRecoveryTimer->start(FServices.recoveryDelayMs);
}

void TfrmMain::WriteRecoveryCopyNow() {
    // Stopping the timer also cancels a pending timed write when this is called directly, so the
    // same state is not written twice.
    FRecoveryTimer->stop();
    if (!FProjectDirty || FProject->RootPath().empty()) return;
    TRecoverySnapshot snapshot;
    snapshot.projectRoot = FProject->RootPath();
    // Stored as whole seconds since the epoch; OfferRecoveryCopy turns it back into a local date.
    snapshot.savedAtUnixSeconds = static_cast<int64_t>(std::time(nullptr));
    snapshot.currentTopicId = FCurrentTopicID;
    // Only what differs from the topic files: a topic merely shown is no unsaved work.
    auto keep = [&](const std::string& id, const std::string& html) {
        // Ids no longer in the project are dropped, and text equal to the file on disk is skipped.
        if (!FProject->HasTopic(id)) return;
        if (ReadTextFileIfExists(FProject->TopicHtmlPath(id)) == html) return;
        snapshot.topicHtml[id] = html;
    };
    for (const auto& [id, html] : FUnsavedTopicHtml) keep(id, html);
    // The editor's pending text is applied after the stored map, so for the current topic it
    // replaces an older entry with the same id.
    if (!FCurrentTopicID.empty() && !FDirtyHtml.empty()) keep(FCurrentTopicID, FDirtyHtml);
    try {
        // When nothing differs, an older copy on disk is removed so it is not offered later.
        if (snapshot.topicHtml.empty()) {
            FRecovery->Discard(snapshot.projectRoot);
            return;
        }
        FRecovery->Save(snapshot);
    } catch (const std::exception& e) {
        // A failed write is only reported in the status bar; editing carries on.
        ShowStatus(Tr("The recovery copy could not be written: ") + QString::fromUtf8(e.what()));
    }
}

void TfrmMain::DiscardRecoveryCopy() {
    FRecoveryTimer->stop();
    if (FProject->RootPath().empty()) return;
    // Errors are swallowed, so a failed removal never interrupts the caller.
    try {
        FRecovery->Discard(FProject->RootPath());
    } catch (...) {
    }
}

void TfrmMain::OfferRecoveryCopy() {
    if (FProject->RootPath().empty()) return;
    std::optional<TRecoverySnapshot> copy = FRecovery->Load(FProject->RootPath());
    if (!copy) return;
    // Only topics the project still has are restored. If none remain, the copy is removed without
    // asking.
    std::map<std::string, std::string> known;
    for (const auto& [id, html] : copy->topicHtml)
        if (FProject->HasTopic(id)) known[id] = html;
    if (known.empty()) {
        FRecovery->Discard(FProject->RootPath());
        return;
    }
    QString when = QLocale().toString(QDateTime::fromSecsSinceEpoch(copy->savedAtUnixSeconds),
                                      QLocale::LongFormat);
    bool restore = FServices.prompts->AskYesNo(
        Tr("Recover unsaved work"),
        Tr("Tomewise did not close properly while this project had unsaved changes.") +
            QStringLiteral("\n\n") +
            Tr("A recovery copy from %1 holds %2 edited topic(s).")
                .replace(QStringLiteral("%1"), when)
                .replace(QStringLiteral("%2"), QString::number(known.size())) +
            QStringLiteral("\n\n") +
            Tr("Restore it? (No discards the recovery copy; the project files stay as they are.)"));
    // No removes the copy, so the question is not asked again on the next open.
    if (!restore) {
        FRecovery->Discard(FProject->RootPath());
        return;
    }
    // The recovered text goes into the unsaved map, not into the topic files. Marking the project
    // modified leaves the writing to the normal Save.
    for (auto& [id, html] : known) FUnsavedTopicHtml[id] = html;
    MarkProjectModified();
    // The editor is reloaded only when it is ready and the current topic is among the recovered
    // ones.
    if (!FCurrentTopicID.empty() && known.count(FCurrentTopicID) && FEditorReady)
        LoadTopicIntoEditor(FCurrentTopicID);
    ShowStatus(Tr("Recovered unsaved work; save the project to keep it."));
}

}  // namespace tw
