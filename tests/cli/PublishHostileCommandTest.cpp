// tomewise-cli against hostile and damaged projects and interrupted runs: what is on disk
// afterwards, the exit status and the message.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

std::string Cli() {
    return twtest::BinDir() + "/tomewise-cli";
}

// A saved project Guide.twp with one topic, and a file of the user's outside it.
struct CliFixture {
    // Each fixture owns a fresh temporary folder. root ends in "/", so paths below it are built by
    // plain concatenation.
    twtest::TempDir dir;
    std::string twp, root, id, victim;
    CliFixture() {
        TDocProject project;
        project.SetTitle("Guide");
        id = project.AddTopic("Intro", "").ID();
        twp = dir / "Guide.twp";
        SaveProjectFile(twp, project);
        root = dir / "Guide/";
        twtest::WriteBytes(root + "topics/" + id + ".html", "<p>Hello</p>");
        // The victim lies outside the project, and the tests check that links pointing at it never
        // let publishing write it.
        victim = dir / "victim.txt";
        twtest::WriteBytes(victim, "the user's own file");
    }
    int Run(const std::vector<std::string>& args, std::string* out = nullptr,
            std::string* err = nullptr) const {
        // Runs through /usr/bin/env with a fixed PATH and a private config folder, so a compiler
        // installed there can be found and no user settings leak in.
        std::vector<std::string> all = {"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + (dir / "config"),
                                        Cli()};
        all.insert(all.end(), args.begin(), args.end());
        std::string o, e;
        // Callers that pass no out or err get local buffers, so the output is collected and
        // dropped.
        int status = twtest::RunProgram("/usr/bin/env", all, out ? out : &o, err ? err : &e);
        return status;
    }
};

std::string Contains(const std::string& text, const std::string& part) {
    // Returns "" on a match and otherwise a readable failure text, so EXPECT_EQ(..., "") prints
    // the whole output when it fails.
    return text.find(part) == std::string::npos ? "\"" + part + "\" not in: " + text : "";
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    // Only regular files and their bytes are recorded; empty folders do not count.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = twtest::ReadBytes(entry.path().string());
    return files;
}

}  // namespace

// --output must not be a folder whose content we would replace or copy into itself.
TEST(CliHostile, OutputFoldersThatAreRefused) {
    CliFixture f;
    twtest::WriteBytes(f.dir / "mine/notes.txt", "keep me");
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--webhelp", "--output", "/"}, "holds the project folder"},
        {{"--webhelp", "--output", f.dir / "mine"},
         "is not empty and holds no earlier Tomewise WebHelp output"},
        {{"--all", "--output", f.root + "assets"}, "is inside the project's \"assets\" folder"},
        {{"--webhelp", "--output", f.root + "internal/webhelp"},
         "is inside the project's \"internal\" folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"publish"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(f.twp);
        std::string out, err;
        // c.options[2] is the --output value in every case and is printed when a case fails.
        EXPECT_EQ(f.Run(args, &out, &err), 1) << c.options[2];
        EXPECT_EQ(Contains(err, c.message), "");
        EXPECT_EQ(out, "");
    }
    // The "/" case wrote nothing at the file system root.
    EXPECT_FALSE(fs::exists("/toc.json"));
    EXPECT_EQ(twtest::ReadBytes(f.dir / "mine/notes.txt"), "keep me");
    EXPECT_FALSE(fs::exists(f.root + "assets/webhelp"));

    // A new folder is taken, and again next time: it holds our marker then.
    for (int run = 0; run < 2; ++run) {
        std::string out, err;
        EXPECT_EQ(f.Run({"publish", "--webhelp", "--output", f.dir / "site", f.twp}, &out, &err), 0)
            << err;
        EXPECT_EQ(out, f.dir / "site/index.html\n");
    }
}

// Links a project carries where publishing writes: the build folder, the runtime files.
TEST(CliHostile, LinksInTheProjectAreReplacedNotFollowed) {
    CliFixture f;
    fs::create_directories(f.dir / "elsewhere");
    // build becomes a link to a folder elsewhere, and the runtime file editor.html a link to the
    // victim.
    fs::create_directory_symlink(f.dir / "elsewhere", f.root + "build");
    fs::create_directories(f.root + "internal/editor");
    fs::create_symlink(f.victim, f.root + "internal/editor/editor.html");
    std::string out, err;
    ASSERT_EQ(f.Run({"publish", "--webhelp", f.twp}, &out, &err), 0) << err;
    EXPECT_EQ(twtest::ReadBytes(f.victim), "the user's own file");
    // The link target stays empty: publishing replaced the link with a real build folder instead
    // of writing through it.
    EXPECT_TRUE(fs::is_empty(f.dir / "elsewhere"));
    EXPECT_FALSE(fs::is_symlink(f.root + "build"));
    EXPECT_TRUE(fs::exists(f.root + "build/webhelp/toc.json"));
    EXPECT_FALSE(fs::is_symlink(f.root + "internal/editor/editor.html"));

    // The format's own folder as a link to the root folder, or to a folder of the user's.
    for (const std::string& target : {std::string("/"), f.dir / "elsewhere"}) {
        // On the first pass this removes the real folder from the run above. On the second pass
        // remove_all deletes only the link, not its target.
        fs::remove_all(f.root + "build/webhelp");
        fs::create_directory_symlink(target, f.root + "build/webhelp");
        ASSERT_EQ(f.Run({"publish", "--webhelp", f.twp}, &out, &err), 0) << err;
        EXPECT_FALSE(fs::is_symlink(f.root + "build/webhelp"));
        EXPECT_TRUE(fs::exists(f.root + "build/webhelp/toc.json"));
    }
    EXPECT_TRUE(fs::is_empty(f.dir / "elsewhere"));
    // No toc.json at "/" shows the link to the root was not followed.
    EXPECT_FALSE(fs::exists("/toc.json"));
}

// A relative root in a pointer file is taken from the pointer file's folder.
TEST(CliHostile, RelativeRootOfAPointerFile) {
    CliFixture f;
    fs::create_directories(f.dir / "data");
    // Moving the folder breaks the saved root, so the new pointer file names it relative to its
    // own folder.
    fs::rename(f.root, f.dir / "data/Guide");
    twtest::WriteBytes(f.dir / "Moved.twp",
                       "{\"version\":\"1.0\",\"title\":\"Guide\",\"root\":\"data/Guide\"}");
    std::string out, err;
    ASSERT_EQ(f.Run({"info", f.dir / "Moved.twp"}, &out, &err), 0) << err;
    // The folder is shown resolved to an absolute path with a trailing slash.
    EXPECT_EQ(Contains(out, "Folder: " + (f.dir / "data/Guide/")), "");
    EXPECT_EQ(Contains(out, "Topics: 1"), "");
}

// Two publishes into one folder at once: the second waits for the first, both succeed.
TEST(CliHostile, ConcurrentPublishesIntoOneFolder) {
    CliFixture f;
    int status[2] = {-1, -1};
    std::string err[2];
    std::thread runs[2];
    // Both runs start at once and share f. Each thread writes only its own slots of status and
    // err, since i is captured by value.
    for (int i = 0; i < 2; ++i)
        runs[i] = std::thread([&, i] {
            status[i] = f.Run({"publish", "--chm", f.twp}, nullptr, &err[i]);
        });
    for (auto& t : runs) t.join();
    EXPECT_EQ(status[0], 0) << err[0];
    EXPECT_EQ(status[1], 0) << err[1];
    // The file left behind still starts as a CHM file does.
    EXPECT_EQ(twtest::ReadBytes(f.root + "build/chm/help.chm").substr(0, 4), "ITSF");
}

// A failing run keeps the last good output: a damaged reusable content file, and a full disk.
TEST(CliHostile, InterruptedPublishingKeepsTheLastGoodOutput) {
    CliFixture f;
    ASSERT_EQ(f.Run({"publish", "--webhelp", f.twp}), 0);
    const auto good = Snapshot(f.root + "build/webhelp");
    // Damaged reusable content plus a changed topic: if the failing run wrote anything, the
    // changed topic would show in the snapshot.
    twtest::WriteBytes(f.root + "meta/reusable_content.json", "{damaged");
    twtest::WriteBytes(f.root + "topics/" + f.id + ".html", "<p>New</p>");
    std::string err;
    EXPECT_EQ(f.Run({"publish", "--webhelp", f.twp}, nullptr, &err), 1);
    EXPECT_EQ(Contains(err, "reusable_content.json"), "");
    EXPECT_EQ(Snapshot(f.root + "build/webhelp"), good);
    // Removed so that the second part publishes cleanly.
    fs::remove(f.root + "meta/reusable_content.json");

    // Mounting a file system needs root; without it the rest is skipped and only the first part
    // counts.
    if (::geteuid() != 0) GTEST_SKIP() << "a small file system for the full disk needs root";
    const std::string disk = f.dir / "disk";
    fs::create_directories(disk);
    // A 1 MiB tmpfs plays the full disk.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs";
    // Unmount runs on every way out of the test, including a failed ASSERT, which returns early.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{disk};
    ASSERT_EQ(f.Run({"publish", "--webhelp", "--output", disk + "/site", f.twp}, nullptr, &err), 0)
        << err;
    const auto small = Snapshot(disk + "/site");
    twtest::WriteBytes(f.root + "topics/" + f.id + ".html",
                       "<p>" + std::string(3 << 20, 'x') + "</p>");
    EXPECT_EQ(f.Run({"publish", "--webhelp", "--output", disk + "/site", f.twp}, nullptr, &err), 1);
    EXPECT_EQ(Contains(err, "No space left on device"), "");
    EXPECT_EQ(Contains(err, disk + "/site/topics/" + f.id + ".html"),
              "");  // the file it could not write
    EXPECT_EQ(Snapshot(disk + "/site"), small);
    // No entry with "staging" in its name is left beside the site after the failure.
    for (const auto& entry : fs::directory_iterator(disk))
        EXPECT_EQ(entry.path().filename().string().find("staging"), std::string::npos);
}

// A project the user may only read is published with --output elsewhere.
TEST(CliHostile, ReadOnlyProjectWithOutputElsewhere) {
    CliFixture f;
    twtest::WriteBytes(f.root + "assets/images/a.png", "PNG");
    // The temporary folder and out allow everyone everything, so the unprivileged user below can
    // reach and write them.
    fs::permissions(f.dir.path(), fs::perms::all);
    fs::create_directories(f.dir / "out");
    fs::permissions(f.dir / "out", fs::perms::all);
    // Write is removed from every entry of the project and then from the project folder itself.
    for (const auto& entry : fs::recursive_directory_iterator(f.root))
        fs::permissions(entry.path(),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(f.root,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::vector<std::string> prefix;
    // Root ignores permission bits, so as root the program runs as user and group 65534 through
    // setpriv instead.
    if (::geteuid() == 0) {
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // The program's shipped files must be readable by that user (not so in a build tree
        // inside root's private home folder).
        std::vector<std::string> probe = {prefix.begin() + 1, prefix.end()};
        probe.insert(probe.end(), {"test", "-r", twtest::BinDir() + "/AppFiles/webhelp/app.html"});
        if (twtest::RunProgram(prefix.front(), probe) != 0)
            GTEST_SKIP() << "the build folder is not readable by an unprivileged user";
    }
    auto run = [&](const std::vector<std::string>& args, std::string* out, std::string* err) {
        std::vector<std::string> all = prefix;
        all.push_back(Cli());
        all.insert(all.end(), args.begin(), args.end());
        // The first element becomes the program: setpriv when a prefix is set, otherwise the
        // command-line program itself.
        std::string program = all.front();
        all.erase(all.begin());
        return twtest::RunProgram(program, all, out, err);
    };
    std::string out, err;
    EXPECT_EQ(run({"publish", "--webhelp", "--output", f.dir / "out/site", f.twp}, &out, &err), 0)
        << err;
    EXPECT_TRUE(fs::exists(f.dir / "out/site/index.html"));
    EXPECT_TRUE(fs::exists(f.dir / "out/site/assets/images/a.png"));
    // Publishing into the read-only project's own build folder fails and creates no webhelp
    // folder.
    EXPECT_EQ(run({"publish", "--webhelp", f.twp}, &out, &err), 1);
    EXPECT_FALSE(fs::exists(f.root + "build/webhelp"));
    // Write is given back to the owner so the tree can be deleted afterwards, since entries of a
    // folder without write permission cannot be removed.
    fs::permissions(f.root, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(f.root))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

// Time limit of the outside programs: a compiler that hangs is ended and reported.
TEST(CliHostile, AHangingCompilerIsStopped) {
    CliFixture f;
    const std::string bin = f.dir / "bin";
    // A chmcmd that only sleeps for 60 seconds, placed first on PATH so it is found before any
    // system one.
    twtest::WriteBytes(bin + "/chmcmd", "#!/bin/sh\nexec sleep 60\n");
    // owner_all makes the script executable.
    fs::permissions(bin + "/chmcmd", fs::perms::owner_all);
    std::vector<std::string> all = {"PATH=" + bin + ":/usr/bin:/bin",
                                    "XDG_CONFIG_HOME=" + (f.dir / "config"),
                                    Cli(),
                                    "publish",
                                    "--chm",
                                    "--timeout",
                                    "1",
                                    f.twp};
    std::string out, err;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(twtest::RunProgram("/usr/bin/env", all, &out, &err), 1);
    // Well under the 60 s sleep: the 1 s limit ended the compiler instead of waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(Contains(err, "did not finish within 1 s and was stopped"), "");
    // The stopped run leaves no chm build folder.
    EXPECT_FALSE(fs::exists(f.root + "build/chm"));
    // A timeout that is not a number is a usage error, exit 2, like any malformed call.
    EXPECT_EQ(f.Run({"publish", "--chm", "--timeout", "soon", f.twp}, nullptr, &err), 2);  // usage
    EXPECT_EQ(Contains(err, "--timeout needs a number of seconds"), "");
}
