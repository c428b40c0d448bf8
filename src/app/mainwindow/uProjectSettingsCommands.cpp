// The project settings command: the dialog, then the confirmed settings applied at once to
// the settings file, the toolbar, the editor and every topic's header background.
#include <filesystem>

#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uProjectSettingsDialog.h"
#include "app/mainwindow/uTopicHtml.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"

namespace tw {

namespace {

// The header background files of the project's meta folder: the default one first, then
// every topic's own; each that cannot be written is named in the result.
std::vector<std::string> WriteHeaderBackgrounds(const std::string& root, const std::string& color) {
    namespace fs = std::filesystem;
    std::vector<std::string> failed;
    std::string meta = JoinPath(root, "meta");
    if (!DirectoryExists(meta)) return failed;
    std::vector<std::string> files = {HeaderBackgroundPath(root, "default")};
    std::error_code error;
    for (fs::directory_iterator it(meta, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.rfind("headerbg_", 0) == 0 && name.size() > 13 &&
            name.compare(name.size() - 4, 4, ".txt") == 0 && it->is_regular_file(error))
            files.push_back(it->path().string());
    }
    for (const std::string& file : files) {
        try {
            WriteTextFile(file, color);
        } catch (const std::exception&) {
            failed.push_back(file);
        }
    }
    return failed;
}

}  // namespace

void TfrmMain::btnProjectSettingsClick() {
    RootOrThrow();
    TProjectSettings edited = *FSettings;
    bool confirmed = ShowProjectSettingsDialog
                         ? ShowProjectSettingsDialog(edited)
                         : TfrmProjectSettings::Execute(this, edited, *FServices.prompts);
    if (!confirmed) return;
    *FSettings = edited;
    ApplyConfirmedSettings(TSettingsApplyMode::ChangedProject);
}

void TfrmMain::ApplyConfirmedSettings(TSettingsApplyMode mode) {
    const bool newProject = mode == TSettingsApplyMode::NewProject;
    const std::string root = RootOrThrow();
    QString problems;
    try {
        FSettings->SaveToFile(TProjectSettings::DefaultSettingsPathForProject(root));
    } catch (const std::exception& e) {
        problems += QString::fromUtf8(e.what()) + QLatin1Char('\n');
    }
    ApplySettingsToToolbar();
    ApplyEditorCss();
    ApplySpellCheckLanguage();  // the dialog also holds the author's spelling choice
    if (!FCurrentTopicID.empty() && IsHtmlEffectivelyEmpty(GetCurrentTopicHtml())) {
        // An empty topic takes the new defaults (written at the next save).
        std::string html = DefaultTopicHtml();
        FLoadedTopicBaselineHtml = html;
        FUnsavedTopicHtml[FCurrentTopicID] = html;
        // A new project's first topic is on disk from the start, like every new topic.
        if (newProject) WriteTextFile(FProject->TopicHtmlPath(FCurrentTopicID), html);
        if (FEditorReady) {
            FAnswers.TopicSent(FTopicInPage);
            FTopicInPage = FCurrentTopicID;
            FBridge->SetHtml(html);
        }
    }
    RefreshAutoHeader();
    ApplyEditorDefaults();
    FocusEditorLater();
    // The project's header colour applies to every topic, changed or not.
    for (const std::string& file :
         WriteHeaderBackgrounds(root, ColorToHex(FSettings->DefaultHeaderBgColor)))
        problems += Tr("Could not write ") + QString::fromStdString(file) + QLatin1Char('\n');
    // A new project is not modified until the author changes something in it.
    if (!newProject) MarkProjectModified();
    if (!problems.isEmpty())
        FServices.prompts->ShowError(Tr("The settings were applied, but not everything was "
                                        "saved:") +
                                     QStringLiteral("\n\n") + problems.trimmed());
    if (!newProject) ShowStatus(Tr("Project settings applied"));
}

}  // namespace tw
