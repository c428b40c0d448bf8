/*
 * Tests the CHM export from source files to compiled help: pages, contents, index, project file
 * and stylesheet written in a Windows code page picked from the titles; conversion of text to and
 * from those code pages; finding, asking for and remembering the compiler in settings.ini; and
 * compiling with chmcmd, then reading the result back with chmls and extract_chmLib. TUserPlaces
 * gives each test its own config folder and a PATH holding only the links it adds, through
 * TScopedEnv. TScriptedPrompts answers the export's dialogs from lists and logs each one so tests
 * can compare the exact sequence. TChmFixture builds a small saved project whose topics cover
 * excluded, orphaned, untitled-file and non-Latin cases, and most tests compare its output byte
 * for byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "DamagedTree.h"
#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"
#include "publish/uChmCompiler.h"
#include "publish/uCodePage.h"
#include "publish/uExportChm.h"
#include "publish/uHtmlUtils.h"
#include "settings/uProjectSettings.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

// An id that no topic in the fixture has; the intro's doc: link to it comes out as href="#", the
// same as a link to an excluded topic.
const std::string kUnknown = "0123456789ABCDEF0123456789ABCDEF";
// Tests that compile need chmcmd installed at this path: PutOnPath links to it by default, and the
// dialog scripts answer with it.
const std::string kChmcmd = "/usr/bin/chmcmd";

// UTF-8 and code page 1251 forms of the texts the fixture uses.
const std::string kPrivetUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
// Expected output bytes: tests compare HtmlToCodePage results and extracted files against these
// exactly, so they must match what the converter produces for the UTF-8 form above.
const std::string kPrivet1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
const std::string kDetaliUtf8 = "\xD0\x94\xD0\xB5\xD1\x82\xD0\xB0\xD0\xBB\xD0\xB8";  // Детали
const std::string kDetali1251 = "\xC4\xE5\xF2\xE0\xEB\xE8";
// No code page tested here holds this character, so it always comes out as the decimal reference
// &#20013; (0x4E2D = 4·4096 + 14·256 + 2·16 + 13 = 20013).
const std::string kZhongUtf8 = "\xE4\xB8\xAD";                            // 中, U+4E2D
// A non-ASCII name with a space; the project file must list it by its UTF-8 bytes, as the file
// system stores it, and the compiled file must hold it under that name.
const std::string kPhotoName = "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE 1.png";  // "фото 1.png"

// Sets an environment variable for one test and puts the old value back.
class TScopedEnv {
  public:
    // The old value is kept only when the variable was set, so the destructor can unset a variable
    // that did not exist instead of leaving it set to an empty string.
    TScopedEnv(const char* name, const std::string& value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        // The final 1 makes setenv replace a value that is already there.
        setenv(name, value.c_str(), 1);
    }
    // Runs in reverse order of construction, so nested scopes that set the same variable restore
    // it correctly.
    ~TScopedEnv() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    // Copying is deleted because two copies would both restore the saved value, and the second
    // restore could undo a later change.
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

  private:
    // Holds the caller's pointer, not a copy, so the name must outlive the object; every caller
    // here passes a string literal.
    const char* FName;
    // Empty when the variable was unset at construction.
    std::optional<std::string> FOld;
};

// Answers the export's questions from a script and records what it was shown: "inform: ",
// "warn: ", "ask: " with the text, and "choose" for each file dialog.
class TScriptedPrompts : public TChmUserPrompts {
  public:
    // When the list runs out, ChooseFile returns an empty string, which the export treats as a
    // cancelled dialog (see NoCompilerAndDialogCancelledAborts).
    std::vector<std::string> files;  // answers of the file dialog in order; then cancel
    // When the list runs out, every further question is answered no.
    std::vector<bool> answers;       // answers of the yes/no questions in order; then no
    std::vector<std::string> log;

    // Each callback logs with a fixed prefix, so a test can compare the whole dialog sequence as
    // one vector.
    void Inform(const std::string& message) override { log.push_back("inform: " + message); }
    void Warn(const std::string& message) override { log.push_back("warn: " + message); }
    bool AskYesNo(const std::string& message) override {
        log.push_back("ask: " + message);
        // The short circuit advances FAnswer only while an answer is left, so extra questions read
        // no and never index past the end.
        return FAnswer < answers.size() && answers[FAnswer++];
    }
    std::string ChooseFile(const TCompilerFileRequest&) override {
        log.push_back("choose");
        // Each call consumes one scripted file, so three calls with three files return them in
        // order and a fourth returns empty.
        return FFile < files.size() ? files[FFile++] : std::string();
    }

  private:
    // Read positions in files and answers; they only move forward, so each scripted answer is used
    // once.
    size_t FFile = 0, FAnswer = 0;
};

// Every test gets its own settings.ini and a PATH that holds only what it puts there.
struct TUserPlaces {
    // Members initialise in declaration order: home must come first because bin and both
    // environment scopes are built from it, and in reverse order the environment is restored
    // before the temporary folder goes.
    twtest::TempDir home;
    std::string bin = home / "bin";
    // Points the settings file into the temporary home, so SettingsIniPath() resolves to
    // home/config/tomewise/settings.ini (checked in FindsTheStoredCompilerThenPath).
    TScopedEnv config{"XDG_CONFIG_HOME", home / "config"};
    // PATH holds only bin, so a compiler search finds nothing until PutOnPath adds a link; FindHhc
    // returns "" right after construction.
    TScopedEnv path{"PATH", bin};
    TUserPlaces() { fs::create_directories(bin); }
    // Adds a symlink called name pointing at target; with the default target, a link named "hhc"
    // still runs chmcmd.
    void PutOnPath(const std::string& name, const std::string& target = kChmcmd) {
        fs::create_symlink(target, JoinPath(bin, name));
    }
};

// Intro (with a child in Russian, a header of its own), Hidden (excluded, with a child Orphan
// that is not), and Empty (no file; its only child is excluded).
struct TChmFixture {
    twtest::TempDir dir;
    TDocProject project;
    std::string intro, details, hidden, orphan, empty, gone;
    std::string out;

    TChmFixture() {
        // The trailing slash matters: the fixture builds paths as RootPath() + "assets/..." with
        // no separator.
        project.SetRootPath(dir.path() + "/P/");
        // The ampersand checks escaping: the page header shows "A &amp; B" while the project
        // file's Title line keeps "A & B" as it stands.
        project.SetTitle("A & B");
        intro = project.AddTopic("Intro", "").ID();
        // A Cyrillic title, so the code page chosen is 1251 and the project file names
        // Language=0x419 Russian.
        details = project.AddTopic(kDetaliUtf8, intro).ID();
        hidden = project.AddTopic("Hidden", "").ID();
        // Excluded: it gets no page, and doc: links to it become "#".
        project.GetTopic(hidden).SetExcludeChm(true);
        // Not excluded itself, so it gets a page and an index entry, but it has no place in the
        // contents because its parent is left out.
        orphan = project.AddTopic("Orphan", hidden).ID();
        // No body file is ever written for this topic, so its page has an empty tw-body div; the
        // quotes and the Chinese character test escaping in titles.
        empty = project.AddTopic("Say \"hi\" " + kZhongUtf8, "").ID();
        gone = project.AddTopic("Gone", empty).ID();
        // Its only child is excluded, so the contents show an empty <UL> pair under it.
        project.GetTopic(gone).SetExcludeChm(true);
        // The body exercises most rewrites at once: the Product variable is resolved and escaped,
        // the invisible characters are stripped, links and asset paths are rewritten, only the
        // first table's first row is shaded, and text outside 1251 becomes references.
        Body(intro,
             "<p>Hello {var:Product}\xE2\x80\x8B</p><img src=\"assets/images/a.png\">"
             "<a href=\"doc:" +
                 details + "\">d</a><a href='doc:" + hidden +
                 "'>h</a>"
                 "<a href=\"doc:" +
                 kUnknown +
                 "\">u</a><a href=\"assets/files/g.pdf\">g</a>"
                 "<table><tr><td style=\"background-color:#ffffff\">" +
                 kPrivetUtf8 + " " + kZhongUtf8 +
                 "\xC2\xAD</td><th>x</th></tr><tr><td>2</td></tr></table><table><tr><td>t2</td></"
                 "tr></table>");
        Body(details, "<p>" + kDetaliUtf8 + "</p><a href=\"doc:" + intro + "\">back</a>");
        Body(hidden, "<p>secret</p>");
        Body(orphan, "<p>orphan</p>");
        // Only details has its own header, so intro falls back to the project title on the default
        // header background.
        twtest::WriteBytes(HeaderHtmlPath(project.RootPath(), details),
                           "<i>Kopf " + kZhongUtf8 + "</i>");
        // Surrounding spaces and the newline are trimmed; the page uses #ABCDEF as its header
        // background.
        twtest::WriteBytes(HeaderBackgroundPath(project.RootPath(), details), " #ABCDEF \n");
        twtest::WriteBytes(project.RootPath() + "assets/images/a.png", "PNG");
        twtest::WriteBytes(project.RootPath() + "assets/images/" + kPhotoName, "PHOTO");
        twtest::WriteBytes(project.RootPath() + "assets/files/g.pdf", "PDF");
        // The variable's value contains angle brackets, which must come out escaped as
        // Tome&lt;wise&gt; in the page.
        twtest::WriteBytes(
            project.RootPath() + "meta/reusable_content.json",
            "{\"variables\":[{\"name\":\"Product\",\"value\":\"Tome<wise>\"}],\"snippets\":[],"
            "\"conditions\":[]}");
        TProjectSettings settings;
        settings.CopyrightEnabled = true;
        settings.CopyrightText = "\xC2\xA9 2026 <A&B>";
        settings.DefaultHeaderBgColor = RgbColor(0x11, 0x22, 0x33);
        settings.DefaultPageBgColor = RgbColor(0xFF, 0xFF, 0xF0);
        // Saved where the export looks for the project's settings, so ExportChm and
        // WriteChmSources read the same values the test expects.
        settings.SaveToFile(TProjectSettings::DefaultSettingsPathForProject(project.RootPath()));
        SaveProjectToFolder(project);
        out = dir.path() + "/out";
    }
    // Writes straight to the topic's HtmlPath, bypassing the model, so a topic without a call
    // (empty) keeps no file.
    void Body(const std::string& id, const std::string& html) {
        twtest::WriteBytes(project.GetTopic(id).HtmlPath(), html);
    }
    std::string Page(const std::string& id) const {
        return twtest::ReadBytes(out + "/topics/" + id + ".html");
    }
    // The topics with a page, in the order the exporter writes them.
    std::vector<std::string> PagedIds() const {
        // Follows the order of Topics(), which the index file and the [FILES] list are expected to
        // follow too.
        std::vector<std::string> ids;
        for (const auto& [id, topic] : project.Topics())
            if (!topic->ExcludeChm()) ids.push_back(id);
        return ids;
    }
};

// One sitemap entry with CRLF line ends as the exporter writes them; title1251 must already be in
// code-page bytes and escaped, since it is pasted in as it stands.
std::string Item(const std::string& title1251, const std::string& id) {
    return "<LI><OBJECT type=\"text/sitemap\">\r\n<param name=\"Name\" value=\"" + title1251 +
           "\">\r\n<param name=\"Local\" value=\"topics/" + id + ".html\">\r\n</OBJECT>\r\n";
}

// The names chmls lists in a compiled file.
std::set<std::string> ChmNames(const std::string& chm) {
    std::string out, err;
    EXPECT_EQ(twtest::RunProgram("/usr/bin/chmls", {"-n", "list", chm}, &out, &err), 0) << err;
    std::set<std::string> names;
    // Only lines starting with '/' are entry names; other lines of chmls output are dropped.
    for (const std::string& line : SplitLines(out))
        if (!line.empty() && line.front() == '/') names.insert(line);
    return names;
}

// Unpacks a compiled file with chmlib's extractor into a fresh folder.
void ExtractChm(const std::string& chm, const std::string& folder) {
    std::string out, err;
    ASSERT_EQ(twtest::RunProgram("/usr/bin/extract_chmLib", {chm, folder}, &out, &err), 0)
        << out << err;
}

}  // namespace

TEST(ChmExport, SourceFilesAreTheExactBytes) {
    TChmFixture f;
    // Writes every source file without compiling; the returned list has one entry per paged topic
    // (checked below).
    std::vector<std::string> pages = WriteChmSources(f.project, f.out);

    // Links to the excluded and the unknown topic both become "#", paths gain "../" because pages
    // sit in topics/, and the first cell's own white background is replaced by transparent before
    // the added shading.
    const std::string body =
        "<p>Hello Tome&lt;wise&gt;</p><img src=\"../assets/images/a.png\"><a href=\"" + f.details +
        ".html\">d</a><a href=\"#\">h</a><a href=\"#\">u</a><a "
        "href=\"../assets/files/g.pdf\">g</a><table><tr>"
        "<td style=\"background-color: transparent\" bgcolor=\"#112233\" style=\"background-color: "
        "#112233;\">" +
        kPrivet1251 +
        " &#20013;</td><th bgcolor=\"#112233\" style=\"background-color: #112233;\">x</th></tr>"
        "<tr><td>2</td></tr></table><table><tr><td>t2</td></tr></table>";
    // The frame every page has: charset meta, escaped title, shared stylesheet, inline style with
    // the settings' page background, then header, body and footer.
    auto page = [](const std::string& title, const std::string& header,
                   const std::string& background, const std::string& body) {
        return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
               "charset=windows-1251\"><title>" +
               title +
               "</title>"
               "<link rel=\"stylesheet\" "
               "href=\"../style.css\"><style>body{margin:0;background:#FFFFF0;}"
               ".tw-header{padding:12px 16px;background:" +
               background +
               ";}.tw-body{padding:16px;}"
               ".tw-body p{margin:0;}.tw-footer{padding:10px "
               "16px;font-size:12px;color:#666;border-top:1px solid "
               "#d0d0d0;}</style></head><body><div class=\"tw-header\">" +
               header + "</div><div class=\"tw-body\">" + body +
               "</div><div class=\"tw-footer\">\xA9 2026 &lt;A&amp;B&gt;</div></body></html>";
    };
    // Intro has no header file, so the header is the project title in bold on the #fafafa
    // background.
    EXPECT_EQ(
        f.Page(f.intro),
        page("Intro", "<div style=\"font-size:14px;\"><b>A &amp; B</b></div>", "#fafafa", body));
    EXPECT_EQ(f.Page(f.details),
              page(kDetali1251, "<i>Kopf &#20013;</i>", "#ABCDEF",
                   "<p>" + kDetali1251 + "</p><a href=\"" + f.intro + ".html\">back</a>"));
    // The topic without a file has an empty body; excluded topics have no page. Titles are
    // escaped in the page like any text.
    EXPECT_NE(f.Page(f.empty).find("<div class=\"tw-body\"></div>"), std::string::npos);
    EXPECT_NE(f.Page(f.empty).find("<title>Say &quot;hi&quot; &#20013;</title>"),
              std::string::npos);
    EXPECT_FALSE(FileExists(f.out + "/topics/" + f.hidden + ".html"));
    EXPECT_FALSE(FileExists(f.out + "/topics/" + f.gone + ".html"));
    EXPECT_TRUE(FileExists(f.out + "/topics/" + f.orphan + ".html"));

    const std::string emptyTitle = "Say &quot;hi&quot; &#20013;";
    // Contents list Intro with Details below it, then the empty-file topic with an empty child
    // list; Hidden and its child Orphan are absent.
    EXPECT_EQ(twtest::ReadBytes(f.out + "/toc.hhc"),
              "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n<HTML>\r\n<HEAD>\r\n<meta "
              "http-equiv=\"Content-Type\" "
              "content=\"text/html; charset=windows-1251\">\r\n</HEAD>\r\n<BODY>\r\n<OBJECT "
              "type=\"text/site "
              "properties\"></OBJECT>\r\n<UL>\r\n" +
                  Item("Intro", f.intro) + "<UL>\r\n" + Item(kDetali1251, f.details) + "</UL>\r\n" +
                  Item(emptyTitle, f.empty) + "<UL>\r\n</UL>\r\n</UL>\r\n</BODY>\r\n</HTML>\r\n");

    // Unlike the contents, the index is flat and holds every paged topic, Orphan included.
    const std::map<std::string, std::string> titles = {
        {f.intro, "Intro"}, {f.details, kDetali1251}, {f.orphan, "Orphan"}, {f.empty, emptyTitle}};
    std::string index = "<HTML><BODY><UL>\r\n";
    std::string files;
    for (const std::string& id : f.PagedIds()) {
        index += Item(titles.at(id), id);
        files += "topics/" + id + ".html\r\n";
    }
    EXPECT_EQ(twtest::ReadBytes(f.out + "/index.hhk"), index + "</UL></BODY></HTML>\r\n");

    // Asset names are the file system's bytes (the compiler opens the files by them).
    EXPECT_EQ(
        twtest::ReadBytes(f.out + "/project.hhp"),
        "[OPTIONS]\r\nCompiled file=help.chm\r\nContents file=toc.hhc\r\nIndex file=index.hhk\r\n"
        "Default topic=topics/" +
            f.intro +
            ".html\r\nFull-text search=Yes\r\nLanguage=0x419 Russian\r\nTitle=A & B\r\n"
            "Binary Index=No\r\n\r\n[FILES]\r\ntoc.hhc\r\nindex.hhk\r\n" +
            files + "style.css\r\nassets/files/g.pdf\r\nassets/images/a.png\r\nassets/images/" +
            kPhotoName + "\r\n");
    EXPECT_EQ(pages.size(), f.PagedIds().size());

    TProjectSettings settings;
    settings.LoadFromFile(TProjectSettings::DefaultSettingsPathForProject(f.project.RootPath()));
    // The CSS is a fixed base followed by the settings CSS in its CHM flavour, built from the same
    // saved settings file the export read.
    EXPECT_EQ(twtest::ReadBytes(f.out + "/style.css"),
              "body{font-family:Segoe UI,Arial;line-height:1.5;}p{margin:0;}" +
                  BuildSettingsCss(&settings, TCssFlavour::Chm));
    EXPECT_EQ(twtest::ReadBytes(f.out + "/assets/images/" + kPhotoName), "PHOTO");
}

TEST(ChmExport, DefaultTopicSkipsExcludedRoots) {
    // Roots: an excluded one whose first child is excluded too but has a paged grandchild, then
    // a paged one. The search goes below excluded topics only.
    twtest::TempDir dir;
    TDocProject project;
    project.SetRootPath(dir.path() + "/");
    std::string r1 = project.AddTopic("R1", "").ID();
    std::string c1 = project.AddTopic("C1", r1).ID();
    std::string g1 = project.AddTopic("G1", c1).ID();
    std::string r2 = project.AddTopic("R2", "").ID();
    project.GetTopic(r1).SetExcludeChm(true);
    project.GetTopic(c1).SetExcludeChm(true);
    // R1 and C1 are excluded, so the search goes down through them and finds G1 before it reaches
    // the paged root R2.
    EXPECT_EQ(FirstChmTopic(project), "topics/" + g1 + ".html");
    project.GetTopic(g1).SetExcludeChm(true);
    // With R1's whole branch excluded, the next root R2 is the default topic.
    EXPECT_EQ(FirstChmTopic(project), "topics/" + r2 + ".html");
    // A cycle read from disk does not hang the search.
    project.GetTopic(g1).Children().push_back(r1);
    project.GetTopic(r2).SetExcludeChm(true);
    EXPECT_EQ(FirstChmTopic(project), "");

    // Without a reachable page the first written page is the default topic; without pages the
    // line is left out.
    struct Case {
        std::string defaultTopic;
        std::vector<std::string> pages;
        std::string line;
    } cases[] = {
        {"topics/X.html", {"topics/Y.html"}, "Default topic=topics/X.html\r\n"},
        {"", {"topics/Y.html", "topics/Z.html"}, "Default topic=topics/Y.html\r\n"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        // The second field is the default topic and the third the title; the page list supplies
        // the fallback default and the [FILES] entries.
        WriteChmProject(dir.path(), {"help.chm", c.defaultTopic, "", kCodePage1251}, c.pages);
        std::string hhp = twtest::ReadBytes(dir / "project.hhp");
        if (c.line.empty()) {
            EXPECT_EQ(hhp.find("Default topic="), std::string::npos) << hhp;
        } else {
            // The Default topic line, when present, sits between the Index file and Full-text
            // search lines.
            EXPECT_NE(hhp.find("Index file=index.hhk\r\n" + c.line + "Full-text search=Yes\r\n"),
                      std::string::npos)
                << hhp;
        }
    }
}

TEST(ChmExport, TitlesAreOneLineOfVisibleText) {
    // A line break in the project title would start lines of the project file of its own.
    twtest::TempDir dir;
    struct Case {
        std::string title, expected;
    } cases[] = {
        {"Guide\r\n[FILES]\r\n/etc/passwd", "Title=Guide  [FILES]  /etc/passwd\r\n"},
        {" \t ", ""},
        {"Soft\xC2\xAD"
         "ware\xE2\x80\x8B",
         "Title=Software\r\n"},
    };
    for (const Case& c : cases) {
        WriteChmProject(dir.path(), {"help.chm", "topics/A.html", c.title, kCodePage1252}, {});
        const std::string hhp = twtest::ReadBytes(dir / "project.hhp");
        // A title that is empty after trimming drops the Title line entirely.
        if (c.expected.empty())
            EXPECT_EQ(hhp.find("Title="), std::string::npos) << hhp;
        else
            EXPECT_NE(hhp.find("\r\n" + c.expected + "Binary Index=No\r\n\r\n[FILES]\r\n"),
                      std::string::npos)
                << hhp;
        // No line may begin with the injected path, which proves no break survived.
        EXPECT_EQ(hhp.find("\n/etc/passwd"), std::string::npos) << hhp;
    }

    // Invisible characters would be references the contents show as they stand.
    TDocProject project;
    project.SetRootPath(dir.path() + "/");
    project.AddTopic(
        "Soft\xC2\xAD"
        "ware\xE2\x80\x8B",
        "");
    // The untitled project gives the first entry ""; the topic title loses both invisible
    // characters.
    EXPECT_EQ(ChmTitles(project), (std::vector<std::string>{"", "Software"}));
    WriteChmContents(project, dir.path(), kCodePage1252);
    // The contents file holds the cleaned title, not references for the stripped characters.
    EXPECT_NE(twtest::ReadBytes(dir / "toc.hhc").find("value=\"Software\""), std::string::npos);
}

TEST(ChmExport, ShadeFirstTableRow) {
    // The shade is inserted before each first-row cell's closing '>', so existing attributes stay
    // in place ahead of it.
    const std::string shade = " bgcolor=\"#EEE\" style=\"background-color: #EEE;\">";
    struct Case {
        std::string body, expected;
    } cases[] = {
        {"<p>no table</p>", "<p>no table</p>"},
        {"<TABLE><TR class=\"h\"><TD>a</TD><th style=\"x\">b</th></TR><tr><td>c</td></tr></TABLE>",
         "<TABLE><TR class=\"h\"><TD" + shade + "a</TD><th style=\"x\"" + shade +
             "b</th></TR><tr><td>c</td></tr></TABLE>"},
        {"<table><tr>\n<td>1</td>\n</tr></table><table><tr><td>2</td></tr></table>",
         "<table><tr>\n<td" + shade + "1</td>\n</tr></table><table><tr><td>2</td></tr></table>"},
        {"<track src=\"x\"><table><tr><tdx>no</tdx><td>yes</td></tr></table>",
         "<track src=\"x\"><table><tr><tdx>no</tdx><td" + shade + "yes</td></tr></table>"},
        {"<tr><td>never closed", "<tr><td>never closed"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShadeFirstTableRow(c.body, "#EEE"), c.expected) << c.body;
}

TEST(ChmExport, StripInvisibleCharacters) {
    // Five characters are removed from between the letters, leaving "abcde".
    EXPECT_EQ(StripInvisibleCharacters("\xEF\xBB\xBF"
                                       "a\xE2\x80\x8B"
                                       "b\xE2\x80\x8C\xE2\x80\x8D"
                                       "c\xE2\x81\xA0"
                                       "d\xC2\xAD"
                                       "e"),
              "abcde");
    // Neighbours of the removed characters stay whole.
    EXPECT_EQ(StripInvisibleCharacters("\xE2\x80\x8A\xE2\x80\x8E\xC2\xA0\xE2\x81\xA1"),
              "\xE2\x80\x8A\xE2\x80\x8E\xC2\xA0\xE2\x81\xA1");
}

TEST(ChmExport, CodePage1251KeepsEveryCharacter) {
    struct Case {
        std::string html, expected;
    } cases[] = {
        {"plain <b>ASCII</b>", "plain <b>ASCII</b>"},
        {kPrivetUtf8 + " \xE2\x82\xAC \xC2\xA9",
         kPrivet1251 + " \x88 \xA9"},  // euro sign and copyright
        {"<p title=\"" + kZhongUtf8 + "\">" + kZhongUtf8 + "</p>",
         "<p title=\"&#20013;\">&#20013;</p>"},
        {"\xF0\x9F\x98\x80 \xC3\xA9", "&#128512; &#233;"},  // beyond the BMP; Latin letters
        {"<STYLE>p:after{content:\"\xF0\x9F\x98\x80\"}</STYLE>\xF0\x9F\x98\x80",
         "<STYLE>p:after{content:\"\\1F600 \"}</STYLE>&#128512;"},
        {"<script type=\"x\">s=\"" + kZhongUtf8 + "\xF0\x9F\x98\x80\";</script>" + kZhongUtf8,
         "<script type=\"x\">s=\"\\u4E2D\\uD83D\\uDE00\";</script>&#20013;"},
        {"<styles>" + kZhongUtf8, "<styles>&#20013;"},
        {"bad \xFF byte", "bad &#65533; byte"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlToCodePage(c.html, kCodePage1251), c.expected) << c.html;
    // Contents and index have no style elements: references everywhere.
    EXPECT_EQ(TextToCodePage("<style>" + kZhongUtf8, kCodePage1251), "<style>&#20013;");
    // Going back, a byte without a mapping comes out as the replacement character's UTF-8 bytes.
    EXPECT_EQ(CodePageToUtf8(kPrivet1251 + "\x88\x98", kCodePage1251),
              kPrivetUtf8 + "\xE2\x82\xAC\xEF\xBF\xBD");
}

TEST(ChmExport, EveryCodePageConvertsBothWays) {
    struct Case {
        TCodePage codePage;
        std::string utf8, bytes;
    } cases[] = {
        {kCodePage1252, "à ç € Œ", "\xE0 \xE7 \x80 \x8C"},
        {kCodePage1250, "Łódź ż ş",
         "\xA3\xF3"
         "d\x9F \xBF \xBA"},
        {kCodePage1253, "Αα ή", "\xC1\xE1 \xDE"},
        {kCodePage1254, "ğ ı ş", "\xF0 \xFD \xFE"},
        {kCodePage1257, "ų ė ā", "\xF8 \xEB \xE2"},
        {kCodePage1251, "Привет №", kPrivet1251 + " \xB9"},
    };
    for (const Case& c : cases) {
        const int number = c.codePage.number;
        // CodePageHolds says whether each character converts to a byte; the held flag of
        // HtmlToCodePage must agree.
        EXPECT_TRUE(CodePageHolds(c.codePage, c.utf8)) << number;
        bool held = false;
        EXPECT_EQ(HtmlToCodePage(c.utf8, c.codePage, &held), c.bytes) << number;
        EXPECT_TRUE(held) << number;
        // A CSS escape still means a character the code page lacks, so held turns false even
        // though the output stays valid.
        HtmlToCodePage("<style>" + kZhongUtf8 + "</style>" + c.utf8, c.codePage, &held);
        EXPECT_FALSE(held) << number;
        // The conversion runs both ways: the bytes must give back the same UTF-8.
        EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.utf8) << number;
        // A character the code page lacks is a reference, and the text no longer fits.
        EXPECT_FALSE(CodePageHolds(c.codePage, c.utf8 + kZhongUtf8)) << number;
        EXPECT_EQ(TextToCodePage("a" + kZhongUtf8, c.codePage), "a&#20013;") << number;
    }
    EXPECT_TRUE(CodePageHolds(kCodePage1252, "plain ASCII"));
    EXPECT_FALSE(CodePageHolds(kCodePage1252, "bad \xFF byte"));
    EXPECT_FALSE(CodePageHolds(kCodePage1252, "Привет"));
    EXPECT_FALSE(CodePageHolds(kCodePage1251, "à"));
}

// The flag says whether the page text fits 1251; titles decide first, and the flag only matters
// when titles are plain ASCII.
TEST(ChmExport, ChoosesTheCodePageThatHoldsEveryTitle) {
    struct Case {
        std::vector<std::string> titles;
        bool pageTextFits1251;
        int expected;
    } cases[] = {
        {{"Справка", "Привет"}, true, 1251},
        {{"Справка", "Привет"}, false, 1251},  // page text in references, titles intact
        {{"Help", "Intro"}, true, 1251},
        {{"Help", "Intro"}, false, 1252},  // English titles with accented page text
        {{"Help", "Tomates à la Française"}, true, 1252},
        {{"Pomoc", "Łódź", "żaba"}, true, 1250},
        {{"Çà et là", "Şekil"}, true, 1254},  // 1252 lacks ş, 1250 lacks à
        {{"Βοήθεια"}, true, 1253},
        {{"Yardım", "ağaç"}, true, 1254},
        {{"Lietuvių", "ėė"}, true, 1257},
        {{"Справка", "Βοήθεια"}, true, 1251},  // no code page holds both
        {{"Help", "Say " + kZhongUtf8}, true, 1251},
        {{}, false, 1252},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& title : c.titles) label += title + " | ";
        EXPECT_EQ(ChooseChmCodePage(c.titles, c.pageTextFits1251).number, c.expected) << label;
    }
}

// Projects in several languages published and compiled: the code page and language of the
// files, and the first topic's title as the contents, index, page and compiled file hold it.
TEST(ChmExport, TitlesKeepTheirLettersInTheChosenCodePage) {
    // chmcmd is on PATH, so ExportChm finds a compiler and the scripted prompts are never used.
    TUserPlaces places;
    places.PutOnPath("chmcmd");
    const std::string kSpravka1251 = "\xD1\xEF\xF0\xE0\xE2\xEA\xE0";
    struct Case {
        std::string projectTitle;
        std::vector<std::string> topicTitles;  // the first topic has the body
        std::string body;
        int codePage;
        std::string language;  // the value of the Language line
        unsigned languageId;
        // In the code page: the project title, the first and second topic titles, the body.
        std::string projectBytes, titleBytes, secondBytes, bodyBytes;
        // Pages escape title text while contents keep it as it stands, so this is set only where
        // the two differ.
        std::string secondInPage = "";  // the second title escaped in its page, when it differs
    } cases[] = {
        {"Cuisine française",
         {"Tomates à la Française", "Œufs & <jambon>"},
         "<p>Crème brûlée</p>",
         1252,
         "0x409 English (United States)",
         0x409,
         "Cuisine fran\xE7"
         "aise",
         "Tomates \xE0 la Fran\xE7"
         "aise",
         "\x8C"
         "ufs & <jambon>",
         "<p>Cr\xE8me br\xFBl\xE9"
         "e</p>",
         "\x8C"
         "ufs &amp; &lt;jambon&gt;"},
        {"Справка",
         {"Привет", "Детали"},
         "<p>Привет, café</p>",
         1251,
         "0x419 Russian",
         0x419,
         kSpravka1251,
         kPrivet1251,
         kDetali1251,
         "<p>" + kPrivet1251 + ", caf&#233;</p>"},
        {"Справка",
         {"Привет", "Βοήθεια"},
         "<p>Αα</p>",
         1251,
         "0x419 Russian",
         0x419,
         kSpravka1251,
         kPrivet1251,
         "&#914;&#959;&#942;&#952;&#949;&#953;&#945;",
         "<p>&#913;&#945;</p>"},
        {"Pomoc",
         {"Łódź i żaba", "Zażółć"},
         "<p>ł</p>",
         1250,
         "0x405 Czech",
         0x405,
         "Pomoc",
         "\xA3\xF3"
         "d\x9F i \xBF"
         "aba",
         "Za\xBF\xF3\xB3\xE6",
         "<p>\xB3</p>"},
        {"Βοήθεια",
         {"Αρχική σελίδα", "Β"},
         "<p>α</p>",
         1253,
         "0x408 Greek",
         0x408,
         "\xC2\xEF\xDE\xE8\xE5\xE9\xE1",
         "\xC1\xF1\xF7\xE9\xEA\xDE \xF3\xE5\xEB\xDF\xE4\xE1",
         "\xC2",
         "<p>\xE1</p>"},
        {"Yardım",
         {"Dosya ağacı ve şekil", "Ş"},
         "<p>ı</p>",
         1254,
         "0x41F Turkish",
         0x41F,
         "Yard\xFDm",
         "Dosya a\xF0"
         "ac\xFD ve \xFE"
         "ekil",
         "\xDE",
         "<p>\xFD</p>"},
        {"Pagalba",
         {"Lietuvių kalba", "ė"},
         "<p>ā</p>",
         1257,
         "0x425 Estonian",
         0x425,
         "Pagalba",
         "Lietuvi\xF8 kalba",
         "\xEB",
         "<p>\xE2</p>"},
        // English titles: the page text decides.
        {"Help",
         {"Intro", "More"},
         "<p>café</p>",
         1252,
         "0x409 English (United States)",
         0x409,
         "Help",
         "Intro",
         "More",
         "<p>caf\xE9</p>"},
        {"Help",
         {"Intro", "More"},
         "<p>Привет</p>",
         1251,
         "0x419 Russian",
         0x419,
         "Help",
         "Intro",
         "More",
         "<p>" + kPrivet1251 + "</p>"},
    };
    // Two bytes, low first: 0x419 gives "\x19\x04", the same bytes
    // CompiledFileKeepsCyrillicAndChinese looks for.
    auto le16 = [](unsigned value) {
        return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topicTitles.front());
        twtest::TempDir dir;
        TDocProject project;
        project.SetRootPath(dir.path() + "/P/");
        project.SetTitle(c.projectTitle);
        const std::string first = project.AddTopic(c.topicTitles[0], "").ID();
        const std::string second = project.AddTopic(c.topicTitles[1], first).ID();
        twtest::WriteBytes(project.GetTopic(first).HtmlPath(), c.body);
        SaveProjectToFolder(project);
        const std::string out = dir / "out";
        TScriptedPrompts prompts;
        // Runs the whole export, including the compile, into a fresh out folder per case.
        const std::string chm = ExportChm(project, out, prompts);

        const std::string charset = "charset=windows-" + std::to_string(c.codePage) + "\">";
        const std::string hhp = twtest::ReadBytes(out + "/project.hhp");
        // The Language and Title lines must be adjacent and carry the project title in the chosen
        // code page.
        EXPECT_NE(hhp.find("\r\nLanguage=" + c.language + "\r\nTitle=" + c.projectBytes + "\r\n"),
                  std::string::npos)
            << hhp;
        auto item = [](const std::string& title) {
            return "<param name=\"Name\" value=\"" + title + "\">";
        };
        const std::string toc = twtest::ReadBytes(out + "/toc.hhc");
        EXPECT_NE(toc.find(charset), std::string::npos) << toc;
        EXPECT_NE(toc.find(item(c.titleBytes)), std::string::npos) << toc;
        EXPECT_NE(toc.find(item(c.secondBytes)), std::string::npos) << toc;
        const std::string index = twtest::ReadBytes(out + "/index.hhk");
        EXPECT_NE(index.find(item(c.titleBytes)), std::string::npos) << index;
        const std::string page = twtest::ReadBytes(out + "/topics/" + first + ".html");
        // rfind(..., 0) == 0 checks that the page starts with this text: charset meta, then title.
        EXPECT_EQ(page.rfind("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; " +
                                 charset + "<title>" + c.titleBytes + "</title>",
                             0),
                  0u)
            << page;
        EXPECT_NE(page.find(c.bodyBytes), std::string::npos) << page;
        // Titles in pages are escaped like any text.
        const std::string secondPage = twtest::ReadBytes(out + "/topics/" + second + ".html");
        const std::string& secondInPage = c.secondInPage.empty() ? c.secondBytes : c.secondInPage;
        EXPECT_NE(secondPage.find(charset + "<title>" + secondInPage + "</title>"),
                  std::string::npos)
            << secondPage;

        // The compiled file opens, holds the contents as written, names the language and the
        // caption, and titles every page for the search (no "Untitled").
        EXPECT_TRUE(ChmNames(chm).count("/topics/" + first + ".html"));
        const std::string x = dir / "x";
        ExtractChm(chm, x);
        // The compiled contents must match the written file byte for byte, so nothing was
        // re-encoded in compiling.
        EXPECT_EQ(twtest::ReadBytes(x + "/toc.hhc"), toc);
        const std::string system = twtest::ReadBytes(x + "/#SYSTEM");
        // The #SYSTEM record with these header bytes must carry the language id the project file
        // names.
        EXPECT_NE(system.find(std::string("\x04\x00\x24\x00", 4) + le16(c.languageId)),
                  std::string::npos);
        // The caption record's length is the title's byte count plus one for the terminating zero
        // that follows it.
        EXPECT_NE(system.find(std::string("\x03\x00", 2) + le16(c.projectBytes.size() + 1) +
                              c.projectBytes + '\0'),
                  std::string::npos);
        const std::string strings = twtest::ReadBytes(x + "/#STRINGS");
        // Each page title is stored zero-terminated in #STRINGS, so the search shows it instead of
        // a placeholder.
        EXPECT_NE(strings.find('\0' + c.titleBytes + '\0'), std::string::npos);
    }
}

TEST(ChmCompiler, FindsTheStoredCompilerThenPath) {
    TUserPlaces places;
    // PATH holds only the empty bin folder, so nothing is found.
    EXPECT_EQ(FindHhc(), "");
    places.PutOnPath("hhc");
    EXPECT_EQ(FindHhc(), places.bin + "/hhc");
    places.PutOnPath("chmcmd");
    // With both names on PATH, chmcmd is preferred over hhc.
    EXPECT_EQ(FindHhc(), places.bin + "/chmcmd");  // chmcmd before hhc

    // A stored path wins while its file exists; a stale one is ignored but stays stored.
    std::string stored = places.home / "tools/hhc";
    twtest::WriteBytes(stored, "");
    // Lower-case key and spaces around key and value: the stored path is still read, trimmed and
    // case-insensitively.
    twtest::WriteBytes(SettingsIniPath(),
                       "[General]\nX=1\n\n[chm]\n hhcpath = " + stored + " \nOther=2\n");
    EXPECT_EQ(LoadHhcPath(), stored);
    EXPECT_EQ(FindHhc(), stored);
    // Once the stored file is gone, the search falls back to PATH, yet the settings still hold the
    // old path.
    fs::remove(stored);
    EXPECT_EQ(FindHhc(), places.bin + "/chmcmd");
    EXPECT_EQ(LoadHhcPath(), stored);

    // Saving replaces the key and keeps every other line.
    SaveHhcPath("/opt/x/chmcmd");
    EXPECT_EQ(twtest::ReadBytes(SettingsIniPath()),
              "[General]\nX=1\n\n[chm]\nHhcPath=/opt/x/chmcmd\nOther=2\n");
    fs::remove(SettingsIniPath());
    // Without a settings file, saving creates one holding only the [CHM] section and the key.
    SaveHhcPath("/opt/y/hhc");
    EXPECT_EQ(twtest::ReadBytes(SettingsIniPath()), "[CHM]\nHhcPath=/opt/y/hhc\n");
    EXPECT_EQ(SettingsIniPath(), places.home / "config/tomewise/settings.ini");
}

TEST(ChmCompiler, AsksUntilACompilerIsChosenAndRemembersIt) {
    TUserPlaces places;
    twtest::WriteBytes(places.home / "notes.txt", "");
    TScriptedPrompts prompts;
    // Script: a file that exists but has the wrong name, then a path that does not exist, then
    // chmcmd; each wrong answer gets a warning and the dialog is shown again.
    prompts.files = {places.home / "notes.txt", places.home / "gone/hhc.exe", kChmcmd};
    std::optional<std::string> chosen = AskForHhc(prompts);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, kChmcmd);
    EXPECT_EQ(prompts.log,
              (std::vector<std::string>{
                  "choose", "warn: Please select the HTML Help compiler file named hhc.exe.",
                  "choose", "warn: The selected file does not exist.", "choose"}));
    // The accepted choice is stored, so the next search finds it without asking.
    EXPECT_EQ(LoadHhcPath(), kChmcmd);
    EXPECT_EQ(FindHhc(), kChmcmd);

    TScriptedPrompts cancel;
    // An empty script cancels the first dialog; AskForHhc returns no value and stores nothing.
    EXPECT_FALSE(AskForHhc(cancel));
    EXPECT_EQ(LoadHhcPath(), kChmcmd);  // nothing stored by a cancelled dialog
}

TEST(ChmCompiler, NoCompilerAndDialogCancelledAborts) {
    TUserPlaces places;
    TChmFixture f;
    TScriptedPrompts prompts;
    try {
        // PATH is empty and no path is stored, so the export informs once, opens the dialog once
        // and aborts when it is cancelled.
        ExportChm(f.project, f.out, prompts);
        FAIL() << "no abort";
    } catch (const TChmExportCancelled& e) {
        EXPECT_STREQ(e.what(), "CHM export was cancelled because hhc.exe was not selected.");
    }
    EXPECT_EQ(
        prompts.log,
        (std::vector<std::string>{
            "inform: Tomewise could not find the HTML Help compiler (hhc.exe).\n\nPlease select "
            "hhc.exe from the HTML Help Workshop folder.\nTomewise will remember this location for "
            "future CHM exports.",
            "choose"}));
    // The sources are written before the compiler is looked for, so they remain after the abort.
    EXPECT_TRUE(FileExists(f.out + "/project.hhp"));
    EXPECT_FALSE(FileExists(f.out + "/help.chm"));
}

TEST(ChmCompiler, ACompilerThatCannotRunOffersAnother) {
    TUserPlaces places;
    TChmFixture f;
    WriteChmSources(f.project, f.out);
    std::string broken = places.home / "tools/hhc";  // exists, but is no program
    twtest::WriteBytes(broken, "not a program");
    // A stored path that exists is found before PATH, so the compile tries to start it and fails.
    SaveHhcPath(broken);

    TScriptedPrompts no;
    no.answers = {false};
    // Answering no to the one question rethrows the start error instead of cancelling.
    EXPECT_THROW(CompileChm(f.out + "/project.hhp", f.out, no), TProcessStartError);
    ASSERT_EQ(no.log.size(), 1u);
    EXPECT_EQ(
        no.log[0].rfind("ask: Tomewise could not execute the configured HTML Help compiler:\n" +
                            broken + "\n\nCould not start:\n" + broken + "\n",
                        0),
        0u)
        << no.log[0];
    EXPECT_NE(no.log[0].find("\n\nWould you like to select a different hhc.exe file?"),
              std::string::npos);

    TScriptedPrompts yes;
    yes.answers = {true};
    yes.files = {kChmcmd};
    // Answering yes and choosing chmcmd compiles at once and stores the new choice.
    EXPECT_EQ(CompileChm(f.out + "/project.hhp", f.out, yes), f.out + "/help.chm");
    EXPECT_EQ(LoadHhcPath(), kChmcmd);
    EXPECT_EQ(twtest::ReadBytes(f.out + "/help.chm").substr(0, 4), "ITSF");

    // Declining to choose after the question is the same abort as at the first prompt.
    SaveHhcPath(broken);
    TScriptedPrompts cancel;
    cancel.answers = {true};
    // Yes, then a cancelled dialog, throws the cancel exception; the help.chm from the last
    // successful compile stays untouched.
    EXPECT_THROW(CompileChm(f.out + "/project.hhp", f.out, cancel), TChmExportCancelled);
    EXPECT_EQ(twtest::ReadBytes(f.out + "/help.chm").substr(0, 4), "ITSF");
}

TEST(ChmCompiler, AFailedCompileIsAnErrorAndKeepsThePreviousFile) {
    TUserPlaces places;
    places.PutOnPath("chmcmd");
    TChmFixture f;
    WriteChmSources(f.project, f.out);
    twtest::WriteBytes(f.out + "/help.chm", "ITSF earlier export");

    // A page listed in the project file is gone: chmcmd fails (and truncates its output file).
    fs::remove(f.out + "/topics/" + f.orphan + ".html");
    TScriptedPrompts prompts;
    try {
        CompileChm(f.out + "/project.hhp", f.out, prompts);
        FAIL() << "no error";
    } catch (const TChmExportCancelled&) {
        FAIL() << "abort";
    } catch (const TError& e) {
        std::string message = e.what();
        EXPECT_EQ(message.rfind("The HTML Help compiler failed with exit status ", 0), 0u)
            << message;
        EXPECT_NE(message.find(f.orphan + ".html"), std::string::npos)
            << message;  // chmcmd's own words
    }
    EXPECT_EQ(twtest::ReadBytes(f.out + "/help.chm"), "ITSF earlier export");
    // The aside copy is removed after it is put back, so only help.chm remains.
    EXPECT_FALSE(FileExists(f.out + "/help.chm.previous"));

    // chmcmd ends with status 0 and writes nothing for a project file it cannot find.
    try {
        // A zero exit status alone is not success: the compile must also have produced help.chm.
        CompileChm(f.out + "/missing.hhp", f.out, prompts);
        FAIL() << "no error";
    } catch (const TError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The HTML Help compiler did not write help.chm", 0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(twtest::ReadBytes(f.out + "/help.chm"), "ITSF earlier export");

    // A run killed while compiling left the good copy aside and a truncated file in place.
    fs::rename(f.out + "/help.chm", f.out + "/help.chm.previous");
    twtest::WriteBytes(f.out + "/help.chm", "");
    EXPECT_THROW(CompileChm(f.out + "/missing.hhp", f.out, prompts), TError);
    // The next failed compile puts the good copy back over the empty file.
    EXPECT_EQ(twtest::ReadBytes(f.out + "/help.chm"), "ITSF earlier export");
    // chmcmd is on PATH, so no compile in this test asked the user anything.
    EXPECT_TRUE(prompts.log.empty());
}

TEST(ChmExport, CompiledFileKeepsCyrillicAndChinese) {
    TUserPlaces places;
    places.PutOnPath("chmcmd");
    TChmFixture f;
    TScriptedPrompts prompts;
    TChmExportTimings timings;
    std::string chm = ExportChm(f.project, f.out, prompts, {}, &timings);
    EXPECT_EQ(chm, f.out + "/help.chm");
    EXPECT_TRUE(prompts.log.empty());
    // The compile step reports time spent, so the timing field must be filled.
    EXPECT_GT(timings.compile, 0);

    std::set<std::string> names = ChmNames(chm);
    for (const std::string& id : f.PagedIds())
        EXPECT_TRUE(names.count("/topics/" + id + ".html")) << id;
    for (const std::string& name :
         {std::string("/style.css"), std::string("/toc.hhc"), std::string("/index.hhk"),
          std::string("/assets/images/a.png"), "/assets/images/" + kPhotoName,
          std::string("/assets/files/g.pdf")})
        EXPECT_TRUE(names.count(name)) << name;
    // No binary keyword index: chmcmd would hold the titles there as question marks.
    EXPECT_FALSE(names.count("/$WWKeywordLinks/BTree"));

    std::string x = f.dir / "x";
    ExtractChm(chm, x);
    std::string page = twtest::ReadBytes(x + "/topics/" + f.intro + ".html");
    // The extracted page equals the source page byte for byte: the compile does not re-encode 1251
    // text or references.
    EXPECT_EQ(page, f.Page(f.intro));
    EXPECT_NE(page.find(kPrivet1251 + " &#20013;"), std::string::npos);
    EXPECT_NE(
        twtest::ReadBytes(x + "/topics/" + f.details + ".html").find("<p>" + kDetali1251 + "</p>"),
        std::string::npos);
    EXPECT_EQ(twtest::ReadBytes(x + "/toc.hhc"), twtest::ReadBytes(f.out + "/toc.hhc"));
    EXPECT_EQ(twtest::ReadBytes(x + "/index.hhk"), twtest::ReadBytes(f.out + "/index.hhk"));
    EXPECT_EQ(twtest::ReadBytes(x + "/assets/images/" + kPhotoName), "PHOTO");
    // The viewer reads titles in the code page of the language the project file names.
    std::string system = twtest::ReadBytes(x + "/#SYSTEM");
    // The bytes after the record header are 0x419 low byte first, the Russian language id the
    // project file names.
    EXPECT_NE(system.find(std::string("\x04\x00\x24\x00\x19\x04", 6)), std::string::npos);
}

TEST(ChmExport, PublishesTheUserManual) {
    TUserPlaces places;
    places.PutOnPath("chmcmd");
    twtest::TempDir work;
    fs::copy(twtest::SourceDir() + "/docs/manual", work.path(), fs::copy_options::recursive);
    // Points runtime file lookup at the build folder, so InstallRuntimeFiles can copy them into
    // the project.
    TScopedEnv data("TOMEWISE_DATA_DIR", twtest::BinDir());
    TDocProject project;
    OpenProject(work / "Tomewise.twp", project);
    EnsureProjectFolders(project.RootPath());
    InstallRuntimeFiles(project.RootPath());
    ASSERT_GT(project.Topics().size(), 10u);

    TScriptedPrompts prompts;
    const std::string out = ChmOutputFolder(project);
    size_t lastDone = 0;
    // The progress callback's last done count must equal the number of paged topics.
    std::string chm =
        ExportChm(project, out, prompts, [&](size_t done, size_t) { lastDone = done; });
    // ChmOutputFolder puts the output under the project's build/chm folder.
    EXPECT_EQ(chm, project.RootPath() + "build/chm/help.chm");

    std::set<std::string> names = ChmNames(chm);
    std::string x = work / "x";
    ExtractChm(chm, x);
    size_t pages = 0;
    for (const auto& [id, topic] : project.Topics()) {
        if (topic->ExcludeChm()) continue;
        ++pages;
        const std::string name = "/topics/" + id + ".html";
        EXPECT_TRUE(names.count(name)) << name;
        EXPECT_EQ(twtest::ReadBytes(x + name), twtest::ReadBytes(out + name)) << name;
    }
    EXPECT_EQ(lastDone, pages);
    EXPECT_TRUE(names.count("/style.css"));
    size_t assets = 0;
    // Every regular file under assets, in any subfolder, must be inside the compiled file with the
    // same bytes.
    for (const auto& entry : fs::recursive_directory_iterator(project.RootPath() + "assets")) {
        if (!entry.is_regular_file()) continue;
        ++assets;
        std::string name =
            "/assets/" + fs::relative(entry.path(), project.RootPath() + "assets").generic_string();
        EXPECT_TRUE(names.count(name)) << name;
        EXPECT_EQ(twtest::ReadBytes(x + name), twtest::ReadBytes(entry.path().string())) << name;
    }
    EXPECT_GT(assets, 0u);
}

TEST(ChmContents, DamagedTreePlacesEveryTopicOnce) {
    twtest::TempDir dir;
    TDocProject project;
    project.SetRootPath(dir.path() + "/");
    // The tree comes from the shared damaged-tree helper; the contents must still place each
    // checked topic exactly once.
    BuildDamagedTree(project, 200000);
    WriteChmContents(project, dir.path());
    std::string toc = twtest::ReadBytes(dir / "toc.hhc");
    auto count = [&](const std::string& needle) {
        size_t n = 0;
        // The search resumes one byte past each hit, so overlapping matches would be counted too.
        for (size_t at = toc.find(needle); at != std::string::npos; at = toc.find(needle, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"topics/D.html\""), 1u);
    EXPECT_EQ(count("\"topics/A.html\""), 1u);
    EXPECT_EQ(count("\"topics/C199999.html\""), 1u);
    // Equal counts of <UL> and </UL> mean every list opened in the contents is closed.
    EXPECT_EQ(count("<UL>"), count("</UL>"));
}
