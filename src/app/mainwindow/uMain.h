#pragma once
// The main window: the topic tree on the left, the formatting toolbar and the editor page on
// the right, the status bar and the menu. The window owns the project, its settings, the
// editor bridge and the unsaved edits; each family of commands lives in its own file:
//   uMain.cpp             window life, title, status, closing, busy guard, help commands
//   uMainLayout.cpp       widgets, menus, tool buttons and the toolbar's two-row wrapping
//   uTopicEditing.cpp     the current topic in the editor page, its header, the unsaved edits
//   uTreeCommands.cpp     building the topic tree and changing its structure
//   uProjectCommands.cpp  new, open, save, save as, the save question, the last project
//   uRecoveryCopy.cpp     the recovery copy of unsaved edits
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/mainwindow/uAppServices.h"
#include "app/mainwindow/uEditorAnswers.h"
#include "app/mainwindow/uTreeDrop.h"
#include "editor/uEditorBridge.h"
#include "model/uDocModel.h"
#include "model/uRecovery.h"
#include "settings/uProjectSettings.h"

class QAction;
class QComboBox;
class QEventLoop;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeWidgetItem;
class QWidget;
class QFrame;
// formatting toolbar, inserts, settings, properties
class QCheckBox;
class QPlainTextEdit;
// reuse, publish, language
class QDialog;
class QProgressBar;

namespace tw {

class TTopicTreeWidget;
class TEditorWebView;
// formatting toolbar, inserts, settings, properties
class TColorBox;
// reuse, publish, language
class TReusableContentDialog;
class TPublishRunner;
struct TPublishOutcome;
struct TLinkIssue;
enum class TPublishFormat;

class TfrmMain : public QMainWindow {
    Q_OBJECT
  public:
    struct TServices {
        TPrompts* prompts = nullptr;  // not owned
        TDesktop* desktop = nullptr;  // not owned
        // The editor's browser control. Empty: the window makes a Qt WebEngine view. Tests
        // pass a scripted fake (not owned), shown as an empty panel.
        TEditorBrowser* browser = nullptr;
        TClock clock = SteadyMilliseconds;
        // Recovery copies (tests point it at a temporary folder).
        std::string recoveryFolder = TRecoveryStore::DefaultBaseFolder();
        // How long the recovery copy lags behind the typing.
        int recoveryDelayMs = 3000;
    };
    using TDropMode = tw::TDropMode;

    // `arguments`: the command line without the program name.
    TfrmMain(TServices services, const QStringList& arguments);
    ~TfrmMain() override;

    // ----- window (uMain.cpp)
    void ShowStatus(const QString& text);
    QString StatusText() const;
    void MarkProjectModified();
    void UpdateWindowTitle();
    void ArrangeToolbar();
    bool IsBusy() const { return FBusy > 0; }
    // Runs a command: refused while another one runs; an error is shown in a message box and
    // the window stays usable. False when refused or failed.
    bool RunCommand(const std::function<void()>& command);
    void Exit1Click();
    void UserManual1Click();
    void ContactUs1Click();
    void VisitWebsite1Click();
    void About1Click();
    // The web page of the manual, beside the program.
    static QString UserManualPath();

    // ----- topic editing (uTopicEditing.cpp)
    void WaitForEditorHtml(int timeoutMs);
    // True when the page answered in time.
    bool WaitForEditorHeader(int timeoutMs);
    std::string GetCurrentTopicHtml();
    void LoadTopicIntoEditor(const std::string& topicId);
    void StashCurrentTopicHtml();
    void LoadHeader(const std::string& topicId);
    void SaveHeader(const std::string& topicId);
    void PushHeaderToEditor();
    void ApplyBaseHref();
    void ApplyEditorCss();
    std::string BuildEditorCss();
    void ApplyEditorDefaults();
    std::string DefaultTopicHtml() const;
    std::string DefaultHeaderHtml(const std::string& title) const;
    void RefreshAutoHeader();
    void FocusEditorLater();
    void BridgeReady();
    void BridgeHtmlChanged(const std::string& html);
    void BridgeHeaderChanged(const std::string& headerHtml, const std::string& headerBg);
    void tvTocChange();
    // The page's renderer ended: the editor is not ready until the reloaded page says so.
    void EditorCrashed();

    // ----- topic tree (uTreeCommands.cpp)
    void RebuildTopicTree();
    std::string SelectedTopicID() const;
    void SelectTopicNode(const std::string& topicId);
    void NewTopic(bool atRoot);
    void btnDeleteTopicClick();
    void Up1Click();
    void Down1Click();
    void ChangeParent1Click();
    void Rename1Click();
    // The end of renaming: the node's topic (by the id the node carries) gets the title.
    void tvTocEdited(QTreeWidgetItem* node, const QString& text);
    // A drop of one topic onto another in a zone; false when refused.
    bool DropTopic(const std::string& draggedId, const std::string& targetId, TDropMode mode);

    // ----- project commands (uProjectCommands.cpp)
    bool ConfirmSaveChanges();
    void CreateWelcomeProject();
    // False when the project could not be opened (the current one stays as it was).
    bool OpenProjectFile(const std::string& pointerFile);
    void LoadProjectSettings();
    void WritePendingFiles();
    void SaveBeforePublish();
    void btnNewProjectClick();
    void btnOpenProjectClick();
    // True only when everything was written.
    bool btnSaveClick();
    bool btnSaveAsClick();
    void OpenOutputFolder1Click();

    // ----- HTML import at the caret (uImportCommand.cpp)
    void btnImportHTMLClick();

    // ----- recovery copy (uRecoveryCopy.cpp)
    void ScheduleRecoveryCopy();
    void WriteRecoveryCopyNow();
    void DiscardRecoveryCopy();
    // Offers the recovery copy of the project just opened, if there is one.
    void OfferRecoveryCopy();

    // ----- state, read by tests and by the command families of later features
    TDocProject& Project() { return *FProject; }
    TProjectSettings& Settings() { return *FSettings; }
    TEditorBridge& Bridge() { return *FBridge; }
    const std::string& CurrentTopicID() const { return FCurrentTopicID; }
    const std::string& DirtyHtml() const { return FDirtyHtml; }
    const std::map<std::string, std::string>& UnsavedTopicHtml() const { return FUnsavedTopicHtml; }
    const std::string& HeaderHtml() const { return FHeaderHtml; }
    const std::string& ProjectFileName() const { return FProjectFileName; }
    bool ProjectDirty() const { return FProjectDirty; }
    bool EditorReady() const { return FEditorReady; }
    // The page has taken the current topic (its load was acknowledged).
    bool EditorShowsCurrentTopic() const {
        return FEditorReady && !FAnswers.LoadPending() && FTopicInPage == FCurrentTopicID;
    }
    TTopicTreeWidget* TopicTree() const { return tvToc; }
    QAction* Action(const QString& objectName) const;
    QWidget* EditorWidget() const { return FEditorWidget; }
    QWidget* ToolbarRow(int row) const;

    // Hooks for features that plug into the window later: the project settings dialog (true
    // when confirmed), publishing, the reusable content dialog, the language menu.
    std::function<bool(TProjectSettings&)> ShowProjectSettingsDialog;
    std::function<void(const QString& format)> PublishHook;
    std::function<void()> ReusableContentHook;

    // ----- formatting toolbar, inserts, settings, properties
    // Formatting toolbar and Edit menu (uFormattingToolbar.cpp).
    void InitToolbar();
    void FillFontSizeList();
    void BridgeCursorStyle(const TEditorCursorStyle& style);
    void BridgeAreaChanged(const std::string& area);
    const std::string& EditorArea() const { return FEditorArea; }
    void SendStyleCommand(const char* cmd);  // bold, italic, underline, ul, ol
    void AlignButtonClick(TTextAlign align);
    void cmbHeadingChange();
    void cmbTextFontChange();
    void ApplyFontSizeFromBox();
    void ApplyLineSpacingFromBox();
    void cbTextColorChange(TColor color);
    void EditCommand(const char* cmd);
    // Inserts (uInsertCommands.cpp).
    void btnLinkClick();
    void btnTopicLinkClick();
    void btnImageClick();
    void btnReplaceImageClick();
    void btnInsertTableClick();
    void btnTableDropdownMenuClick();
    // The table menu's items by their tag (1..4); any other tag does nothing.
    void TableDropdownMenuItemClick(int tag);
    // Asks for a topic (the picker dialog by default; tests answer in its place): its id, or
    // nothing when cancelled.
    std::function<std::optional<std::string>(const TDocProject&)> PickTopic;
    // Project settings (uProjectSettingsCommands.cpp): shows the dialog through
    // ShowProjectSettingsDialog and applies a confirmed result.
    void btnProjectSettingsClick();
    // A new project takes its first settings without becoming modified; later changes mark
    // the project modified.
    enum class TSettingsApplyMode { ChangedProject, NewProject };
    void ApplyConfirmedSettings(TSettingsApplyMode mode);
    // Topic properties and the style profile (uTopicProperties.cpp).
    void LoadTopicProperties(const std::string& topicId);
    void SaveTopicProperties(const std::string& topicId);
    void btnApplyPropsClick();
    void FillStyleList();
    void cbStyleChange();
    void ShowPropertiesPanel();
    // ----- reuse, publish, language (uReuseCommands.cpp, uPublishCommands.cpp,
    // uLinkCheckCommands.cpp, uLanguageMenu.cpp)
    // Wires the reusable content, publish, link check and language commands into the menus
    // and tool buttons (called once while the window is built).
    void InstallReusePublishLanguage();
    void btnVariablesConditionsSnippetsClick();
    // Called with the reusable content dialog before it is shown (tests script it).
    std::function<void(TReusableContentDialog&)> ReusableDialogOpened;
    void btnExportWebClick();
    void btnExportChmClick();
    void btnExportPdfClick();
    // A publish job is running or its outcome is being reported.
    bool IsPublishing() const;
    void CancelPublish();
    // True (with a status message) when a publish runs: what would change the project files
    // under it waits until it ended.
    bool RefuseWhilePublishing();
    // The time limit outside programs get while publishing from the window (0: from the size).
    int PublishChildTimeoutMs = 0;
    void CheckLinks1Click();
    // Called with the link check dialog before it is shown (tests script it).
    std::function<void(QDialog&)> LinkCheckDialogOpened;
    void BuildLanguageMenu();
    void LanguageMenuItemClick(int languageIndex);
    void ApplyTranslations();
    // The editor page's own captions (its find bar) in the current language.
    void SendPageTexts();
    // ----- spell checking in the editor (uSpellCheckCommands.cpp)
    // Chooses the editor's dictionary again (after a language or settings change).
    void ApplySpellCheckLanguage();
    // The dictionary the editor checks with ("en-US"), empty while checking is off.
    const std::string& SpellCheckLanguage() const { return FSpellCheckLanguage; }

  signals:
    // A topic is on screen in the editor (after "setHtml" went out).
    void topicLoaded(const QString& topicId);
    void projectOpened(const QString& rootPath);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class TBusyScope;
    // ----- layout (uMainLayout.cpp)
    void BuildLayout();
    void BuildMenus();
    void BuildLeftButtons(QWidget* bar);
    void BuildToolbar();
    QToolButton* MakeToolButton(const char* objectName, const char* iconName, const char* hint,
                                const std::function<void()>& onClick);
    void UpdateCommandStates();

    // ----- helpers
    struct TPreparedProject;
    // Reads a project completely (nothing of the open one changes); nothing when the user
    // declined to make a foreign folder a project. Raises with the reason it cannot be opened.
    std::unique_ptr<TPreparedProject> PrepareProject(const std::string& pointerFile);
    void ReplaceProjectState();
    void StartWelcomeProject();
    void ResetSettingsToDefaults();
    // Shows the project's settings in the toolbar; the settings' title becomes the project's.
    void ApplySettingsToToolbar();
    void WaitUntil(const std::function<bool()>& done, int timeoutMs);
    void WakeWait();
    void WMFocusEditor();
    std::string ProfileStyleSheetPath() const;
    void RestoreEditorPage();
    // Empties the page (the project was replaced or its topic removed).
    void BlankEditor();
    void SelectFirstNode();
    void TreeSelectionChanged();
    // Runs a handler of a page event: errors are shown, the busy guard does not apply (the
    // event may arrive inside a command's wait).
    void Guarded(const std::function<void()>& handler);
    void AddTopicNode(QTreeWidgetItem* parent, const std::string& topicId);
    void MoveSelected(int delta);
    std::string RootOrThrow() const;

    TServices FServices;
    TEditorAnswerRouter FAnswers;
    std::unique_ptr<TRecoveryStore> FRecovery;

    // State (names as the rest of the program knows them).
    TDropMode FDropMode = TDropMode::dmChild;
    std::string FProjectFileName;
    bool FProjectDirty = false;
    std::map<std::string, std::string> FUnsavedTopicHtml;
    std::map<std::string, std::string> FPendingTextFiles;
    std::unique_ptr<TDocProject> FProject;
    std::unique_ptr<TProjectSettings> FSettings;
    std::string FCurrentTopicID;
    std::string FDirtyHtml;
    bool FWaitingHtmlResponse = false;
    bool FWaitingHeaderResponse = false;
    bool FEditorReady = false;
    bool FPendingFocusEditor = false;
    bool FUpdatingUi = false;
    std::string FHeaderHtml;
    std::string FHeaderBg;
    // The topic whose header FHeaderHtml holds ("" for the project default); none after the
    // project was replaced, so a late header never lands in another project's files.
    std::optional<std::string> FHeaderOwner;
    std::string FLoadedTopicBaselineHtml;
    std::string FTopicInPage;      // the topic whose HTML the page holds (or is about to)
    int FIgnoreHeaderChanges = 0;  // header pushes whose echo is still to come
    int FLastAppliedFontSize = 0;
    uint64_t FIgnoreFontSizeSyncUntil = 0;
    std::string FLastAppliedLineHeight;
    uint64_t FIgnoreLineHeightSyncUntil = 0;
    std::string FLastAppliedTextColor;
    uint64_t FIgnoreTextColorSyncUntil = 0;
    uint64_t FIgnoreStyleSyncUntil = 0;
    std::string FLastAppliedFontName;
    uint64_t FIgnoreFontNameSyncUntil = 0;
    int FBusy = 0;
    QEventLoop* FActiveWait = nullptr;
    bool FCloseAfterBusy = false;

    // Widgets (owned by Qt's parent chain).
    QSplitter* FSplitter = nullptr;
    QWidget* pnlLeft = nullptr;
    QWidget* pnlLeftTop = nullptr;
    TTopicTreeWidget* tvToc = nullptr;
    QWidget* pnlToolbar = nullptr;
    QWidget* pnlToolbar2 = nullptr;
    std::vector<std::vector<QWidget*>> FToolbarGroups;
    QWidget* FEditorWidget = nullptr;
    TEditorWebView* FEdge = nullptr;  // the real browser control, when the window made it
    QLabel* lbHomepageURL = nullptr;
    QLabel* FStatusLabel = nullptr;
    std::map<QString, QAction*> FActions;
    QToolButton* btnSave = nullptr;
    QTimer* FRecoveryTimer = nullptr;

    // formatting toolbar, inserts, settings, properties
    QWidget* BuildPropertiesPanel(QWidget* parent);
    void AddWritingMenuItems();
    void PropertiesCheckChanged();
    std::string FEditorArea;
    QToolButton* btnBold = nullptr;
    QToolButton* btnItalic = nullptr;
    QToolButton* btnUnderline = nullptr;
    QToolButton* btnUL = nullptr;
    QToolButton* btnOL = nullptr;
    QToolButton* btnAlignLeft = nullptr;
    QToolButton* btnAlignCenter = nullptr;
    QToolButton* btnAlignRight = nullptr;
    QToolButton* btnLink = nullptr;
    QToolButton* btnTopicLink = nullptr;
    QToolButton* btnImage = nullptr;
    QToolButton* btnReplaceImage = nullptr;
    QToolButton* btnInsertTable = nullptr;
    QToolButton* btnTableDropdownMenu = nullptr;
    QToolButton* btnImportHTML = nullptr;
    QComboBox* cmbLineSpacing = nullptr;
    TColorBox* cbTextColor = nullptr;
    QComboBox* cmbHeading = nullptr;
    QComboBox* cmbTextFont = nullptr;
    QComboBox* cmbFontSize = nullptr;
    QMenu* TableDropdownMenu = nullptr;
    QSplitter* FEditorSplitter = nullptr;
    QWidget* tsProperties = nullptr;
    QPlainTextEdit* memKeywords = nullptr;
    QPlainTextEdit* memIndex = nullptr;
    QCheckBox* chkExcludeWeb = nullptr;
    QCheckBox* chkExcludeChm = nullptr;
    QCheckBox* chkExcludePdf = nullptr;
    QComboBox* cbStyle = nullptr;
    std::string FPropsTopicID;  // the topic the properties panel shows
    // ----- reuse, publish, language
    void StartPublish(TPublishFormat format);
    void PublishEnded(const TPublishOutcome& outcome);
    void UpdatePublishProgress();
    void InstallLinkCheck();
    // Checks the stored topic files on a worker thread; the window repaints meanwhile.
    std::vector<TLinkIssue> RunLinkCheck();
    // Publishing with broken links asks first when the author turned that on; false: stop.
    bool LinksAllowPublishing();
    std::unique_ptr<TPublishRunner> FPublisher;
    bool FCloseAfterPublish = false;
    QWidget* FPublishPanel = nullptr;
    QProgressBar* FPublishBar = nullptr;
    QLabel* FPublishPhase = nullptr;
    QTimer* FPublishTimer = nullptr;
    // ----- spell checking
    std::string FSpellCheckLanguage;

    // Must go before the browser control it drives (declared last: destroyed first).
    std::unique_ptr<TEditorBridge> FBridge;
};

// Counts a running command for its lifetime, so a second one is refused.
class TBusyScope {
  public:
    explicit TBusyScope(TfrmMain& window) : FWindow(window) { ++FWindow.FBusy; }
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

  private:
    TfrmMain& FWindow;
};

}  // namespace tw
