// Projects that come from anywhere: publishing must neither write nor read outside the project
// and its output, must not leak, and must not destroy the last good output when it fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "publish/uExportChm.h"
#include "publish/uExportPdf.h"
#include "publish/uExportWebHelp.h"
#include "publish/uOutputFolder.h"
#include "publish/uProcess.h"
#include "publish/uPublishCommon.h"
#include "publish/uPublishSession.h"
#include "settings/uProjectSettings.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

const std::string kSecret = "SECRET-OUTSIDE-THE-PROJECT";

// A project in <dir>/P with one topic, and a file outside it that nothing may read or write.
struct HostileFixture {
    twtest::TempDir dir;
    TDocProject project;
    std::string root, victim, id;

    HostileFixture() {
        root = dir / "P/";
        project.SetRootPath(root);
        project.SetTitle("Guide");
        id = project.AddTopic("Intro", "").ID();
        Body("<p>Hello</p>");
        victim = dir / "victim.txt";
        twtest::WriteBytes(victim, kSecret);
        SaveProjectToFolder(project);
    }
    void Body(const std::string& html) { twtest::WriteBytes(project.TopicHtmlPath(id), html); }
    std::string Path(const std::string& relative) const { return root + relative; }
    void Link(const std::string& target, const std::string& relative) const {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        fs::create_symlink(target, Path(relative));
    }
};

// Every regular file below a folder, its bytes joined (to look for a leak anywhere).
std::string AllBytes(const std::string& folder) {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) all += twtest::ReadBytes(entry.path().string());
    return all;
}

std::string Joined(const std::vector<std::string>& notes) {
    std::string all;
    for (const std::string& n : notes) all += n + "\n";
    return all;
}

}  // namespace

// Links at the names of output files point elsewhere (at a start-up file of the user's, say):
// publishing replaces the links with its files and leaves what they point to alone.
TEST(HostileProject, LinksInOutputsAreReplacedNotFollowed) {
    struct TCase {
        const char* format;
        std::string linkInOutput;
    };
    HostileFixture f;
    const TCase cases[] = {
        {"webhelp", "style.css"},
        {"webhelp", "topics/" + f.id + ".html"},
        {"webhelp", "search.js"},
        {"webhelp", "index.html"},
        {"chm", "style.css"},
        {"chm", "project.hhp"},
        {"chm", "topics/" + f.id + ".html"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.linkInOutput);
        const std::string out = f.dir / (std::string("out-") + c.format);
        fs::remove_all(out);
        fs::create_directories(fs::path(out + "/" + c.linkInOutput).parent_path());
        fs::create_symlink(f.victim, out + "/" + c.linkInOutput);
        if (c.format == std::string("webhelp")) {
            ExportWebHelp(f.project, out);
            TProjectSettings settings;
            InstallWebHelpViewer(out, f.project, &settings, twtest::BinDir() + "/AppFiles/webhelp");
        } else {
            WriteChmSources(f.project, out);
        }
        EXPECT_EQ(twtest::ReadBytes(f.victim), kSecret);
        EXPECT_FALSE(fs::is_symlink(out + "/" + c.linkInOutput));
        EXPECT_TRUE(fs::is_regular_file(out + "/" + c.linkInOutput));
    }
    // A folder of the output that is a link (to the user's home, say) is replaced as well.
    const std::string out = f.dir / "out-folder";
    fs::create_directories(out);
    fs::create_directory_symlink(f.dir.path(), out + "/topics");
    ExportWebHelp(f.project, out);
    EXPECT_FALSE(fs::is_symlink(out + "/topics"));
    EXPECT_FALSE(fs::exists(f.dir / (f.id + ".html")));
}

// Files from outside the project never reach an output: links in the assets that lead out,
// a topic file that is such a link, a style profile named like a path, and page references that
// would make the CHM compiler collect a file from anywhere.
TEST(HostileProject, NothingFromOutsideTheProjectIsPublished) {
    HostileFixture f;
    twtest::WriteBytes(f.Path("assets/images/a.png"), "PNG");
    twtest::WriteBytes(f.Path("meta/inside.txt"), "INSIDE");
    f.Link(f.victim, "assets/passwd");
    f.Link(f.dir.path(), "assets/etc");
    f.Link(f.Path("meta/inside.txt"), "assets/inside.txt");  // a link within the project is fine
    fs::create_directories(f.Path("assets/loop"));
    f.Link(f.Path("assets"), "assets/loop/up");
    ::mkfifo(f.Path("assets/fifo").c_str(), 0600);  // would block a reader for ever
    TTopic& linked = f.project.AddTopic("Linked", "");
    f.Link(f.victim, "topics/" + linked.ID() + ".html");
    f.Body(
        "<p>Hello</p><img src=\"../../../../../../../../etc/passwd\"><img src=\"" + f.victim +
        "\"><iframe src='file://" + f.victim +
        "'></iframe><img src=\"&#46;&#46;/&#46;&#46;/x\">"
        "<img/src=\"%2e%2e/%2E%2E/y\"><img src=assets/../../../z><a href=\"../style.css\">css</a>"
        "<img src=\"assets/images/a.png\"><a href=\"http://example.com/\">web</a><a "
        "href=\"#top\">top</a>");

    const struct {
        std::string profile;
    } profiles[] = {{"../../victim"}, {f.dir / "victim"}, {"..\\..\\victim"}};
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.profile);
        twtest::WriteBytes(f.dir / "victim.css", kSecret);
        f.project.SetStyleProfile(p.profile);
        EXPECT_EQ(SafeStyleProfileName(p.profile), "default");
        const std::string web = f.dir / "web", chm = f.dir / "chm";
        fs::remove_all(web);
        fs::remove_all(chm);
        TPublishSession session(f.project);
        ExportWebHelp(session, web);
        WriteChmSources(session, chm);
        for (const std::string& out : {web, chm}) {
            EXPECT_EQ(AllBytes(out).find(kSecret), std::string::npos) << out;
            EXPECT_TRUE(fs::is_regular_file(out + "/assets/images/a.png"));
            EXPECT_EQ(twtest::ReadBytes(out + "/assets/inside.txt"), "INSIDE");
            EXPECT_FALSE(fs::exists(out + "/assets/passwd"));
            EXPECT_FALSE(fs::exists(out + "/assets/etc"));
            EXPECT_FALSE(fs::exists(out + "/assets/fifo"));
            EXPECT_FALSE(fs::exists(out + "/assets/loop/up"));
        }
        const std::string page = twtest::ReadBytes(chm + "/topics/" + f.id + ".html");
        for (const char* kept : {"src=\"../assets/images/a.png\"", "href=\"../style.css\"",
                                 "href=\"http://example.com/\"", "href=\"#top\""})
            EXPECT_NE(page.find(kept), std::string::npos) << kept;
        for (const std::string& gone :
             {std::string("etc/passwd"), f.victim, std::string("&#46;&#46;/"),
              std::string("%2e%2e"), std::string("../../../z")})
            EXPECT_EQ(page.find(gone), std::string::npos) << gone;
        const std::string notes = Joined(session.Notes());
        for (const std::string& noted : std::vector<std::string>{
                 "assets/passwd", "assets/etc", "assets/fifo", linked.ID(), "etc/passwd"})
            EXPECT_NE(notes.find(noted), std::string::npos) << noted << "\n" << notes;
    }
    EXPECT_EQ(SafeStyleProfileName("Corporate blue"), "Corporate blue");
    EXPECT_EQ(SafeStyleProfileName(""), "default");
    EXPECT_EQ(SafeStyleProfileName("a\nb"), "default");
}

// Ids and titles that would break the generated files.
TEST(HostileProject, ControlCharacterIdsAndMarkupTitles) {
    HostileFixture f;
    auto bad = std::make_unique<TTopic>();
    bad->SetID("X\r\n[OPTIONS]\r\nCompiled file=evil.chm");
    bad->SetTitle("Bad");
    f.project.RootTopicIDs().push_back(bad->ID());
    const std::string badId = bad->ID();
    f.project.InsertLoadedTopic(std::move(bad));
    const std::string chm = f.dir / "chm";
    TPublishSession session(f.project);
    std::vector<std::string> pages = WriteChmSources(session, chm);
    EXPECT_EQ(pages, std::vector<std::string>{"topics/" + f.id + ".html"});
    EXPECT_EQ(AllBytes(chm).find("evil.chm"), std::string::npos);
    EXPECT_NE(Joined(session.Notes()).find("Topic \"Bad\": its id holds a control character"),
              std::string::npos);

    // The fallback header of WebHelp pages shows the title as text.
    f.project.SetTitle("R&D <Internal> Guide");
    const std::string web = f.dir / "web";
    ExportWebHelp(f.project, web);
    EXPECT_NE(twtest::ReadBytes(web + "/topics/" + f.id + ".html")
                  .find("<b>R&amp;D &lt;Internal&gt; Guide</b>"),
              std::string::npos);
}

// A chain far deeper than the call stack with only its last topic in the CHM file.
TEST(HostileProject, DefaultTopicOfADeepChainOfExcludedTopics) {
    TDocProject project;
    std::string parent;
    for (int i = 0; i < 100000; ++i) {
        TTopic& t = project.AddTopic("T", parent);
        t.SetExcludeChm(i < 99999);
        parent = t.ID();
    }
    EXPECT_EQ(FirstChmTopic(project), "topics/" + parent + ".html");
}

// Errors while building a page name the topic; a damaged settings file is an error, not a
// silent switch to default fonts and colours.
TEST(HostileProject, ErrorsNameTheTopicAndTheSettingsFile) {
    HostileFixture f;
    f.Body("<p>\xFF\xFE broken</p>");
    const std::string expected = "Topic \"Intro\" (" + f.id + "): ";
    const std::function<void()> exports[] = {
        [&] { ExportWebHelp(f.project, f.dir / "web"); },
        [&] { WriteChmSources(f.project, f.dir / "chm"); },
        [&] { BuildManualHtml(f.project); },
    };
    for (const auto& run : exports) {
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const TError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
        }
    }
    f.Body("<p>fine</p>");
    const std::string settings = TProjectSettings::DefaultSettingsPathForProject(f.root);
    twtest::WriteBytes(settings, "[1, 2");
    try {
        ExportWebHelp(f.project, f.dir / "web2");
        ADD_FAILURE() << "no error";
    } catch (const TError& e) {
        EXPECT_NE(std::string(e.what()).find(settings), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("could not be read"), std::string::npos) << e.what();
    }
}

// A snippet used many times over in every topic: each topic stays under its own limit, the
// whole export does not.
TEST(HostileProject, WholeExportLimit) {
    HostileFixture f;
    twtest::WriteBytes(f.Path("meta/reusable_content.json"),
                       "{\"variables\":[],\"snippets\":[{\"name\":\"Big\",\"html\":\"" +
                           std::string(100000, 'x') + "\"}],\"conditions\":[]}");
    std::string body;
    for (int i = 0; i < 20; ++i) body += "{snip:Big}";
    f.Body(body);
    for (int i = 0; i < 5; ++i)
        twtest::WriteBytes(f.project.TopicHtmlPath(f.project.AddTopic("T", "").ID()), body);
    const std::string out = f.dir / "out";
    const struct {
        TPublishLimits limits;
        const char* what;
    } cases[] = {
        {{5u << 20, 1u << 30}, "expand to more than 5 MB"},
        {{1u << 30, 5u << 20}, "would write more than 5 MB"},
    };
    for (const auto& c : cases) {
        TPublishSession session(f.project);
        session.SetLimits(c.limits);
        try {
            PublishIntoFolder(f.project, out, "webhelp",
                              [&](const std::string& staging) { ExportWebHelp(session, staging); });
            ADD_FAILURE() << "no error";
        } catch (const TPublishLimitError& e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(out));
    }
    TPublishSession session(f.project);  // the default limits leave room for this project
    PublishIntoFolder(f.project, out, "webhelp",
                      [&](const std::string& staging) { ExportWebHelp(session, staging); });
    EXPECT_TRUE(fs::exists(out + "/search.json"));
}

// The output is built beside the output folder and swapped in only when complete; a failure
// leaves the last good output as it was and no staging folder behind.
TEST(HostileProject, AFailedPublishKeepsTheLastGoodOutput) {
    HostileFixture f;
    const std::string out = f.dir / "site";
    PublishIntoFolder(f.project, out, "webhelp",
                      [&](const std::string& s) { ExportWebHelp(f.project, s); });
    const std::string good = AllBytes(out);
    EXPECT_EQ(twtest::ReadBytes(out + "/.tomewise-output"), "webhelp\n");

    twtest::WriteBytes(f.Path("meta/reusable_content.json"), "{damaged");
    f.Body("<p>New text</p>");
    EXPECT_THROW(PublishIntoFolder(f.project, out, "webhelp",
                                   [&](const std::string& s) {
                                       WriteOutputFile(s + "/half.html", "half");
                                       ExportWebHelp(f.project, s);
                                   }),
                 TError);
    EXPECT_EQ(AllBytes(out), good);
    for (const auto& entry : fs::directory_iterator(f.dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".site.staging"), std::string::npos)
            << entry.path();

    // A staging folder a killed run left is cleared by the next run; the old pages of removed
    // topics do not survive a publish.
    fs::create_directories(f.dir / ".site.staging-ABCDEF/topics");
    fs::remove(f.Path("meta/reusable_content.json"));
    const std::string removed = f.project.AddTopic("Removed", "").ID();
    PublishIntoFolder(f.project, out, "webhelp",
                      [&](const std::string& s) { ExportWebHelp(f.project, s); });
    EXPECT_TRUE(fs::exists(out + "/topics/" + removed + ".html"));
    f.project.DeleteTopic(removed);
    PublishIntoFolder(f.project, out, "webhelp",
                      [&](const std::string& s) { ExportWebHelp(f.project, s); });
    EXPECT_FALSE(fs::exists(out + "/topics/" + removed + ".html"));
    EXPECT_FALSE(fs::exists(f.dir / ".site.staging-ABCDEF"));
}

// A second publish into the same folder waits for the first and gives up with a clear message.
TEST(HostileProject, OnePublishAtATimePerOutputFolder) {
    HostileFixture f;
    const std::string out = f.dir / "site";
    int held = ::open((f.dir / ".site.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    try {
        PublishIntoFolder(
            f.project, out, "webhelp", [&](const std::string& s) { ExportWebHelp(f.project, s); },
            300);
        ADD_FAILURE() << "no error";
    } catch (const TError& e) {
        EXPECT_STREQ(e.what(), ("Another publish into \"" + out +
                                "\" is running; try again when it has finished.")
                                   .c_str());
    }
    EXPECT_FALSE(fs::exists(out));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(held);
    });
    PublishIntoFolder(
        f.project, out, "webhelp", [&](const std::string& s) { ExportWebHelp(f.project, s); },
        5000);
    release.join();
    EXPECT_TRUE(fs::exists(out + "/toc.json"));
}

// Where an output may go: table of folders and the reason each is refused.
TEST(HostileProject, OutputFoldersThatAreRefused) {
    HostileFixture f;
    fs::create_directories(f.Path("assets/images"));
    fs::create_directories(f.Path("internal/webhelp"));
    twtest::WriteBytes(f.dir / "mine/notes.txt", "the user's own file");
    twtest::WriteBytes(f.dir / "pdf-out/.tomewise-output", "pdf\n");
    twtest::WriteBytes(f.dir / "afile", "x");
    const struct {
        std::string folder;
        std::string reason;  // "" for accepted
    } cases[] = {
        {"/", "holds the project folder"},
        {f.dir.path(), "holds the project folder"},
        {f.root, "is the project folder"},
        {f.Path("assets/site"), "is inside the project's \"assets\" folder"},
        {f.Path("internal/webhelp"), "is inside the project's \"internal\" folder"},
        {f.Path("topics"), "is inside the project's \"topics\" folder"},
        {f.dir / "mine", "is not empty and holds no earlier Tomewise WebHelp output"},
        {f.dir / "pdf-out", "is not empty and holds no earlier Tomewise WebHelp output"},
        {f.dir / "afile", "is not a folder"},
        {f.dir / "new/site", ""},
        {f.Path("build/webhelp"), ""},
        {f.Path("build/other"), ""},
    };
    fs::create_directories(f.Path("build/webhelp"));
    twtest::WriteBytes(f.Path("build/webhelp/old.html"), "from before markers");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.reason.empty()) {
            EXPECT_NO_THROW(CheckOutputFolder(f.project, c.folder, "webhelp"));
            continue;
        }
        try {
            CheckOutputFolder(f.project, c.folder, "webhelp");
            ADD_FAILURE() << "accepted";
        } catch (const TError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(twtest::ReadBytes(f.dir / "mine/notes.txt"), "the user's own file");
}

// Outside programs that hang are ended at their time limit.
TEST(HostileProject, ChildProcessTimeLimit) {
    auto start = std::chrono::steady_clock::now();
    TProcessResult result = RunProgram("/bin/sh", {"-c", "echo started; exec sleep 30"}, "", 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.exited);
    EXPECT_NE(result.output.find("started"), std::string::npos);
    // One that closes its output and goes on running is ended as well.
    result = RunProgram("/bin/sh", {"-c", "exec sleep 30 >/dev/null 2>&1"}, "", 300);
    EXPECT_TRUE(result.timedOut);
    result = RunProgram("/bin/sh", {"-c", "exit 3"}, "", 5000);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 3);

    EXPECT_EQ(ChildTimeoutMs(0), 300000);
    EXPECT_EQ(ChildTimeoutMs(std::uintmax_t{50} << 20), (300 + 50 * 30) * 1000);
}

// Scratch folders of killed PDF runs are removed by the next run; those in use stay.
TEST(HostileProject, StalePrintScratchFolders) {
    const std::string base = fs::temp_directory_path().string();
    twtest::TempDir marker;  // a unique suffix
    const std::string stale =
        base + "/tomewise-pdf-stale" + fs::path(marker.path()).filename().string();
    const std::string busy =
        base + "/tomewise-pdf-busy" + fs::path(marker.path()).filename().string();
    twtest::WriteBytes(stale + "/.in-use", "");
    twtest::WriteBytes(stale + "/profile/x", "x");
    twtest::WriteBytes(busy + "/.in-use", "");
    int lock = ::open((busy + "/.in-use").c_str(), O_RDWR);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    RemoveStalePrintScratch();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(busy));
    ::close(lock);
    fs::remove_all(busy);
}

// Progress reports come on the calling thread only, in order, ending with done == total.
TEST(HostileProject, ProgressOnTheCallingThread) {
    const auto caller = std::this_thread::get_id();
    std::vector<size_t> reported;
    bool otherThread = false;
    ParallelFor(
        1000, [](size_t) { std::this_thread::sleep_for(std::chrono::microseconds(200)); },
        [&](size_t done, size_t total) {
            otherThread = otherThread || std::this_thread::get_id() != caller;
            EXPECT_EQ(total, 1000u);
            reported.push_back(done);
        },
        4);
    EXPECT_FALSE(otherThread);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 1000u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));

    const struct {
        std::string text;
        size_t max;
        std::string cut;
    } cuts[] = {
        {"abc", 5, "abc"},
        {"ab\xC3\xA9", 3, "ab"},
        {"a\xE2\x82\xAC", 3, "a"},
        {"a\xE2\x82\xAC", 4, "a\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80x", 2, ""},
    };
    for (const auto& c : cuts) EXPECT_EQ(CutUtf8(c.text, c.max), c.cut) << c.text;
}
