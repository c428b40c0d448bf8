// Whole-project commands: new, open, save, save as, the unsaved-changes question, the welcome
// project in the per-user workspace and the remembered last project.
#include <QTimer>
#include <QUrl>

#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uProjectPaths.h"
#include "app/mainwindow/uTopicHtml.h"
#include "app/mainwindow/uTopicTree.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uProjectCopy.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// Stores the pointer file's path at LastProjectFilePath. Any failure is swallowed.
void RememberLastProject(const std::string& pointerFile) {
    try {
        WriteTextFile(LastProjectFilePath(), pointerFile);
    } catch (...) {
        // Only a convenience for the next start.
    }
}

}  // namespace

// A project read completely from disk before anything of the open one changes, so a project
// that cannot be opened leaves the current one as it was.
struct TfrmMain::TPreparedProject {
    // The normalized path of the .twp pointer file; it becomes FProjectFileName on open.
    std::string pointerFile;
    // The title read from the pointer file; it may be empty, and then the project keeps its own
    // title.
    std::string pointerTitle;
    std::unique_ptr<TDocProject> project;
    // Starts as a copy of the window's current settings and is overlaid from the settings file
    // when one exists.
    TProjectSettings settings;
    // Tells OpenProjectFile whether to use settings or reset to defaults.
    bool hasSettingsFile = false;
};

// Reads the pointer file, checks the project folder and loads the project and its settings into a
// new object, touching no window state. It throws TError when the folder is missing; errors from
// reading and loading propagate. It returns nullptr only when the user declines to turn a
// non-empty folder into a project.
std::unique_ptr<TfrmMain::TPreparedProject> TfrmMain::PrepareProject(const std::string& path) {
    auto prepared = std::make_unique<TPreparedProject>();
    prepared->pointerFile = NormalizePath(path);
    TProjectFileInfo info = ReadProjectFile(prepared->pointerFile);
    prepared->pointerTitle = info.title;
    // The root gets a trailing delimiter so the paths built from it, and the error text, name the
    // folder itself.
    std::string root = IncludeTrailingDelimiter(info.root);
    if (!DirectoryExists(root))
        throw TError(Translate("The project folder does not exist: ") + root);
    // A missing or empty folder, or one that already holds a project file, is opened without a
    // question.
    if (!FileExists(ProjectJsonPath(root)) && !IsFolderEmptyOrMissing(root)) {
        // Never plant a project skeleton in a folder full of other things without asking.
        bool makeProject = FServices.prompts->AskYesNo(
            Tr("Open Project..."), Tr("The folder holds no Tomewise project:") +
                                       QStringLiteral("\n\n") + Q(root) + QStringLiteral("\n\n") +
                                       Tr("Make it a project folder?"));
        if (!makeProject) return nullptr;
    }
    prepared->project = std::make_unique<TDocProject>();
    LoadProjectFromFolder(root, *prepared->project);
    prepared->settings = *FSettings;  // members missing from the file keep their values
    std::string settingsFile = TProjectSettings::DefaultSettingsPathForProject(root);
    // A project without a settings file reaches OpenProjectFile with hasSettingsFile false, and
    // then gets defaults instead of the copied settings.
    prepared->hasSettingsFile = FileExists(settingsFile);
    if (prepared->hasSettingsFile) prepared->settings.LoadFromFile(settingsFile);
    return prepared;
}

// Drops every piece of per-project editing state: unsaved topic HTML, pending files, dirty marks,
// the current topic and header owner, the baseline HTML and any awaited editor reply. It also
// stops the recovery timer. Unsaved edits are lost, so the callers btnNewProjectClick and
// btnOpenProjectClick ask ConfirmSaveChanges first.
void TfrmMain::ReplaceProjectState() {
    FUnsavedTopicHtml.clear();
    FPendingTextFiles.clear();
    FDirtyHtml.clear();
    FProjectDirty = false;
    FCurrentTopicID.clear();
    FHeaderOwner.reset();
    FLoadedTopicBaselineHtml.clear();
    FWaitingHtmlResponse = false;
    FRecoveryTimer->stop();
    // The old project's topic leaves the page before the tree is rebuilt, and late edits of
    // its topics have nowhere to go.
    BlankEditor();
    FAnswers.ForgetAllTopics();
}

// Returns true when the pending command may go on: at once for a clean project; after a successful
// save on Yes; after dropping the edits on No. It returns false on Cancel, when the save fails, or
// when Save As is cancelled.
bool TfrmMain::ConfirmSaveChanges() {
    if (!FProjectDirty) return true;
    TAnswer answer = FServices.prompts->AskYesNoCancel(
        QStringLiteral("Tomewise"), Tr("Project has been modified. Do you want to save changes?"));
    if (answer == TAnswer::Cancel) return false;
    if (answer == TAnswer::Yes) {
        // The pending command goes on only when everything was saved.
        try {
            return btnSaveClick();
        } catch (const std::exception& e) {
            FServices.prompts->ShowError(QString::fromUtf8(e.what()));
            return false;
        }
    }
    // On No, the buffered edits and the recovery copy are dropped, but the current topic stays
    // loaded.
    FUnsavedTopicHtml.clear();
    FPendingTextFiles.clear();
    FDirtyHtml.clear();
    FProjectDirty = false;
    DiscardRecoveryCopy();
    UpdateWindowTitle();
    return true;
}

// Wipes the per-user workspace folder, ignoring a failed delete such as a folder that does not
// exist, and recreates it. It then resets the window state and points an empty project at the
// workspace. Nothing is written to the project yet, and the workspace's recovery data is
// discarded.
void TfrmMain::StartWelcomeProject() {
    std::string workspace = WorkspaceFolder();
    try {
        DeleteTree(workspace);
    } catch (...) {
    }
    EnsureDir(workspace);
    ReplaceProjectState();
    FProject->Clear();
    FProject->SetRootPath(workspace);
    FProject->SetTitle("Untitled Documentation");
    FProject->SetStyleProfile("default");
    FRecovery->Discard(workspace);
}

// The defaults always apply in memory. If they cannot be written to the project's settings file,
// the error is ignored.
void TfrmMain::ResetSettingsToDefaults() {
    FSettings->SetDefaults();
    try {
        FSettings->SaveToFile(
            TProjectSettings::DefaultSettingsPathForProject(FProject->RootPath()));
    } catch (...) {
    }
}

// Sets up the welcome project without asking about unsaved changes and without touching the tree
// or the editor. The empty FProjectFileName makes the first save go through btnSaveAsClick.
void TfrmMain::CreateWelcomeProject() {
    StartWelcomeProject();
    EnsureProjectFolders(FProject->RootPath());
    InstallRuntimeFiles(FProject->RootPath());
    ResetSettingsToDefaults();
    ApplySettingsToToolbar();
    FProject->AddTopic(Translate("Welcome"), "");
    FProjectFileName.clear();
    emit projectOpened(Q(FProject->RootPath()));
}

void TfrmMain::btnNewProjectClick() {
    if (RefuseWhilePublishing()) return;
    if (!ConfirmSaveChanges()) return;
    StartWelcomeProject();
    ApplyBaseHref();
    EnsureProjectFolders(FProject->RootPath());
    InstallRuntimeFiles(FProject->RootPath());
    ResetSettingsToDefaults();
    ApplySettingsToToolbar();
    // Editor defaults are applied here only once FEditorReady is set.
    if (FEditorReady) ApplyEditorDefaults();
    FProject->AddTopic(Translate("Welcome"), "");
    FProjectFileName.clear();
    RebuildTopicTree();
    SelectFirstNode();
    UpdateWindowTitle();
    emit projectOpened(Q(FProject->RootPath()));
    // The new project's settings dialog; its result is applied the same way as later changes
    // (settings file, toolbar, editor, every header background).
    if (ShowProjectSettingsDialog) {
        // The dialog edits a copy. On cancel FSettings keeps the defaults just written.
        TProjectSettings edited = *FSettings;
        if (ShowProjectSettingsDialog(edited)) {
            *FSettings = edited;
            ApplyConfirmedSettings(TSettingsApplyMode::NewProject);
        }
    }
    UpdateWindowTitle();
    ShowStatus(Tr("New project created (not saved)"));
}

void TfrmMain::btnOpenProjectClick() {
    if (RefuseWhilePublishing()) return;
    // The file first: edits are discarded only when a project really replaces this one.
    QString chosen = FServices.prompts->ChooseOpenFile(
        Tr("Open Project..."), Tr("Project (*.twp)") + QStringLiteral(" (*.twp)"));
    if (chosen.isEmpty()) return;
    // PrepareProject serves only as a check here; OpenProjectFile reads the project again.
    if (!PrepareProject(chosen.toStdString())) return;  // errors reach the message box
    if (!ConfirmSaveChanges()) return;
    OpenProjectFile(chosen.toStdString());
}

// Returns false only when the user declines to make the folder a project. Because PrepareProject
// runs before ReplaceProjectState, a load error propagates with the current project untouched.
bool TfrmMain::OpenProjectFile(const std::string& pointerFile) {
    std::unique_ptr<TPreparedProject> prepared = PrepareProject(pointerFile);
    if (!prepared) return false;

    ReplaceProjectState();
    FProject = std::move(prepared->project);
    FProjectFileName = prepared->pointerFile;
    const std::string root = FProject->RootPath();
    EnsureProjectFolders(root);
    InstallRuntimeFiles(root);
    ApplyBaseHref();
    // A non-empty title in the pointer file overrides the project's own title.
    if (!prepared->pointerTitle.empty()) FProject->SetTitle(prepared->pointerTitle);
    // A project with no root topics gets a title from the pointer file's name without its
    // extension, if it has none. It also gets a "Welcome" topic with default HTML, and the folder
    // is saved at once.
    if (FProject->RootTopicIDs().empty()) {
        if (FProject->Title().empty()) {
            std::string name = ExtractFileName(FProjectFileName);
            FProject->SetTitle(name.substr(0, name.size() - ExtractFileExt(name).size()));
        }
        TTopic& welcome = FProject->AddTopic(Translate("Welcome"), "");
        WriteTextFile(FProject->TopicHtmlPath(welcome.ID()), DefaultTopicHtml());
        SaveProjectToFolder(*FProject);
    }
    if (prepared->hasSettingsFile) {
        *FSettings = prepared->settings;
    } else {
        // Without a settings file the new root gets default settings, written to its folder.
        ResetSettingsToDefaults();
    }
    ApplySettingsToToolbar();
    if (FEditorReady) ApplyEditorDefaults();
    RebuildTopicTree();
    SelectFirstNode();
    // The project is remembered only after opening succeeded.
    RememberLastProject(FProjectFileName);
    UpdateWindowTitle();
    emit projectOpened(Q(root));
    return true;
}

void TfrmMain::LoadProjectSettings() {
    // RootOrThrow supplies the current root. A missing settings file means defaults, which
    // ResetSettingsToDefaults also writes out.
    std::string file = TProjectSettings::DefaultSettingsPathForProject(RootOrThrow());
    if (FileExists(file))
        FSettings->LoadFromFile(file);
    else
        ResetSettingsToDefaults();
    ApplySettingsToToolbar();
    if (FEditorReady) ApplyEditorDefaults();
}

// Moves the buffered topic HTML into FPendingTextFiles under each topic's file path, skipping
// topics that no longer exist. If a write throws, the unwritten files stay pending and FDirtyHtml
// is not cleared.
void TfrmMain::WritePendingFiles() {
    for (const auto& [id, html] : FUnsavedTopicHtml)
        if (FProject->HasTopic(id)) FPendingTextFiles[FProject->TopicHtmlPath(id)] = html;
    FUnsavedTopicHtml.clear();
    // Each file leaves the list once it is written: a failure keeps the rest for the next try.
    while (!FPendingTextFiles.empty()) {
        auto it = FPendingTextFiles.begin();
        WriteTextFile(it->first, it->second);
        FPendingTextFiles.erase(it);
    }
    FDirtyHtml.clear();
}

// Writes topics and the project folder like a save, but leaves the pointer file, the dirty flag
// and the recovery copy alone.
void TfrmMain::SaveBeforePublish() {
    WaitForEditorHeader(400);
    StashCurrentTopicHtml();
    WritePendingFiles();
    SaveProjectToFolder(*FProject);
}

// Returns true only when everything was written; ConfirmSaveChanges relies on this. The current
// topic is stashed before the file-name check, so Save As also sees it. An empty or
// whitespace-only name hands over to btnSaveAsClick. An exception leaves FProjectDirty set.
bool TfrmMain::btnSaveClick() {
    if (RefuseWhilePublishing()) return false;
    RootOrThrow();
    WaitForEditorHeader(400);
    StashCurrentTopicHtml();
    if (Trim(FProjectFileName).empty()) return btnSaveAsClick();
    WritePendingFiles();
    SaveProjectToFolder(*FProject);
    SaveProjectFile(FProjectFileName, *FProject);
    FProjectDirty = false;
    DiscardRecoveryCopy();
    UpdateWindowTitle();
    ShowStatus(Tr("Saved"));
    return true;
}

// Saves under a new pointer file and, when that implies another project folder, copies the folder
// there first. If writing fails, the root is switched back and the error is rethrown.
bool TfrmMain::btnSaveAsClick() {
    if (RefuseWhilePublishing()) return false;
    const std::string oldRoot = RootOrThrow();
    WaitForEditorHeader(400);
    QString proposed = FProjectFileName.empty() ? QStringLiteral("Untitled.twp")
                                                : Q(ExtractFileName(FProjectFileName));
    QString chosen = FServices.prompts->ChooseSaveFile(
        Tr("Save Project As..."), Tr("Help Project (*.twp)") + QStringLiteral(" (*.twp)"),
        proposed);
    if (chosen.isEmpty()) return false;
    std::string file = NormalizePath(chosen.toStdString());
    // A relative name would land wherever the program happens to run: refused, not resolved.
    if (!IsValidProjectFileName(file) || !chosen.trimmed().startsWith(QLatin1Char('/'))) {
        FServices.prompts->ShowError(Tr("Invalid project filename: ") + Q(file));
        return false;
    }
    std::string newRoot = ProjectFolderForPointer(file);
    StashCurrentTopicHtml();
    // Paths are compared expanded and without trailing delimiters: "/a/proj/" and "/a/proj" count
    // as the same folder, so nothing is copied.
    bool moves = ExcludeTrailingDelimiter(ExpandFileName(newRoot)) !=
                 ExcludeTrailingDelimiter(ExpandFileName(oldRoot));
    if (moves) {
        std::string problem = SaveAsProblem(oldRoot, newRoot);
        if (!problem.empty()) {
            FServices.prompts->ShowError(Q(problem));
            return false;
        }
        if (!IsFolderEmptyOrMissing(newRoot) &&
            !FServices.prompts->AskYesNo(
                Tr("Save Project As..."),
                Tr("The folder is not empty; files of the project will replace files of the "
                   "same name in it:") +
                    QStringLiteral("\n\n") + Q(newRoot) + QStringLiteral("\n\n") + Tr("Continue?")))
            return false;
        // The copy is made before the root changes, so files not rewritten below still reach the
        // new folder.
        CopyProjectFolder(oldRoot, newRoot);
        FProject->SetRootPath(newRoot);  // topic paths follow the root
    }
    try {
        if (moves) {
            EnsureProjectFolders(newRoot);
            InstallRuntimeFiles(newRoot);
            ApplyBaseHref();
        }
        WritePendingFiles();
        SaveProjectToFolder(*FProject);
        SaveProjectFile(file, *FProject);
    } catch (...) {
        // The project stays where it was; its edits are still in memory.
        if (moves) {
            FProject->SetRootPath(oldRoot);
            ApplyBaseHref();
        }
        throw;
    }
    FProjectFileName = file;
    FProjectDirty = false;
    // Both the old root's recovery data and the current recovery copy are discarded, since the
    // project now lives under the new root.
    FRecovery->Discard(oldRoot);
    DiscardRecoveryCopy();
    RememberLastProject(file);
    UpdateWindowTitle();
    ShowStatus(Tr("Saved As"));
    return true;
}

// Does nothing without a project root or when the root has no "build" folder.
void TfrmMain::OpenOutputFolder1Click() {
    if (FProject->RootPath().empty()) return;
    std::string build = JoinPath(FProject->RootPath(), "build");
    if (DirectoryExists(build)) FServices.desktop->OpenUrl(QUrl::fromLocalFile(Q(build)));
}

}  // namespace tw
