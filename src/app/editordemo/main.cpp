// tomewise-editor-demo: the editor page on a project folder in a real window, with a log of the
// messages both ways, a few buttons for the common commands and a line for any other. For manual
// checks and screenshots; the app itself does not use it.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/editorview/uEditorWebView.h"
#include "editor/uEditorBridge.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uJson.h"
#include "model/uStorage.h"
#include "publish/uHtmlUtils.h"
#include "settings/uProjectSettings.h"

namespace {

// Sample topic body: it uses the {var:ProductName} placeholder, a doc: topic link, a tw-note
// paragraph, a table and an image under assets/images, the image that PrepareSampleProject draws.
const char kSampleTopic[] =
    R"HTML(<h1>Getting started with {var:ProductName}</h1>
<p>This guide walks you through your <b>first project</b>: creating topics, formatting them and publishing the result as <i>WebHelp</i>, <i>CHM</i> and <i>PDF</i>. If you are new to help authoring, read <a href="doc:3F2504E04F8911D39A0C0305E82C3301">Key concepts</a> first.</p>
<h2>Create your first topic</h2>
<ol><li>Choose <b>Topic &gt; New Topic</b> and type a title.</li><li>Write the text in the editor; the toolbar above shows the formatting at the caret.</li><li>Press <span style="background-color: rgb(254, 243, 199);">Ctrl+S</span> to save the project.</li></ol>
<p class="tw-note"><b>Tip:</b> text that repeats across topics belongs in reusable content. Write <code>{var:ProductName}</code> once and every page shows the current name when you publish.</p>
<h2>Keyboard shortcuts</h2>
<table style="width: 100%;"><tbody><tr><td><b>Action</b></td><td><b>Shortcut</b></td><td><b>Notes</b></td></tr><tr><td>Bold, italic, underline</td><td>Ctrl+B, Ctrl+I, Ctrl+U</td><td>Toggle on the selection</td></tr><tr><td>Headings</td><td>Ctrl+Alt+1 … 3</td><td>Ctrl+Alt+0 returns to normal text</td></tr><tr><td>Next table cell</td><td>Tab</td><td>Tab in the last cell adds a row</td></tr></tbody></table>
<p><img src="assets/images/editor-window.png" alt="The main window" width="420"></p>
<ul><li>Images are copied into <span style="color: rgb(29, 78, 216);">assets/images</span> and referenced relative to the project.</li><li>Topic links survive renaming: they point at the topic's identifier.</li></ul>)HTML";

// Sample header HTML, shown whenever the topic comes from the built-in sample.
const char kSampleHeader[] =
    R"HTML(<div style="font-size:13px;font-family:DejaVu Sans, Arial, sans-serif;color:#475569;"><b>User Guide</b> · Getting started</div>)HTML";

// A small picture of a main window for the sample topic.
void WriteSampleImage(const QString& path) {
    // An 840×420 picture: a 44 px title bar with three dots, a 220 px sidebar, a toolbar strip
    // with nine squares and a white page holding a heading bar and text lines.
    QImage image(840, 420, QImage::Format_RGB32);
    image.fill(QColor("#F8FAFC"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 0, 840, 44, QColor("#E2E8F0"));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(i == 0 ? "#F87171" : i == 1 ? "#FBBF24" : "#34D399"));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(24 + i * 22, 22), 7, 7);
    }
    p.fillRect(0, 44, 220, 376, QColor("#EEF2F7"));
    p.setPen(QColor("#94A3B8"));
    for (int i = 0; i < 7; ++i)
        p.fillRect(24 + (i % 3 == 0 ? 0 : 18), 70 + i * 36, 150 - (i % 3) * 20, 12,
                   QColor("#CBD5E1"));
    p.fillRect(240, 60, 580, 28, QColor("#E2E8F0"));
    for (int i = 0; i < 9; ++i) p.fillRect(250 + i * 30, 66, 18, 16, QColor("#94A3B8"));
    p.fillRect(240, 100, 580, 300, Qt::white);
    p.fillRect(260, 124, 260, 18, QColor("#1E3A8A"));
    for (int i = 0; i < 8; ++i)
        p.fillRect(260, 162 + i * 24, i % 4 == 3 ? 320 : 520, 10, QColor("#CBD5E1"));
    p.end();
    // The format follows the .png suffix of the path; a failed save is not reported.
    image.save(path);
}

// The sample project: its settings file and the picture the sample topic shows.
void PrepareSampleProject(const std::string& root) {
    // The image is drawn only when absent, and the settings file is written only when missing, so
    // anything already in the folder is kept.
    tw::EnsureProjectFolders(root);
    tw::EnsureDir(tw::JoinPath(root, "assets/images"));
    QString image = QString::fromStdString(tw::JoinPath(root, "assets/images/editor-window.png"));
    if (!QFile::exists(image)) WriteSampleImage(image);
    std::string settingsFile = tw::TProjectSettings::DefaultSettingsPathForProject(root);
    if (tw::FileExists(settingsFile)) return;
    tw::TProjectSettings settings;
    settings.ProjTitle = "User Guide";
    settings.DefaultFontName = "DejaVu Sans";
    settings.FontSizeBody = 15;
    settings.DefaultTextColor = tw::HexToColor("#1F2328", 0);
    settings.LinkColor = tw::HexToColor("#0B63C5", 0);
    settings.DefaultHeaderBgColor = tw::HexToColor("#EEF4FB", 0);
    settings.TableBorderColor = tw::HexToColor("#D0D7DE", 0);
    settings.SaveToFile(settingsFile);
}

// A copy of the author's project to work on, without its published outputs.
void CopyProjectForDemo(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    // Copies each top-level entry except the build folder, recursing into folders and copying
    // symbolic links as links; filesystem errors throw and are reported by main.
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        if (entry.path().filename() == "build") continue;
        fs::copy(entry.path(), fs::path(to) / entry.path().filename(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

// The editor's style sheet as the main window builds it: the profile sheet, then the settings.
std::string WriteEditorCss(const std::string& root, const tw::TProjectSettings& settings) {
    // Uses the project's styles/default.css when it exists, otherwise a minimal body rule; the
    // settings CSS is appended after a CRLF, so settings rules come later and win on equal
    // specificity.
    std::string profile = tw::JoinPath(root, "styles/default.css");
    std::string base = tw::FileExists(profile)
                           ? tw::ReadTextFile(profile)
                           : "body{font-family:Segoe UI,Arial;line-height:1.5;margin:0;}";
    std::string css = tw::JoinPath(root, "internal/editor/editor_effective.css");
    tw::WriteTextFile(css,
                      base + "\r\n" + tw::BuildSettingsCss(&settings, tw::TCssFlavour::Standard));
    // Returns the path of the written file, which PreparePage passes to the bridge.
    return css;
}

// A window that stacks a row of command buttons above a vertical splitter holding the editor view
// and a message log; the bridge drives the view and fills the page once the page reports ready.
class TDemoWindow : public QWidget {
  public:
    TDemoWindow(const std::string& projectRoot, const tw::TProjectSettings& settings,
                const QString& topicHtml, const QString& headerHtml)
        : FRoot(projectRoot), FSettings(settings), FTopic(topicHtml), FHeader(headerHtml) {
        setWindowTitle(
            QStringLiteral("Tomewise editor demo — %1").arg(QString::fromStdString(projectRoot)));
        // The view takes the upper part of the splitter and the log the lower part, with a 3 : 1
        // stretch and starting heights of 640 and 180.
        auto* layout = new QVBoxLayout(this);
        auto* buttons = new QHBoxLayout;
        layout->addLayout(buttons);
        auto* splitter = new QSplitter(Qt::Vertical, this);
        layout->addWidget(splitter, 1);
        FView = new tw::TEditorWebView(splitter);
        FLog = new QPlainTextEdit(splitter);
        FLog->setReadOnly(true);
        FLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // The log keeps at most 5000 lines; the oldest are dropped first.
        FLog->setMaximumBlockCount(5000);
        splitter->setStretchFactor(0, 3);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({640, 180});

        // Button label paired with the editor command it sends; the labels "•" and "1." send ul
        // and ol.
        const std::pair<const char*, const char*> commands[] = {
            {"B", "bold"}, {"I", "italic"}, {"U", "underline"}, {"•", "ul"},      {"1.", "ol"},
            {"H1", "h1"},  {"H2", "h2"},    {"P", "p"},         {"Undo", "undo"}, {"Redo", "redo"},
        };
        for (const auto& [label, cmd] : commands) {
            auto* b = new QPushButton(QString::fromUtf8(label), this);
            // Copied into a std::string so the lambda owns its command text.
            std::string command = cmd;
            connect(b, &QPushButton::clicked, this, [this, command] {
                FBridge->ExecCommand(command);
                // Clicking the button takes focus from the page, so focus is handed back to the
                // editor after each command.
                FBridge->FocusEditor();
            });
            buttons->addWidget(b);
        }
        auto* getHtml = new QPushButton(QStringLiteral("Get HTML"), this);
        connect(getHtml, &QPushButton::clicked, this, [this] { FBridge->RequestHtml(); });
        buttons->addWidget(getHtml);
        FCommandLine = new QLineEdit(this);
        FCommandLine->setPlaceholderText(
            QStringLiteral("command [argument], e.g. table 3,4 or foreColor #C00000"));
        // The text up to the first space is the command and the rest its argument: "table 3,4"
        // gives cmd "table" and arg "3,4", while "undo" gives an empty argument. An empty line
        // sends nothing.
        connect(FCommandLine, &QLineEdit::returnPressed, this, [this] {
            QString text = FCommandLine->text().trimmed();
            int space = text.indexOf(' ');
            QString cmd = space < 0 ? text : text.left(space);
            QString arg = space < 0 ? QString() : text.mid(space + 1);
            if (!cmd.isEmpty()) FBridge->ExecCommand(cmd.toStdString(), arg.toStdString());
        });
        buttons->addWidget(FCommandLine, 1);

        // The log marks scripts sent to the page with → and messages from the page with ←.
        connect(FView, &tw::TEditorWebView::scriptExecuted, this,
                [this](const QString& script) { Log(QStringLiteral("→ "), script); });
        connect(FView, &tw::TEditorWebView::webMessageReceived, this,
                [this](const QString& json) { Log(QStringLiteral("← "), json); });
        connect(FView, &tw::TEditorWebView::consoleMessage, this,
                [this](int, const QString& message, int line, const QString&) {
                    Log(QStringLiteral("console: "),
                        QStringLiteral("%1 (line %2)").arg(message).arg(line));
                });
        connect(FView, &tw::TEditorWebView::navigationBlocked, this, [this](const QUrl& url) {
            Log(QStringLiteral("blocked navigation: "), url.toString());
        });
        connect(FView, &tw::TEditorWebView::handlerFailed, this,
                [this](const QString& message) { Log(QStringLiteral("error: "), message); });

        FBridge = std::make_unique<tw::TEditorBridge>(*FView);
        // PreparePage runs only when the bridge reports the page ready, which can happen only
        // after Start has begun the navigation.
        FBridge->OnReady = [this] { PreparePage(); };
        resize(1100, 860);
    }

    // Frees the bridge in the destructor body, before the QWidget base destructor deletes the
    // child view.
    ~TDemoWindow() override { FBridge.reset(); }

    // Loads the editor.html that InstallRuntimeFiles placed under internal/editor; the page is
    // filled later, in PreparePage.
    void Start() { FBridge->NavigateToEditor(tw::JoinPath(FRoot, "internal/editor/editor.html")); }

    bool TopicLoaded() const { return FLoaded; }
    tw::TEditorWebView* View() const { return FView; }

  private:
    void Log(const QString& direction, const QString& text) {
        // Long lines are cut: a 1000-character message shows its first 400 characters followed by
        // " …".
        QString shown = text.size() > 400 ? text.left(400) + QStringLiteral(" …") : text;
        FLog->appendPlainText(direction + shown);
    }

    // What the main window does when the page is ready: base address, style sheet, header, topic,
    // then the project's defaults inside a programmatic section.
    void PreparePage() {
        // The project root with a trailing delimiter becomes a file URL base, so relative sources
        // such as assets/images/editor-window.png resolve inside the project.
        FBridge->SetBaseHref(
            tw::TEditorBridge::FilePathToFileUrl(tw::IncludeTrailingDelimiter(FRoot)));
        const tw::TProjectSettings& st = FSettings;
        {
            // Each section object lives only within its braces, so the first one ends before
            // SetHtml runs; the header background is sent in both sections, with the header and
            // again after the topic.
            tw::TEditorBridge::TProgrammaticSection section(*FBridge);
            FBridge->SetCssFile(WriteEditorCss(FRoot, st));
            FBridge->SetHeaderHtml(FHeader.toStdString());
            FBridge->SetHeaderBgColor(tw::ColorToHex(st.DefaultHeaderBgColor));
        }
        FBridge->SetHtml(FTopic.toStdString());
        {
            tw::TEditorBridge::TProgrammaticSection section(*FBridge);
            FBridge->SetHeaderBgColor(tw::ColorToHex(st.DefaultHeaderBgColor));
            FBridge->SetPageBgColor(tw::ColorToHex(st.DefaultPageBgColor));
            FBridge->SetTextColor(tw::ColorToHex(st.DefaultTextColor));
            // An empty value is sent for the text background.
            FBridge->SetTextBackColor("");
            FBridge->SetFontName(st.DefaultFontName);
            FBridge->SetFontSizePx(st.FontSizeBody);
            FBridge->SetLineSpacing(st.DefaultLineSpacing);
            FBridge->SetTableBorderStyle(st.TableBorderStyle);
            FBridge->SetTableBorderWidth(st.TableBorderWidth);
            FBridge->SetTableBorderColor(tw::ColorToHex(st.TableBorderColor));
        }
        FBridge->FocusEditor();
        // Set last, so TakeScreenshot starts only after every call above has been issued.
        FLoaded = true;
    }

    std::string FRoot;
    tw::TProjectSettings FSettings;
    QString FTopic;
    QString FHeader;
    tw::TEditorWebView* FView = nullptr;  // owned by the splitter
    QPlainTextEdit* FLog = nullptr;
    QLineEdit* FCommandLine = nullptr;
    std::unique_ptr<tw::TEditorBridge> FBridge;  // must go before the view it drives
    bool FLoaded = false;
};

// Runs the event loop until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// runJavaScript answers asynchronously, so the callback fills locals while the event loop runs for
// up to 5 s; if no answer comes in time, an empty QVariant is returned.
QVariant Evaluate(tw::TEditorWebView* view, const QString& script) {
    bool done = false;
    QVariant result;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    WaitUntil([&] { return done; }, 5000);
    return result;
}

int TakeScreenshot(TDemoWindow& window, const QString& out) {
    // Fails when PreparePage has not run within 30 s.
    if (!WaitUntil([&] { return window.TopicLoaded(); }, 30000)) {
        std::fprintf(stderr, "tomewise-editor-demo: the editor page did not become ready\n");
        return 1;
    }
    tw::TEditorWebView* view = window.View();
    // The first picture selected (showing its frame), else a caret in the first bold word; the
    // images and the style sheet loaded; one frame painted.
    Evaluate(view,
             "(function () { document.getElementById('twBody').focus();"
             "var r = document.createRange(), img = document.querySelector('#twBody img'),"
             "b = document.querySelector('#twBody p b');"
             "if (img) r.selectNode(img); else if (b) { r.setStart(b.firstChild, 1); "
             "r.collapse(true); } else return;"
             "getSelection().removeAllRanges(); getSelection().addRange(r); })()");
    // Waits up to 10 s until the document is complete, every image has loaded and at least three
    // style sheets exist; on timeout the picture is still taken.
    WaitUntil(
        [&] {
            return Evaluate(
                       view,
                       "document.readyState === 'complete' && "
                       "Array.prototype.every.call(document.images,"
                       "function (i) { return i.complete; }) && document.styleSheets.length >= 3")
                .toBool();
        },
        10000);
    bool painted = false;
    Evaluate(view,
             "new Promise(function (ok) { requestAnimationFrame(function () { "
             "requestAnimationFrame(ok); }); })");
    // A 300 ms timer, waited for up to 2 s, gives the page time to paint a frame before the grab.
    QTimer::singleShot(300, [&] { painted = true; });
    WaitUntil([&] { return painted; }, 2000);
    QImage shot = view->grab().toImage();
    // Creates the output file's folder so a path into a new folder still works.
    QDir().mkpath(QFileInfo(out).absolutePath());
    if (!shot.save(out)) {
        std::fprintf(stderr, "tomewise-editor-demo: cannot write %s\n", qPrintable(out));
        return 1;
    }
    // Prints the written path and its size in pixels.
    std::printf("%s (%dx%d)\n", qPrintable(out), shot.width(), shot.height());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tomewise-editor-demo"));
    // A fixed widget style makes the buttons look the same on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Opens the editor page on a project folder with a log of its messages."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("folder"),
        QStringLiteral("Project folder (default: a sample project in a temporary folder)."));
    QCommandLineOption topicOption(QStringLiteral("topic"),
                                   QStringLiteral("Topic HTML file to load."),
                                   QStringLiteral("file"));
    QCommandLineOption shotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Write a picture of the editor to this PNG file and quit."),
        QStringLiteral("png"));
    QCommandLineOption sizeOption(QStringLiteral("size"),
                                  QStringLiteral("Window size, e.g. 1100x860."),
                                  QStringLiteral("WxH"));
    parser.addOption(topicOption);
    parser.addOption(shotOption);
    parser.addOption(sizeOption);
    // Handles --help itself and exits on unknown options.
    parser.process(app);

    // Checked before any web view is created; in screenshot mode the problem goes only to stderr,
    // with no dialog.
    QString problem = tw::TEditorWebView::StartProblem();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "tomewise-editor-demo: %s\n", qPrintable(problem));
        if (!parser.isSet(shotOption))
            QMessageBox::critical(nullptr, QStringLiteral("Tomewise"), problem);
        return 1;
    }

    try {
        // The demo prepares its folder (runtime files, editor style sheet, sample picture), so it
        // always works on a temporary folder: a copy of the author's project when one is given.
        auto workDir = std::make_unique<QTemporaryDir>();
        if (!workDir->isValid()) throw tw::TError("cannot create a temporary folder");
        // The project lives in a Project subfolder of the temporary folder; CopyProjectForDemo
        // creates it when needed.
        const std::string root = tw::JoinPath(workDir->path().toStdString(), "Project");
        const bool ownProject = !parser.positionalArguments().isEmpty();
        if (ownProject) {
            std::string given = tw::ExcludeTrailingDelimiter(
                tw::ExpandFileName(parser.positionalArguments().first().toStdString()));
            if (!tw::DirectoryExists(given)) throw tw::TError("no such folder: " + given);
            CopyProjectForDemo(given, root);
        }
        // A copied project only gets its standard folders, while the built-in sample also gets its
        // settings file and picture.
        if (ownProject)
            tw::EnsureProjectFolders(root);
        else
            PrepareSampleProject(root);
        tw::InstallRuntimeFiles(root);
        tw::TProjectSettings settings;
        settings.LoadFromFile(tw::TProjectSettings::DefaultSettingsPathForProject(root));

        QString topic = QString::fromUtf8(kSampleTopic);
        QString header = QString::fromUtf8(kSampleHeader);
        // With a project of its own but no --topic option, the sample text stays and topicId is
        // empty, so the header is looked up for an empty identifier.
        if (parser.isSet(topicOption) || ownProject) {
            // A topic file is named after its topic's identifier; its header is the one that
            // topic gets (its own, else the project's default).
            std::string topicId;
            if (parser.isSet(topicOption)) {
                std::string file = parser.value(topicOption).toStdString();
                topic = QString::fromStdString(tw::ReadTextFile(file));
                // The file name without its extension is the identifier: "/p/topics/ABC.html"
                // gives "ABC".
                topicId = std::filesystem::path(file).stem().string();
            }
            header = QString::fromStdString(tw::PublishedTopicHeader(root, topicId).html);
        }

        TDemoWindow window(root, settings, topic, header);
        // "1280x720" splits into two parts and resizes the window; anything else, such as "1280",
        // keeps the 1100×860 set by the constructor.
        QStringList size = parser.value(sizeOption).split('x');
        if (size.size() == 2) window.resize(size[0].toInt(), size[1].toInt());
        window.show();
        window.Start();
        // Screenshot mode returns its exit code without entering the event loop.
        if (parser.isSet(shotOption)) return TakeScreenshot(window, parser.value(shotOption));
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tomewise-editor-demo: %s\n", e.what());
        return 1;
    }
}
