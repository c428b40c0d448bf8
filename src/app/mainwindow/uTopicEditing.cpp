// The current topic in the editor page: loading a topic and its header, asking the page for
// the edited HTML, keeping edits of topics left behind until Save, and preparing the page
// (base address, style sheet, formatting defaults).
#include <QStatusBar>
#include <QTimer>

#include "app/editorview/uEditorWebView.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uTopicHtml.h"
#include "app/mainwindow/uTopicTree.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uJson.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"
#include "publish/uHtmlUtils.h"
#include "publish/uPublishCommon.h"

namespace tw {

namespace {

// Used only when neither the profile's style sheet nor default.css exists.
const char kFallbackCss[] = "body{font-family:Segoe UI,Arial;line-height:1.5;margin:0;}";

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not scanned again. For example, replacing a quote with &quot; does not loop.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------- waiting for the page

void TfrmMain::WaitForEditorHtml(int timeoutMs) {
    // With no ready page or no current topic there is nothing to ask for. The call returns at once
    // and FDirtyHtml keeps what it had.
    if (!FEditorReady || !FBridge || FCurrentTopicID.empty()) return;
    FWaitingHtmlResponse = true;
    // The router is told before the request goes out, so it can match the page's reply to this
    // request.
    FAnswers.HtmlRequested();
    FBridge->RequestHtml();
    // Waits until BridgeHtmlChanged clears the flag and wakes the wait, or until the timeout. On
    // timeout the flag stays set.
    WaitUntil([this] { return !FWaitingHtmlResponse; }, timeoutMs);
}

bool TfrmMain::WaitForEditorHeader(int timeoutMs) {
    if (!FEditorReady || !FBridge) return false;
    FWaitingHeaderResponse = true;
    FBridge->RequestHeader();
    WaitUntil([this] { return !FWaitingHeaderResponse; }, timeoutMs);
    // True only when BridgeHeaderChanged answered in time. tvTocChange uses this to know whether
    // the header has already been saved.
    return !FWaitingHeaderResponse;
}

// ---------------------------------------------------------------------- page events

void TfrmMain::BridgeHtmlChanged(const std::string& html) {
    using TRoute = TEditorAnswerRouter::TRoute;
    // The router decides from two facts: whether the page sent this body as a reply, and whether a
    // user change caused it. For an edit of an earlier topic it also names that topic.
    TEditorAnswerRouter::TDecision decision =
        FAnswers.OnBodyHtml(FBridge->LastHtmlWasResponse(), FBridge->LastHtmlChangeWasUser());
    switch (decision.route) {
        case TRoute::CurrentAnswer:
            // The reply fills FDirtyHtml, which GetCurrentTopicHtml and StashCurrentTopicHtml read
            // right after their wait.
            if (!FCurrentTopicID.empty()) FDirtyHtml = html;
            FWaitingHtmlResponse = false;
            WakeWait();
            break;
        case TRoute::CurrentEdit:
            // The user's change counts also while an answer is awaited: it is never lost.
            if (FCurrentTopicID.empty()) break;
            FDirtyHtml = html;
            MarkProjectModified();
            break;
        case TRoute::EditOfTopic:
            // Typed just before the page took the next topic: it belongs to the one before.
            if (!FProject->HasTopic(decision.topicId)) break;
            FUnsavedTopicHtml[decision.topicId] = html;
            MarkProjectModified();
            break;
        case TRoute::StaleAnswer:
        case TRoute::LoadAck:
        case TRoute::Ignore:
            break;
    }
}

void TfrmMain::BridgeHeaderChanged(const std::string& headerHtml, const std::string& headerBg) {
    // The counter goes up once for each PushHeaderToEditor, and each echo uses up one count.
    // EditorCrashed resets it to zero.
    if (FIgnoreHeaderChanges > 0) {
        // The page repeating a header the window pushed: nothing new to save.
        --FIgnoreHeaderChanges;
        return;
    }
    FWaitingHeaderResponse = false;
    WakeWait();
    if (!FHeaderOwner) return;  // the project was replaced since this header was shown
    FHeaderHtml = headerHtml;
    // A blank colour from the page keeps the previous one.
    if (!Trim(headerBg).empty()) FHeaderBg = headerBg;
    // Saved at once; SaveHeader itself checks that FHeaderOwner is still this topic.
    SaveHeader(*FHeaderOwner);
}

// Runs every time the page loads, including after EditorCrashed has navigated it again.
void TfrmMain::BridgeReady() {
    FEditorReady = true;
    // The baseline is cleared so that GetCurrentTopicHtml cannot return a body the previous page
    // held.
    FLoadedTopicBaselineHtml.clear();
    ApplyBaseHref();
    ApplyEditorCss();
    // Without a project folder there are no header files, and LoadHeader would throw through
    // RootOrThrow.
    if (!FProject->RootPath().empty()) {
        LoadHeader(FCurrentTopicID);
        PushHeaderToEditor();
    }
    ApplyEditorDefaults();
    SendPageTexts();
    // If EditorCrashed kept the topic's edits in FUnsavedTopicHtml, LoadTopicIntoEditor shows them
    // instead of the file.
    if (!FCurrentTopicID.empty()) LoadTopicIntoEditor(FCurrentTopicID);
    FocusEditorLater();
}

void TfrmMain::EditorCrashed() {
    // Keep what the page last reported, then load the page afresh; "ready" brings the topic back.
    if (!FCurrentTopicID.empty() && !FDirtyHtml.empty()) {
        FUnsavedTopicHtml[FCurrentTopicID] = FDirtyHtml;
        FDirtyHtml.clear();
    }
    FEditorReady = false;
    FWaitingHtmlResponse = FWaitingHeaderResponse = false;
    FIgnoreHeaderChanges = 0;
    // The router and FTopicInPage are reset together, since the new page holds no topic yet.
    FAnswers = TEditorAnswerRouter();
    FTopicInPage.clear();
    // Releases any WaitUntil still waiting on the dead page; both wait flags were cleared just
    // above, so such a wait ends at once.
    WakeWait();
    ShowStatus(Tr("The editor stopped unexpectedly and is being restarted; no edits were lost."));
    RestoreEditorPage();
}

void TfrmMain::RestoreEditorPage() {
    // Deferred through the event loop with zero delay, so navigation starts only after the crash
    // handler has returned.
    QTimer::singleShot(0, this, [this] {
        FBridge->NavigateToEditor(JoinPath(ShippedDataDir(), "AppFiles/editor/editor.html"));
    });
}

// ---------------------------------------------------------------------- the current topic

std::string TfrmMain::GetCurrentTopicHtml() {
    // Tries the sources from freshest to oldest: the page's reply, edits kept from an earlier
    // visit, the HTML last loaded into the page, then the file. A missing file gives an empty
    // string.
    if (FCurrentTopicID.empty()) return {};
    WaitForEditorHtml(600);
    if (!FDirtyHtml.empty()) return FDirtyHtml;
    if (auto it = FUnsavedTopicHtml.find(FCurrentTopicID); it != FUnsavedTopicHtml.end())
        return it->second;
    if (!FLoadedTopicBaselineHtml.empty()) return FLoadedTopicBaselineHtml;
    std::string path = FProject->TopicHtmlPath(FCurrentTopicID);
    return FileExists(path) ? ReadTextFile(path) : std::string();
}

void TfrmMain::StashCurrentTopicHtml() {
    // After the reply, FDirtyHtml moves into FUnsavedTopicHtml and is cleared, so it cannot be
    // credited to the next topic.
    WaitForEditorHtml(600);
    if (!FCurrentTopicID.empty() && !FDirtyHtml.empty()) {
        FUnsavedTopicHtml[FCurrentTopicID] = FDirtyHtml;
        FDirtyHtml.clear();
    }
}

void TfrmMain::tvTocChange() {
    std::string newId = SelectedTopicID();
    // Selecting the same topic again reloads it only when the editor is ready and the page shows
    // something else. When the editor is not ready, BridgeReady loads the topic later.
    if (newId == FCurrentTopicID && (newId.empty() || FTopicInPage == newId || !FEditorReady))
        return;  // the same topic selected again (a rebuilt tree): nothing to reload
    // The outgoing topic's edits are stashed before FCurrentTopicID changes; afterwards they would
    // be filed under the new topic.
    StashCurrentTopicHtml();
    // An answer has saved the header already (and reported a failure); without one, the
    // header as last known is saved here.
    bool headerAnswered = WaitForEditorHeader(400);
    if (!FCurrentTopicID.empty() && !headerAnswered) {
        try {
            SaveHeader(FCurrentTopicID);
        } catch (const std::exception& e) {
            // The switch goes on; the author must know the header was not written.
            FServices.prompts->ShowError(QString::fromUtf8(e.what()));
        }
    }
    // LoadTopicProperties itself saves edited keywords of the previous topic, so it runs here,
    // before the new header is read.
    FCurrentTopicID = newId;
    LoadTopicProperties(newId);
    if (newId.empty()) return;
    // The header is read even without a ready page, so FHeaderOwner follows the new topic and a
    // later SaveHeader cannot write the old header under it.
    LoadHeader(newId);
    if (FEditorReady) {
        PushHeaderToEditor();
        LoadTopicIntoEditor(newId);
    }
}

void TfrmMain::LoadTopicIntoEditor(const std::string& topicId) {
    const TTopic& topic = FProject->GetTopic(topicId);
    std::string path = FProject->TopicHtmlPath(topicId);
    std::string html;
    auto unsaved = FUnsavedTopicHtml.find(topicId);
    if (FileExists(path)) {
        // Unsaved edits take precedence over the file, so a topic revisited before Save shows its
        // edits.
        html = unsaved != FUnsavedTopicHtml.end() ? unsaved->second : ReadTextFile(path);
    } else {
        // A topic shown for the first time gets its file and its header files now.
        html = unsaved != FUnsavedTopicHtml.end() ? unsaved->second : DefaultTopicHtml();
        FHeaderHtml = DefaultHeaderHtml(topic.Title());
        FHeaderBg = ColorToHex(FSettings->DefaultHeaderBgColor);
        FHeaderOwner = topicId;
        // SaveHeader accepts this write because FHeaderOwner was set to this topic just above.
        SaveHeader(topicId);
        WriteTextFile(path, html);
    }
    // The style sheet and the header reach the page before the body does.
    ApplyEditorCss();
    PushHeaderToEditor();
    // Kept as the fallback for GetCurrentTopicHtml when the page has not answered.
    FLoadedTopicBaselineHtml = html;
    // The router learns which topic is leaving the page, so a late edit of it can be routed as
    // EditOfTopic.
    FAnswers.TopicSent(FTopicInPage);
    FTopicInPage = topicId;
    FBridge->SetHtml(html);
    // The loaded body is not an edit; clearing FDirtyHtml makes only later changes count.
    FDirtyHtml.clear();
    ApplyEditorDefaults();
    ShowStatus(Tr("Loaded: ") + QString::fromStdString(topic.Title()));
    // Keyboard users walking the tree keep the focus there; Enter moves to the editor.
    if (!tvToc->hasFocus()) FocusEditorLater();
    emit topicLoaded(QString::fromStdString(topicId));
}

// Like LoadTopicIntoEditor, this tells the router which topic left the page, so late edits of it
// still reach that topic.
void TfrmMain::BlankEditor() {
    if (!FEditorReady) return;
    FAnswers.TopicSent(FTopicInPage);
    FTopicInPage.clear();
    FBridge->SetHtml("");
}

// ---------------------------------------------------------------------- headers

void TfrmMain::LoadHeader(const std::string& topicId) {
    std::string root = RootOrThrow();
    // The empty id stands for the project's default header, stored under the key "default".
    std::string key = topicId.empty() ? "default" : topicId;
    std::string htmlFile = HeaderHtmlPath(root, key);
    std::string bgFile = HeaderBackgroundPath(root, key);
    if (FileExists(htmlFile)) {
        FHeaderHtml = ReadTextFile(htmlFile);
    } else {
        std::string title = FProject->Title();
        // The empty id, or a topic that is not found, uses the project title.
        if (const TTopic* topic = FProject->FindTopic(topicId)) title = topic->Title();
        FHeaderHtml = DefaultHeaderHtml(title);
    }
    FHeaderBg = FileExists(bgFile) ? Trim(ReadTextFile(bgFile)) : std::string();
    // A missing or blank background file falls back to this colour.
    if (FHeaderBg.empty()) FHeaderBg = "#fafafa";
    // Recorded so that SaveHeader writes this header back only to the same topic.
    FHeaderOwner = topicId;
}

void TfrmMain::SaveHeader(const std::string& topicId) {
    // Only the topic the header was loaded for: never another topic's or another project's.
    if (!FHeaderOwner || *FHeaderOwner != topicId || FProject->RootPath().empty()) return;
    // The same key rule as LoadHeader, so the files written are the ones read.
    std::string key = topicId.empty() ? "default" : topicId;
    WriteTextFile(HeaderHtmlPath(FProject->RootPath(), key), FHeaderHtml);
    WriteTextFile(HeaderBackgroundPath(FProject->RootPath(), key), FHeaderBg);
}

void TfrmMain::PushHeaderToEditor() {
    if (!FEditorReady || !FBridge) return;
    // One count per push, so BridgeHeaderChanged drops the page's echo of these values.
    ++FIgnoreHeaderChanges;
    // The section is held for both setters and released when the function returns.
    TEditorBridge::TProgrammaticSection section(*FBridge);
    FBridge->SetHeaderHtml(FHeaderHtml);
    FBridge->SetHeaderBgColor(FHeaderBg);
}

void TfrmMain::RefreshAutoHeader() {
    const TTopic* topic = FProject->FindTopic(FCurrentTopicID);
    // Only an effectively empty topic is considered, and only when its header is blank or still
    // shows just a title. A header the author changed stays as it is.
    if (!topic || !IsHtmlEffectivelyEmpty(GetCurrentTopicHtml())) return;
    if (!Trim(FHeaderHtml).empty() &&
        !IsAutoTitleHeader(FHeaderHtml, topic->Title(), FProject->Title()))
        return;
    FHeaderHtml = DefaultHeaderHtml(topic->Title());
    // The colour comes from the settings' default, not from the stored background file.
    FHeaderBg = ColorToHex(FSettings->DefaultHeaderBgColor);
    FHeaderOwner = FCurrentTopicID;
    SaveHeader(FCurrentTopicID);
    PushHeaderToEditor();
}

// ---------------------------------------------------------------------- preparing the page

void TfrmMain::ApplyBaseHref() {
    // The trailing delimiter makes the folder URL end in a separator, so relative paths in the
    // page resolve inside the project folder.
    if (!FEditorReady || !FBridge || FProject->RootPath().empty()) return;
    FBridge->SetBaseHref(
        TEditorBridge::FilePathToFileUrl(IncludeTrailingDelimiter(FProject->RootPath())));
}

std::string TfrmMain::ProfileStyleSheetPath() const {
    std::string styles = JoinPath(FProject->RootPath(), "styles");
    // A profile is a plain name in the styles folder, never a path out of it.
    std::string own = JoinPath(styles, SafeStyleProfileName(FProject->StyleProfile()) + ".css");
    // A missing profile file falls back to default.css; if that is missing too, BuildEditorCss
    // uses kFallbackCss.
    if (FileExists(own)) return own;
    return JoinPath(styles, "default.css");
}

std::string TfrmMain::BuildEditorCss() {
    std::string profile = ProfileStyleSheetPath();
    std::string base = FileExists(profile) ? ReadTextFile(profile) : std::string(kFallbackCss);
    // The settings CSS comes after the profile sheet, so where specificity is equal its rules win
    // in the cascade.
    std::string sheet = base + "\r\n" + BuildSettingsCss(FSettings.get(), TCssFlavour::Standard);
    // The combined sheet is written into the project and the page is pointed at that file.
    // RootOrThrow throws when no project is open.
    std::string path = JoinPath(RootOrThrow(), "internal/editor/editor_effective.css");
    WriteTextFile(path, sheet);
    return path;
}

void TfrmMain::ApplyEditorCss() {
    if (!FBridge || !FEditorReady || FProject->RootPath().empty()) return;
    std::string path = BuildEditorCss();
    TEditorBridge::TProgrammaticSection section(*FBridge);
    FBridge->SetCssFile(path);
}

void TfrmMain::ApplyEditorDefaults() {
    if (!FEditorReady || !FBridge || !FSettings) return;
    // The clock is read once, so all four ignore deadlines fall at the same moment, now + 1200.
    const uint64_t now = FServices.clock();
    const TProjectSettings& s = *FSettings;
    TEditorBridge::TProgrammaticSection section(*FBridge);
    // FHeaderBg is set to the settings' default together with the page, so a later SaveHeader
    // writes this colour.
    FHeaderBg = ColorToHex(s.DefaultHeaderBgColor);
    FBridge->SetHeaderBgColor(FHeaderBg);
    FBridge->SetPageBgColor(ColorToHex(s.DefaultPageBgColor));
    FLastAppliedTextColor = ColorToHex(s.DefaultTextColor);
    // Each value and its deadline are stored before the setter is called, so both are in place by
    // the time the page reacts.
    FIgnoreTextColorSyncUntil = now + 1200;
    FBridge->SetTextColor(FLastAppliedTextColor);
    FBridge->SetTextBackColor("");
    FLastAppliedFontName = s.DefaultFontName;
    FIgnoreFontNameSyncUntil = now + 1200;
    FBridge->SetFontName(FLastAppliedFontName);
    FLastAppliedFontSize = s.FontSizeBody;
    FIgnoreFontSizeSyncUntil = now + 1200;
    FBridge->SetFontSizePx(s.FontSizeBody);
    FLastAppliedLineHeight = FormatJsonNumber(s.DefaultLineSpacing);
    FIgnoreLineHeightSyncUntil = now + 1200;
    FBridge->SetLineSpacing(s.DefaultLineSpacing);
    FBridge->SetTableBorderStyle(s.TableBorderStyle);
    FBridge->SetTableBorderWidth(s.TableBorderWidth);
    FBridge->SetTableBorderColor(ColorToHex(s.TableBorderColor));
}

std::string TfrmMain::DefaultTopicHtml() const {
    std::string font = Trim(FSettings->DefaultFontName);
    if (font.empty()) font = "Segoe UI";
    // Quotes are escaped because the font name sits inside a double-quoted style attribute; a
    // quote in the name becomes &quot; and cannot end the attribute.
    font = ReplaceAll(font, "\"", "&quot;");
    // With size 14 and spacing 1.5 the result reads <p style="font-family:NAME, Arial,
    // sans-serif;font-size:14px;color:…;line-height:1.5;"><br></p>. The <br> gives the empty
    // paragraph a line to place the caret on.
    return "<p style=\"font-family:" + font +
           ", Arial, sans-serif;font-size:" + std::to_string(FSettings->FontSizeBody) +
           "px;color:" + ColorToHex(FSettings->DefaultTextColor) +
           ";line-height:" + FormatJsonNumber(FSettings->DefaultLineSpacing) + ";\"><br></p>";
}

std::string TfrmMain::DefaultHeaderHtml(const std::string& title) const {
    std::string font = Trim(FSettings->DefaultFontName);
    if (font.empty()) font = "Segoe UI";
    font = ReplaceAll(font, "\"", "&quot;");
    // The title is passed through HtmlEncode, so markup typed in a title shows as text.
    return "<div style=\"font-size:" + std::to_string(FSettings->FontSizeBody) +
           "px;font-family:" + font +
           ", Arial, sans-serif;color:" + ColorToHex(FSettings->DefaultTextColor) + ";\"><b>" +
           HtmlEncode(title) + "</b></div>";
}

// ---------------------------------------------------------------------- focus

void TfrmMain::FocusEditorLater() {
    // The flag lets several requests made in one turn of the event loop end in a single focus
    // call: the first queued call clears it and the rest return.
    FPendingFocusEditor = true;
    QMetaObject::invokeMethod(
        this, [this] { WMFocusEditor(); }, Qt::QueuedConnection);
}

void TfrmMain::WMFocusEditor() {
    if (!FPendingFocusEditor) return;
    FPendingFocusEditor = false;
    // Focus goes only to a visible, enabled editor. Exceptions from the bridge are swallowed, so a
    // failed focus never reaches the event loop.
    if (FEditorWidget && FEditorWidget->isVisible() && FEditorWidget->isEnabled()) {
        try {
            FBridge->FocusEditor();
        } catch (...) {
        }
    }
}

std::string TfrmMain::RootOrThrow() const {
    // The message is translated before it is thrown.
    if (FProject->RootPath().empty()) throw TError(Translate("No project is open."));
    return FProject->RootPath();
}

}  // namespace tw
