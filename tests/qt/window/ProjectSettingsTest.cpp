// The project settings dialog (presets, checking, what it leaves in the caller's settings) and
// the window applying confirmed settings: the files written and what the editor is sent.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "WindowHarness.h"
#include "app/mainwindow/uColorBox.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uProjectPaths.h"
#include "app/mainwindow/uProjectSettingsDialog.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"

namespace {

namespace fs = std::filesystem;
using namespace twtest;

// Line edits are found by their accessible name, which here is the field's label text. A missing
// one is recorded as a failure and null is returned.
QLineEdit* Edit(QWidget& dialog, const char* accessibleName) {
    for (QLineEdit* e : dialog.findChildren<QLineEdit*>())
        if (e->accessibleName() == QString::fromLatin1(accessibleName)) return e;
    ADD_FAILURE() << accessibleName;
    return nullptr;
}

// A bad line interval keeps the dialog open with one error naming the field, and Result keeps the
// old title although a new one was typed. After that, valid input is stored, with limits applied
// along the way.
TEST(ProjectSettingsDialog, InvalidValuesKeepItOpenNamingTheFieldAndChangeNothing) {
    TScriptedPrompts prompts;
    tw::TProjectSettings settings;
    settings.ProjTitle = "Before";
    tw::TfrmProjectSettings dialog(nullptr, settings, prompts);
    Edit(dialog, "Title:")->setText("After");
    Edit(dialog, "Default line interval (e.g. 1.5):")->setText("abc");
    dialog.btnOkClick();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_TRUE(prompts.errors[0].contains("Default line interval"))
        << prompts.errors[0].toStdString();
    EXPECT_EQ(dialog.Result().ProjTitle, "Before") << "nothing half-applied";

    // "0,8" is read with a decimal comma and raised to 1.0. Tree text size 40 becomes 36 and
    // border width 15 becomes 12.
    Edit(dialog, "Default line interval (e.g. 1.5):")->setText("0,8");
    Edit(dialog, "Font size:")->setText("13");
    Edit(dialog, "Tree text size:")->setText("40");
    Edit(dialog, "Border width (px):")->setText("15");
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const tw::TProjectSettings& r = dialog.Result();
    EXPECT_EQ(r.ProjTitle, "After");
    EXPECT_DOUBLE_EQ(r.DefaultLineSpacing, 1.0);
    EXPECT_EQ(r.FontSizeBody, 13);
    EXPECT_EQ(r.TocTextSize, 36);
    EXPECT_EQ(r.TableBorderWidth, 12);
    EXPECT_EQ(r.FontSizeH1, settings.FontSizeH1) << "heading sizes are not edited here";
}

TEST(ProjectSettingsDialog, AnUnknownLinkStyleShowsAndStoresSolid) {
    TScriptedPrompts prompts;
    tw::TProjectSettings settings;
    // "wavy" isn't one of the dialog's styles, so both the box and the stored result fall back to
    // solid.
    settings.LinkStyle = "wavy";
    tw::TfrmProjectSettings dialog(nullptr, settings, prompts);
    auto boxes = dialog.findChildren<QComboBox*>();
    bool shown = false;
    for (QComboBox* box : boxes)
        if (box->accessibleName() == "Link style:") shown = box->currentText() == "solid";
    EXPECT_TRUE(shown);
    dialog.btnOkClick();
    EXPECT_EQ(dialog.Result().LinkStyle, "solid");
}

// A project written elsewhere names a font this machine lacks: the dialog shows that name and
// OK keeps it, instead of storing whatever family sorts first here.
TEST(ProjectSettingsDialog, AFontNotInstalledHereIsShownAndKept) {
    // The settings name a font that isn't installed. The box shows that name as given, no entry
    // carries a "[" mark, and OK stores it unchanged.
    TScriptedPrompts prompts;
    tw::TProjectSettings settings;
    settings.DefaultFontName = "No Such Font Family 12";
    tw::TfrmProjectSettings dialog(nullptr, settings, prompts);
    for (QComboBox* box : dialog.findChildren<QComboBox*>()) {
        if (box->accessibleName() != "Font title:") continue;
        EXPECT_EQ(box->currentText(), "No Such Font Family 12");
        for (int i = 0; i < box->count(); ++i)
            EXPECT_FALSE(box->itemText(i).contains('[')) << box->itemText(i).toStdString();
    }
    dialog.btnOkClick();
    EXPECT_EQ(dialog.Result().DefaultFontName, "No Such Font Family 12");
}

// A preset saved from one dialog loads into another. A file holding valid JSON that isn't an
// object is refused with an error, and none of its values reach the fields.
TEST(ProjectSettingsDialog, PresetsRoundTripThroughAFile) {
    TempDir temp;
    TScriptedPrompts prompts;
    tw::TProjectSettings settings;
    tw::TfrmProjectSettings dialog(nullptr, settings, prompts);
    Edit(dialog, "Footer text:")->setText("(c) Garden people");
    std::string preset = temp / "look";  // the extension is added
    prompts.saveFiles = {QString::fromStdString(preset)};
    dialog.SavePresetClick();
    ASSERT_TRUE(tw::FileExists(preset + ".json")) << prompts.errors.size();
    EXPECT_EQ(prompts.infos.back(), "Preset saved.");

    tw::TfrmProjectSettings other(nullptr, tw::TProjectSettings(), prompts);
    WriteBytes(temp / "broken.json", "[1,2]");
    prompts.openFiles = {QString::fromStdString(temp / "broken.json"),
                         QString::fromStdString(preset + ".json")};
    // prompts is shared with the first dialog, so errors are counted from here on.
    size_t errors = prompts.errors.size();
    other.LoadPresetClick();
    ASSERT_EQ(prompts.errors.size(), errors + 1) << "a damaged preset is reported";
    EXPECT_TRUE(prompts.errors.back() == "Preset file is invalid." ||
                prompts.errors.back().startsWith("Failed to load preset: "))
        << prompts.errors.back().toStdString();
    EXPECT_TRUE(Edit(other, "Footer text:")->text().isEmpty()) << "nothing of it is shown";
    // The second queued file is the preset saved above.
    other.LoadPresetClick();
    EXPECT_EQ(prompts.infos.back(), "Preset loaded.");
    EXPECT_EQ(Edit(other, "Footer text:")->text(), "(c) Garden people");
}

// The window fixture for applying settings, with the log emptied after opening.
struct TSettingsWindow {
    TWindowFixture f;
    std::unique_ptr<tw::TfrmMain> window;
    TSettingsWindow() {
        window = f.Open({QString::fromStdString(f.CopySample())});
        f.page.received.clear();
    }
    std::string Root() { return window->Project().RootPath(); }
};

// A header file for any topic is first set to white. Confirming then rewrites every headerbg_ file
// to #123456 and saves the settings. It also sends setHeaderBg and setCssFile and marks the
// project changed.
TEST(ProjectSettingsCommand, ConfirmedSettingsAreSavedAndReachEveryHeaderAndTheEditor) {
    TSettingsWindow t;
    std::string meta = t.Root() + "/meta";
    WriteBytes(meta + "/headerbg_SOMETOPIC.txt", "#FFFFFF");
    t.window->ShowProjectSettingsDialog = [](tw::TProjectSettings& s) {
        s.DefaultHeaderBgColor = tw::RgbColor(0x12, 0x34, 0x56);
        s.ProjTitle = "Garden Guide 2";
        return true;
    };
    ASSERT_TRUE(t.window->RunCommand([&] { t.window->btnProjectSettingsClick(); }));
    tw::TProjectSettings saved;
    ASSERT_TRUE(saved.LoadFromFile(tw::TProjectSettings::DefaultSettingsPathForProject(t.Root())));
    EXPECT_EQ(saved.ProjTitle, "Garden Guide 2");
    int headers = 0;
    for (const auto& entry : fs::directory_iterator(meta)) {
        std::string name = entry.path().filename().string();
        // rfind with position 0 only matches at the start, so this checks that the name begins
        // with "headerbg_".
        if (name.rfind("headerbg_", 0) != 0) continue;
        ++headers;
        EXPECT_EQ(tw::ReadTextFile(entry.path().string()), "#123456") << name;
    }
    EXPECT_GE(headers, 2);
    EXPECT_EQ(t.f.page.Sent("setHeaderBg").back().value("arg", ""), "#123456");
    EXPECT_FALSE(t.f.page.Sent("setCssFile").empty());
    EXPECT_TRUE(t.window->ProjectDirty());

    // Cancelled: nothing changes.
    t.f.page.received.clear();
    // The hook edits the settings but returns false, so neither the title nor the editor may
    // change.
    t.window->ShowProjectSettingsDialog = [](tw::TProjectSettings& s) {
        s.ProjTitle = "Not this";
        return false;
    };
    t.window->RunCommand([&] { t.window->btnProjectSettingsClick(); });
    EXPECT_EQ(t.window->Settings().ProjTitle, "Garden Guide 2");
    EXPECT_TRUE(t.f.page.Sent("setCssFile").empty());
}

// New Project shows the dialog once; what it confirms reaches the same places as a later
// change (settings file, toolbar, editor, every header background), but a project nobody has
// edited yet is not modified.
TEST(ProjectSettingsCommand, NewProjectAppliesTheConfirmedSettingsInFull) {
    // New Project shows the dialog once and opens in the workspace folder. It saves the confirmed
    // settings, gives the title to the project, writes the header colour to every header, and
    // applies body size 13 to the empty topic. The project is not marked changed.
    TSettingsWindow t;
    int shown = 0;
    t.window->ShowProjectSettingsDialog = [&](tw::TProjectSettings& s) {
        ++shown;
        s.DefaultHeaderBgColor = tw::RgbColor(0xAB, 0xCD, 0xEF);
        s.ProjTitle = "Fresh Manual";
        s.FontSizeBody = 13;
        return true;
    };
    ASSERT_TRUE(t.window->RunCommand([&] { t.window->btnNewProjectClick(); }));
    EXPECT_EQ(shown, 1);
    const std::string root = t.Root();
    EXPECT_EQ(root, tw::WorkspaceFolder());
    tw::TProjectSettings saved;
    ASSERT_TRUE(saved.LoadFromFile(tw::TProjectSettings::DefaultSettingsPathForProject(root)));
    EXPECT_EQ(saved.ProjTitle, "Fresh Manual");
    EXPECT_EQ(t.window->Project().Title(), "Fresh Manual");
    int headers = 0;
    // root is joined to "meta" with no slash, so this only names the meta folder if root ends in a
    // separator.
    for (const auto& entry : fs::directory_iterator(root + "meta")) {
        std::string name = entry.path().filename().string();
        if (name.rfind("headerbg_", 0) != 0) continue;
        ++headers;
        EXPECT_EQ(tw::ReadTextFile(entry.path().string()), "#ABCDEF") << name;
    }
    EXPECT_GE(headers, 1);
    EXPECT_EQ(t.f.page.Sent("setHeaderBg").back().value("arg", ""), "#ABCDEF");
    EXPECT_FALSE(t.f.page.Sent("setCssFile").empty()) << "the editor's style sheet follows";
    // The empty Welcome topic takes the new defaults, on disk and in the editor.
    std::string topicFile = t.window->Project().TopicHtmlPath(t.window->CurrentTopicID());
    // The topic file on disk has to contain the new body size.
    EXPECT_NE(tw::ReadTextFile(topicFile).find("font-size:13px"), std::string::npos)
        << tw::ReadTextFile(topicFile);
    EXPECT_FALSE(t.window->ProjectDirty());
    EXPECT_EQ(t.window->StatusText(), "New project created (not saved)");

    // Cancelled: the defaults stay, nothing of the dialog's edits leaks into the project.
    t.window->ShowProjectSettingsDialog = [](tw::TProjectSettings& s) {
        s.ProjTitle = "Not this";
        return false;
    };
    // Cancelling still counts as the command succeeding; the title stays the default and never
    // takes the dialog's edit.
    ASSERT_TRUE(t.window->RunCommand([&] { t.window->btnNewProjectClick(); }));
    EXPECT_NE(t.window->Settings().ProjTitle, "Not this");
    EXPECT_NE(t.window->Project().Title(), "Not this");
}

// The settings file's path is taken by a folder with something inside it. Confirming then shows
// exactly one error saying not everything was saved.
TEST(ProjectSettingsCommand, ASettingsFileThatCannotBeWrittenIsReported) {
    TSettingsWindow t;
    std::string file = tw::TProjectSettings::DefaultSettingsPathForProject(t.Root());
    fs::remove(file);
    fs::create_directories(file + "/blocked");  // a folder where the file should go
    t.window->ShowProjectSettingsDialog = [](tw::TProjectSettings&) { return true; };
    t.window->RunCommand([&] { t.window->btnProjectSettingsClick(); });
    ASSERT_EQ(t.f.prompts.errors.size(), 1u);
    EXPECT_TRUE(t.f.prompts.errors[0].contains("not everything was saved"));
}

}  // namespace

// The PDF manual's contents page: the check box shows the setting and OK stores what it shows.
TEST(ProjectSettingsDialog, TheContentsPageCheckBoxShowsAndStoresTheSetting) {
    // Both values are checked. The box starts showing the stored value, is flipped, and OK stores
    // the flipped value.
    TScriptedPrompts prompts;
    for (bool on : {true, false}) {
        tw::TProjectSettings settings;
        settings.PdfContents = on;
        tw::TfrmProjectSettings dialog(nullptr, settings, prompts);
        QCheckBox* box = nullptr;
        for (QCheckBox* candidate : dialog.findChildren<QCheckBox*>())
            if (candidate->accessibleName() == "Start with a contents page") box = candidate;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), on);
        box->setChecked(!on);
        dialog.btnOkClick();
        EXPECT_EQ(dialog.Result().PdfContents, !on);
    }
}
