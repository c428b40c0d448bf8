// The formatting toolbar against a scripted editor page: the commands its controls send, and
// the caret reports it follows, with the window's clock in the test's hand (started just below
// the point where a 32-bit millisecond counter wraps, so every time window crosses it).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "WindowHarness.h"
#include "app/mainwindow/uColorBox.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uTopicTree.h"

namespace {

using namespace twtest;
using nlohmann::json;

struct TToolbarFixture {
    TWindowFixture f;
    // 2^32 - 100 is 4294967196, so the clock starts 100 ms below the point where a 32-bit
    // millisecond counter wraps.
    uint64_t now = (uint64_t{1} << 32) - 100;
    std::unique_ptr<tw::TfrmMain> window;

    TToolbarFixture() {
        // The clock is set before Open so the window reads it from its first moment. It captures
        // this, so the fixture has to stay where it was built; a copy would keep reading the
        // original's now.
        f.clock = [this] { return now; };
        window = f.Open({QString::fromStdString(f.CopySample())});
        now += 5000;  // the windows opened by loading the first topic are over
        // The constructor forgets everything sent while opening, so each test sees only the
        // commands its own actions caused.
        f.page.received.clear();
    }
    template <class T>
    T* Find(const char* name) {
        // A widget that isn't found is recorded as a failure naming it, and null is still returned
        // to the caller.
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QToolButton* Button(const char* name) { return Find<QToolButton>(name); }
    QComboBox* Box(const char* name) { return Find<QComboBox>(name); }
    // The args of the "exec" commands with this cmd, in order.
    std::vector<std::string> Args(const char* cmd) {
        std::vector<std::string> args;
        // A message without "arg" adds an empty string, so the vector has one entry per command
        // sent, with or without an argument.
        for (const json& m : f.page.Sent(cmd)) args.push_back(m.value("arg", ""));
        return args;
    }
    void Choose(QComboBox* box, int index) {
        // setCurrentIndex alone does not emit activated, the signal a user's choice raises, so
        // Choose emits it by hand.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    void TypeAndEnter(QComboBox* box, const QString& text) {
        // The text goes into the box's line edit and a real Return key press follows, so the box's
        // own Enter handling decides what is sent.
        box->lineEdit()->setText(text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }
};

// Each style button sends its command exactly once. The centre alignment button sends align with
// "center" and unchecks left. Every button in toolbar rows 0 and 1 has a picture and is enabled.
TEST(FormattingToolbar, ButtonsSendTheirCommandsAndEveryButtonHasAPicture) {
    TToolbarFixture t;
    const std::pair<const char*, const char*> buttons[] = {{"btnBold", "bold"},
                                                           {"btnItalic", "italic"},
                                                           {"btnUnderline", "underline"},
                                                           {"btnUL", "ul"},
                                                           {"btnOL", "ol"}};
    for (const auto& [name, cmd] : buttons) {
        t.Button(name)->click();
        // Exactly 1 holds because the constructor emptied the log and the five commands all
        // differ.
        EXPECT_EQ(t.f.page.Sent(cmd).size(), 1u) << name;
    }
    t.Button("btnAlignCenter")->click();
    EXPECT_EQ(t.Args("align"), std::vector<std::string>{"center"});
    EXPECT_TRUE(t.Button("btnAlignCenter")->isChecked());
    EXPECT_FALSE(t.Button("btnAlignLeft")->isChecked());

    for (QWidget* row : {t.window->ToolbarRow(0), t.window->ToolbarRow(1)})
        for (QToolButton* b : row->findChildren<QToolButton*>()) {
            EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
            // A non-null icon can still fail to render, so the test also asks it for a 20x20
            // pixmap.
            EXPECT_FALSE(b->icon().pixmap(20, 20).isNull()) << b->objectName().toStdString();
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        }
}

// After a click, reports are ignored for 350 ms. At 349 ms the report changes nothing; at 349 + 1
// = 350 ms it applies.
TEST(FormattingToolbar, ABoldClickIsKeptAgainstAnOlderReportFor350Ms) {
    TToolbarFixture t;
    QToolButton* bold = t.Button("btnBold");
    bold->click();
    ASSERT_TRUE(bold->isChecked());
    t.now += 349;
    // This report says italic, yet italic stays off, so the whole style report waits, not only the
    // bold flag.
    t.f.page.CaretAt({{"bold", false}, {"italic", true}});
    EXPECT_TRUE(bold->isChecked()) << "the report still says not bold, but the click is newer";
    EXPECT_FALSE(t.Button("btnItalic")->isChecked()) << "styles wait together";
    t.now += 1;
    // The list type comes once as upper-case "OL" and later as lower-case "ul", and both reach
    // their buttons.
    t.f.page.CaretAt({{"bold", false}, {"italic", true}, {"listType", "OL"}});
    EXPECT_FALSE(bold->isChecked());
    EXPECT_TRUE(t.Button("btnItalic")->isChecked());
    EXPECT_TRUE(t.Button("btnOL")->isChecked());
    EXPECT_FALSE(t.Button("btnUL")->isChecked());
    // A report holding only listType "ul" checks UL and unchecks OL, so the two list buttons
    // exclude each other.
    t.f.page.CaretAt({{"listType", "ul"}});
    EXPECT_TRUE(t.Button("btnUL")->isChecked());
    EXPECT_FALSE(t.Button("btnOL")->isChecked());
    // Reports move the buttons without clicking them: the single bold command is still the one
    // from the click.
    EXPECT_TRUE(t.f.page.Sent("bold").size() == 1) << "reports never send commands back";
}

// After a chosen size, reports of another size are ignored until one reports the chosen size. That
// report ends the wait at once: only 10 ms later, a report of 18 applies.
TEST(FormattingToolbar, ASizeIsKeptUntilThePageConfirmsIt) {
    TToolbarFixture t;
    QComboBox* size = t.Box("cmbFontSize");
    t.Choose(size, size->findText("24"));
    EXPECT_EQ(t.Args("fontSizePx"), std::vector<std::string>{"24"});
    t.now += 100;
    // The same stale report twice, 100 ms after the choice, still leaves 24 shown.
    t.f.page.CaretAt({{"fontSizePx", 16}});
    t.f.page.CaretAt({{"fontSizePx", 16}});
    EXPECT_EQ(size->currentText(), "24");
    t.f.page.CaretAt({{"fontSizePx", 24}});
    EXPECT_EQ(size->currentText(), "24");
    t.now += 10;
    t.f.page.CaretAt({{"fontSizePx", 18}});
    EXPECT_EQ(size->currentText(), "18") << "the confirmation ended the window";
    t.f.page.CaretAt({{"fontSizePx", 13}});
    EXPECT_EQ(size->currentText(), "13") << "a size not in the list is shown as text";
    // Only the user's choice was sent; none of the four reports caused a command.
    EXPECT_EQ(t.f.page.Sent("fontSizePx").size(), 1u);
}

// Typed sizes are kept between 8 and 200: 300 sends 200 and 5 sends 8. Text that isn't a number
// sends nothing, and neither does 0, which is refused rather than raised to 8.
TEST(FormattingToolbar, TypedSizesAreClampedAndEnterSendsOnce) {
    TToolbarFixture t;
    QComboBox* size = t.Box("cmbFontSize");
    const std::pair<const char*, const char*> cases[] = {
        {"300", "200"}, {"5", "8"}, {"abc", nullptr}, {"0", nullptr}, {"22", "22"}};
    for (const auto& [typed, sent] : cases) {
        // The log is emptied per case, so each case's expected vector holds at most one argument.
        t.f.page.received.clear();
        t.TypeAndEnter(size, QString::fromLatin1(typed));
        std::vector<std::string> expected;
        if (sent) expected.push_back(sent);
        EXPECT_EQ(t.Args("fontSizePx"), expected) << typed;
    }
    // The box still holds its 19 preset entries after five Enters.
    EXPECT_EQ(size->count(), 19) << "Enter never adds an entry";

    QComboBox* spacing = t.Box("cmbLineSpacing");
    t.f.page.received.clear();
    // Of the three line spacings, "1,75" is read with a decimal comma and sent as "1.75", "0.5" is
    // raised to "1", and "wide" sends nothing, giving two commands in all.
    t.TypeAndEnter(spacing, "1,75");
    t.TypeAndEnter(spacing, "0.5");
    t.TypeAndEnter(spacing, "wide");
    EXPECT_EQ(t.Args("lineHeight"), (std::vector<std::string>{"1.75", "1"}));
}

// Heading entry 2 sends the h2 command before the size taken from the project's FontSizeH2, and
// the size box shows that size. Caret reports then pick the entry whose index is the heading
// level, with 0 for a plain paragraph.
TEST(FormattingToolbar, AHeadingSendsItsTagThenItsSizeAndFollowsTheCaret) {
    TToolbarFixture t;
    QComboBox* heading = t.Box("cmbHeading");
    ASSERT_EQ(heading->count(), 4);
    t.Choose(heading, 2);
    std::vector<std::string> order;
    // Only "exec" messages are kept, in the order sent, to check that the tag comes before the
    // size.
    for (const json& m : t.f.page.received)
        if (m.value("type", "") == "exec") order.push_back(m.value("cmd", ""));
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "h2");
    EXPECT_EQ(order[1], "fontSizePx");
    std::string h2 = std::to_string(t.window->Settings().FontSizeH2);
    EXPECT_EQ(t.Args("fontSizePx"), std::vector<std::string>{h2});
    EXPECT_EQ(t.Box("cmbFontSize")->currentText().toStdString(), h2);

    // 1000 ms is past both the 350 ms and the 700 ms waits seen in the other tests.
    t.now += 1000;
    t.f.page.CaretAt({{"blockTag", "p"}});
    EXPECT_EQ(heading->currentIndex(), 0);
    // An upper-case "H3" still selects entry 3.
    t.f.page.CaretAt({{"blockTag", "H3"}});
    EXPECT_EQ(heading->currentIndex(), 3);
}

TEST(FormattingToolbar, CaretReportsOfLineHeightAlignmentAndColour) {
    TToolbarFixture t;
    QComboBox* spacing = t.Box("cmbLineSpacing");
    // Line height is reported in pixels and shown as a ratio of the font size: 24px at 16px is
    // 1.5, and 16px at 16px is 1.
    t.f.page.CaretAt({{"lineHeight", "24px"}, {"fontSizePx", 16}});
    EXPECT_EQ(spacing->currentText(), "1.5");
    t.f.page.CaretAt({{"lineHeight", "16px"}, {"fontSizePx", 16}});
    EXPECT_EQ(spacing->currentText(), "1");

    t.f.page.CaretAt({{"align", "right"}});
    EXPECT_TRUE(t.Button("btnAlignRight")->isChecked());
    t.f.page.CaretAt({{"align", "justify"}});
    EXPECT_TRUE(t.Button("btnAlignRight")->isChecked()) << "justify leaves the group";
    // An empty alignment report checks the left button.
    t.f.page.CaretAt({{"align", ""}});
    EXPECT_TRUE(t.Button("btnAlignLeft")->isChecked());

    auto* color = t.Find<tw::TColorBox>("cbTextColor");
    t.f.page.CaretAt({{"textColor", "#FF0000"}});
    EXPECT_EQ(color->Color(), tw::RgbColor(255, 0, 0));
    // Of the reports shown here, the rgb() form changes nothing and red stays. "transparent" shows
    // white, and a hex value missing from the list is added as an entry.
    t.f.page.CaretAt({{"textColor", "rgb(0, 0, 255)"}});
    EXPECT_EQ(color->Color(), tw::RgbColor(255, 0, 0));
    t.f.page.CaretAt({{"textColor", "transparent"}});
    EXPECT_EQ(color->Color(), tw::RgbColor(255, 255, 255));
    t.f.page.CaretAt({{"textColor", "#123456"}});
    EXPECT_EQ(color->currentText(), "#123456") << "an unlisted colour gets an entry";
}

// Text in a font this machine lacks shows that font's name, not the first family in the list;
// one stand-in entry at a time, and nothing is sent to the page for it.
TEST(FormattingToolbar, AFontNotInstalledHereIsNamedInTheBox) {
    TToolbarFixture t;
    QComboBox* font = t.Box("cmbTextFont");
    // The count is taken before any report, so at most one entry can be added for an unknown font.
    const int installed = font->count();
    t.f.page.CaretAt({{"fontName", "No Such Font A"}});
    EXPECT_EQ(font->currentText(), "No Such Font A");
    // The second report comes 1000 ms later, so nothing the first one did is still held.
    t.now += 1000;
    t.f.page.CaretAt({{"fontName", "No Such Font B"}});
    EXPECT_EQ(font->currentText(), "No Such Font B");
    EXPECT_LE(font->count(), installed + 1);
    // A's entry has gone, so at most one such name entry exists at a time.
    EXPECT_EQ(font->findText("No Such Font A"), -1);
    EXPECT_TRUE(t.Args("fontName").empty());
}

// A chosen font or colour outlasts contrary reports for 700 ms: 699 ms changes nothing, and 699 +
// 1 = 700 ms applies. Choosing a font also sets the size box to "14".
TEST(FormattingToolbar, FontAndColourChoicesAreKeptFor700Ms) {
    TToolbarFixture t;
    QComboBox* font = t.Box("cmbTextFont");
    ASSERT_GE(font->count(), 2) << "the machine has at least two fonts";
    // Entry 1 is chosen so that the later reports naming entry 0 really disagree with it.
    int chosen = 1;
    t.Choose(font, chosen);
    QString name = font->itemText(chosen);
    EXPECT_EQ(t.Args("fontName"), std::vector<std::string>{name.toStdString()});
    EXPECT_EQ(t.Box("cmbFontSize")->currentText(), "14") << "the size list starts again";
    t.now += 699;
    t.f.page.CaretAt({{"fontName", font->itemText(0).toStdString()}});
    EXPECT_EQ(font->currentText(), name);
    t.now += 1;
    // The same name in capitals still selects entry 0.
    t.f.page.CaretAt({{"fontName", font->itemText(0).toUpper().toStdString()}});
    EXPECT_EQ(font->currentIndex(), 0) << "letter case ignored";

    auto* color = t.Find<tw::TColorBox>("cbTextColor");
    int red = color->findText("Red");
    ASSERT_GE(red, 0);
    color->setCurrentIndex(red);
    emit color->activated(red);
    EXPECT_EQ(t.Args("foreColor"), std::vector<std::string>{"#FF0000"});
    // Colour uses the same wait: 500 ms keeps red, and 500 + 200 = 700 ms lets black in.
    t.now += 500;
    t.f.page.CaretAt({{"textColor", "#000000"}});
    EXPECT_EQ(color->Color(), tw::RgbColor(255, 0, 0));
    t.now += 200;
    t.f.page.CaretAt({{"textColor", "#000000"}});
    EXPECT_EQ(color->Color(), tw::RgbColor(0, 0, 0));

    // "Custom..." asks for a colour; cancelling keeps the one shown.
    std::optional<QColor> answer = QColor(10, 20, 30);
    // The hook replaces the colour dialog. The lambda reads answer by reference, so resetting
    // answer later makes the next pick a cancel.
    color->PickCustom = [&](const QColor&) { return answer; };
    // The last entry of the colour box is the one that asks for a custom colour.
    int custom = color->count() - 1;
    emit color->activated(custom);
    // 10, 20, 30 are 0x0A, 0x14, 0x1E in hex, so "#0A141E" is sent.
    EXPECT_EQ(t.Args("foreColor").back(), "#0A141E");
    answer.reset();
    emit color->activated(color->count() - 1);
    EXPECT_EQ(color->Color(), tw::RgbColor(10, 20, 30));
    // The cancelled pick sent nothing, so only the red choice and the custom colour were sent.
    EXPECT_EQ(t.Args("foreColor").size(), 2u);
}

TEST(FormattingToolbar, EditMenuSendsEachCommandOnce) {
    TToolbarFixture t;
    const std::pair<const char*, const char*> items[] = {
        {"actUndo", "undo"},          {"actRedo", "redo"},   {"actCut", "cut"},
        {"actCopy", "copy"},          {"actPaste", "paste"}, {"actDelete", "delete"},
        {"actSelectAll", "selectAll"}};
    for (const auto& [action, cmd] : items) {
        // Each action is looked up by its object name and triggered directly.
        t.window->Action(action)->trigger();
        EXPECT_EQ(t.f.page.Sent(cmd).size(), 1u) << action;
    }
}

// The dialog hook returns true without touching anything, so the values set on the window's
// settings just before are what get applied. The toolbar shows them, and every size sent to the
// editor carries origin "program".
TEST(FormattingToolbar, ProjectSettingsShowInTheToolbar) {
    TToolbarFixture t;
    tw::TProjectSettings& s = t.window->Settings();
    s.DefaultTextColor = tw::RgbColor(0, 128, 0);
    s.FontSizeBody = 13;
    s.DefaultLineSpacing = 1.2;
    s.ProjTitle = "Renamed";
    // The hook takes the place of the real dialog, so no window opens during the test.
    t.window->ShowProjectSettingsDialog = [](tw::TProjectSettings&) { return true; };
    t.window->Action("actProjectSettings")->trigger();
    EXPECT_EQ(t.Find<tw::TColorBox>("cbTextColor")->Color(), tw::RgbColor(0, 128, 0));
    EXPECT_EQ(t.Box("cmbFontSize")->currentText(), "13");
    EXPECT_EQ(t.Box("cmbLineSpacing")->currentText(), "1.2");
    EXPECT_EQ(t.window->Project().Title(), "Renamed");
    EXPECT_TRUE(t.f.page.Sent("fontSizePx").size() >= 1) << "the editor gets the defaults";
    // Each fontSizePx sent while filling the toolbar must say it came from the program, not from
    // the author.
    for (const json& m : t.f.page.Sent("fontSizePx"))
        EXPECT_EQ(m.value("origin", ""), "program") << "filling is not the author's change";
}

}  // namespace

namespace {

// Edit shortcuts pressed outside the page send their command once. A focused line edit keeps
// Ctrl+A and Ctrl+Z for itself.
TEST(FormattingToolbar, EditKeysOutsideThePageActOnceAndLineEditsKeepTheirOwn) {
    TToolbarFixture t;
    // Showing and activating the window gives it real focus, which the key presses below depend
    // on.
    t.window->show();
    t.window->activateWindow();
    QApplication::setActiveWindow(t.window.get());
    t.window->TopicTree()->setFocus();
    // The condition is never true, so this waits the full 50 ms while the event loop settles
    // focus.
    WaitFor([] { return false; }, 50);
    QTest::keyClick(t.window->TopicTree(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(t.f.page.Sent("undo").size(), 1u);
    QLineEdit* size = t.Box("cmbFontSize")->lineEdit();
    size->setFocus();
    WaitFor([] { return false; }, 50);
    QTest::keyClick(size, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(size, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(t.f.page.Sent("selectAll").empty()) << "the box selects its own text";
    // Ctrl+Z in the size box changed nothing on the page; undo is still the single one sent from
    // the tree.
    EXPECT_EQ(t.f.page.Sent("undo").size(), 1u);
}

}  // namespace
