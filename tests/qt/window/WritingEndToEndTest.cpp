// Writing with the real editor page in Qt WebEngine: bold through the toolbar, an image and a
// topic link through the insert commands, a heading the toolbar follows; then the saved topic
// and the published WebHelp page, loaded in the browser engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>

#include "WindowHarness.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uTopicTree.h"
#include "model/uFileUtils.h"
#include "publish/uExportWebHelp.h"

namespace {

namespace fs = std::filesystem;
using namespace twtest;

TEST(WritingEndToEnd, BoldImageTopicLinkAndHeadingReachTheSavedTopicAndWebHelp) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto window = OpenWithRealPage(f, pointer, f.Services());
    std::string topic = IdOfTitle(*window, "Choosing a Site");
    std::string linked = IdOfTitle(*window, "Seasonal Calendar");
    ASSERT_FALSE(topic.empty());
    for (QTreeWidgetItemIterator it(window->TopicTree()); *it; ++it)
        if (tw::TTopicTreeWidget::IdOf(*it) == topic) window->TopicTree()->setCurrentItem(*it);
    ASSERT_TRUE(WaitFor([&] { return window->EditorShowsCurrentTopic() && !window->IsBusy(); }));
    WaitFor([] { return false; }, 300);

    // A word typed, selected, and made bold with the toolbar button.
    QWidget* keys = EditorKeyTarget(*window);
    QTest::keyClick(keys, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClicks(keys, QStringLiteral("Boldword"));
    QTest::keyClick(keys, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    WaitFor([] { return false; }, 200);
    window->findChild<QToolButton*>(QStringLiteral("btnBold"))->click();
    ASSERT_TRUE(WaitFor(
        [&] { return window->DirtyHtml().find("<b>Boldword</b>") != std::string::npos; }, 10000))
        << window->DirtyHtml();

    // An image from a file whose name needs encoding, and a link to another topic.
    keys = EditorKeyTarget(*window);
    QTest::keyClick(keys, Qt::Key_End, Qt::ControlModifier);
    // Keys and commands reach the page by different ways: the caret must have moved (the
    // selection collapsed) before a command may act on it, or the image replaces the word.
    ASSERT_TRUE(WaitFor(
        [&] {
            auto* view = static_cast<QWebEngineView*>(window->EditorWidget());
            return RunScript(*view->page(),
                             QStringLiteral("String(window.getSelection().isCollapsed)"))
                       .toString() == QStringLiteral("true");
        },
        5000));
    std::string photo = f.temp / "pictures/my photo #1.png";
    fs::create_directories(f.temp / "pictures");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(QString::fromStdString(photo), "PNG"));
    f.prompts.openFiles = {QString::fromStdString(photo)};
    ASSERT_TRUE(window->RunCommand([&] { window->btnImageClick(); }));
    ASSERT_TRUE(WaitFor(
        [&] { return window->DirtyHtml().find("my%20photo%20%231.png") != std::string::npos; },
        10000))
        << window->DirtyHtml();
    window->PickTopic = [&](const tw::TDocProject&) { return std::optional(linked); };
    ASSERT_TRUE(window->RunCommand([&] { window->btnTopicLinkClick(); }));
    ASSERT_TRUE(WaitFor(
        [&] { return window->DirtyHtml().find("doc:" + linked) != std::string::npos; }, 10000));

    // A heading chosen in the box; the box follows the caret between it and the paragraphs.
    keys = EditorKeyTarget(*window);
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClicks(keys, QStringLiteral("A new section"));
    // The heading command goes by script and can overtake the typed keys: it must wait until the
    // new paragraph is there, or it turns the paragraph before it into the heading.
    ASSERT_TRUE(WaitFor(
        [&] { return window->DirtyHtml().find("<p>A new section</p>") != std::string::npos; },
        10000))
        << window->DirtyHtml();
    auto* heading = window->findChild<QComboBox*>(QStringLiteral("cmbHeading"));
    heading->setCurrentIndex(2);
    emit heading->activated(2);
    ASSERT_TRUE(WaitFor(
        [&] { return window->DirtyHtml().find(">A new section</h2>") != std::string::npos; },
        10000))
        << window->DirtyHtml();
    keys = EditorKeyTarget(*window);
    QTest::keyClick(keys, Qt::Key_Up);
    QTest::keyClick(keys, Qt::Key_Up);
    EXPECT_TRUE(WaitFor([&] { return heading->currentIndex() != 2; }, 5000))
        << "the caret left the heading";
    QTest::keyClick(keys, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return heading->currentIndex() == 2; }, 10000))
        << "the caret is back in the heading";

    ASSERT_TRUE(window->btnSaveClick());
    std::string saved = tw::ReadTextFile(window->Project().TopicHtmlPath(topic));
    EXPECT_NE(saved.find("<b>Boldword"), std::string::npos) << saved;
    EXPECT_NE(saved.find("assets/images/my%20photo%20%231.png"), std::string::npos);
    EXPECT_NE(saved.find("doc:" + linked), std::string::npos);
    EXPECT_TRUE(tw::FileExists(window->Project().RootPath() + "/assets/images/my photo #1.png"));

    // Published: the picture loads in the browser engine and the link opens the other topic.
    std::string out = f.temp / "webhelp";
    tw::ExportWebHelp(window->Project(), out);
    std::string pageFile = out + "/topics/" + tw::WebHelpLinkTarget(window->Project(), topic);
    ASSERT_TRUE(tw::FileExists(pageFile)) << pageFile;
    QWebEnginePage page;
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page.load(QUrl::fromLocalFile(QString::fromStdString(pageFile)));
    ASSERT_TRUE(WaitFor([&] { return loaded; }, 20000));
    QVariant width = RunScript(
        page, QStringLiteral("(function(){var i=[].slice.call(document.images).filter(function(i){"
                             "return /my%20photo/.test(i.getAttribute('src'));})[0];"
                             "return i && i.complete ? i.naturalWidth : -1;})()"));
    EXPECT_EQ(width.toInt(), 40) << "the published picture loads";
    QVariant href = RunScript(
        page,
        QStringLiteral(
            "(function(){var a=[].slice.call(document.querySelectorAll('a')).filter(function(a){"
            "return a.textContent.indexOf('Seasonal Calendar')>=0;})[0];return a?a.href:'';})()"));
    QUrl target(href.toString());
    ASSERT_TRUE(target.isLocalFile()) << href.toString().toStdString();
    std::string targetFile = target.toLocalFile().toStdString();
    EXPECT_EQ(targetFile, out + "/topics/" + tw::WebHelpLinkTarget(window->Project(), linked));
    EXPECT_TRUE(tw::FileExists(targetFile)) << targetFile;
}

}  // namespace
