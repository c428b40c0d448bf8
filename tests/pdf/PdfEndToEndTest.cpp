// The PDF export with real printers: tomewise-print-pdf beside the test program and, when one
// is installed, a Chromium browser. The PDFs are read back with poppler's tools.
#include <gtest/gtest.h>

// qpdf's headers warn unless told that no code here uses its old smart pointer.
#define POINTERHOLDER_TRANSITION 4
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <regex>
#include <set>

#include "PdfToolOutput.h"
#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"
#include "publish/uExportPdf.h"
#include "publish/uHtmlUtils.h"
#include "reuse/uReusableContent.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

using twtest::Collapse;
using twtest::Tool;

using twtest::ScopedEnv;

// A folder name that only works when the page address is percent-encoded.
const std::string kAwkwardFolder = "Manual a#b 100% \xC3\xA9t\xC3\xA9";

std::string PdfText(const std::string& pdf) {
    return Collapse(Tool("pdftotext", {pdf, "-"}));
}

std::string PdfInfoField(const std::string& pdf, const std::string& field) {
    std::smatch m;
    std::string info = Tool("pdfinfo", {pdf});
    return std::regex_search(info, m, std::regex(field + ":\\s*([^\\n]*)")) ? m[1].str() : "";
}

// The named destinations the links on the pages from `fromPage` (counted from 1) jump to.
std::set<std::string> LinkDestinations(const std::string& pdf, size_t fromPage = 1) {
    QPDF q;
    q.processFile(pdf.c_str());
    std::set<std::string> ids;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
    for (size_t i = fromPage - 1; i < pages.size(); ++i)
        for (QPDFAnnotationObjectHelper& link : pages[i].getAnnotations("/Link")) {
            QPDFObjectHandle dest = link.getObjectHandle().getKey("/Dest");
            if (dest.isName()) ids.insert(dest.getName().substr(1));
        }
    return ids;
}

// The bookmarks' titles in order, all levels.
std::vector<std::string> BookmarkTitles(const std::string& pdf) {
    QPDF q;
    q.processFile(pdf.c_str());
    QPDFOutlineDocumentHelper outlines(q);
    std::vector<std::string> titles;
    std::function<void(std::vector<QPDFOutlineObjectHelper>)> walk = [&](auto items) {
        for (QPDFOutlineObjectHelper& item : items) {
            titles.push_back(item.getTitle());
            walk(item.getKids());
        }
    };
    walk(outlines.getTopLevelOutlines());
    return titles;
}

// Checks that no word on any page comes nearer to an edge than the margin; the page's number,
// stamped into the lower margin, is the one word allowed there.
void ExpectMargins(const std::string& pdf, double marginPt) {
    std::string boxes = Tool("pdftotext", {"-bbox", pdf, "-"});
    static const std::regex page("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
    static const std::regex word(
        "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<");
    size_t pages = 0, words = 0;
    for (std::sregex_iterator p(boxes.begin(), boxes.end(), page), end; p != end; ++p) {
        ++pages;
        const double width = std::stod((*p)[1]), height = std::stod((*p)[2]);
        size_t from = static_cast<size_t>(p->position() + p->length());
        size_t to = boxes.find("</page>", from);
        std::string body = boxes.substr(from, to - from);
        for (std::sregex_iterator w(body.begin(), body.end(), word); w != end; ++w) {
            ++words;
            const double x0 = std::stod((*w)[1]), y0 = std::stod((*w)[2]);
            const double x1 = std::stod((*w)[3]), y1 = std::stod((*w)[4]);
            if ((*w)[5] == std::to_string(pages) && y0 > height - marginPt && y1 < height) continue;
            EXPECT_TRUE(x0 >= marginPt && y0 >= marginPt && x1 <= width - marginPt &&
                        y1 <= height - marginPt)
                << "page " << pages << ": \"" << (*w)[5] << "\" at " << x0 << "," << y0 << "-" << x1
                << "," << y1;
        }
    }
    EXPECT_GT(pages, 0u);
    EXPECT_GT(words, 0u);
}

// The user manual copied into `parent`/kAwkwardFolder and prepared as the command line does.
std::string CopyUserManual(const std::string& parent, TDocProject& project) {
    const std::string folder = JoinPath(parent, kAwkwardFolder);
    fs::create_directories(folder);
    fs::copy(twtest::SourceDir() + "/docs/manual", folder, fs::copy_options::recursive);
    OpenProject(JoinPath(folder, "Tomewise.twp"), project);
    EnsureProjectFolders(project.RootPath());
    InstallRuntimeFiles(project.RootPath());
    return folder;
}

// Two topics, the first linking to the second and showing a picture.
void MakeSmallProject(const std::string& root, TDocProject& project) {
    project.SetRootPath(IncludeTrailingDelimiter(root));
    project.SetTitle("Small");
    std::string first = project.AddTopic("First steps", "").ID();
    std::string next = project.AddTopic("Next steps", first).ID();
    twtest::WriteBytes(project.TopicHtmlPath(first),
                       "<p>Read on in <a href=\"doc:" + next +
                           "\">the next topic</a>.</p>"
                           "<p><img src=\"assets/images/shot.png\"></p>");
    twtest::WriteBytes(project.TopicHtmlPath(next), "<p>Almost done.</p>");
    fs::create_directories(project.RootPath() + "assets/images");
    fs::copy_file(twtest::SourceDir() + "/docs/manual/Tomewise/assets/images/drag-drop.png",
                  project.RootPath() + "assets/images/shot.png");
    SaveProjectFile(JoinPath(ExtractFileDir(ExcludeTrailingDelimiter(root)), "Small.twp"), project);
}

std::string FindBrowser() {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    for (const char* name : {"chromium", "google-chrome", "microsoft-edge"}) {
        size_t start = 0;
        while (start <= rest.size()) {
            size_t colon = rest.find(':', start);
            std::string folder =
                rest.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            start = colon == std::string::npos ? rest.size() + 1 : colon + 1;
            if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
                return folder + "/" + name;
        }
    }
    return "";
}

constexpr double kMarginPt = 19.5 * 72 / 25.4;  // a little under 20 mm

}  // namespace

TEST(PdfEndToEnd, UserManualWithTheRealPrinter) {
    ASSERT_EQ(FindEdge(), twtest::BinDir() + "/tomewise-print-pdf");
    twtest::TempDir dir;
    TDocProject project;
    CopyUserManual(dir.path(), project);
    const std::string out = project.RootPath() + "build/pdf";

    std::string pdf;
    {
        ScopedEnv paper("LC_ALL", "de_DE.UTF-8");  // A4
        pdf = ExportPdf(project, out);
    }
    EXPECT_EQ(pdf, JoinPath(out, "manual.pdf"));
    EXPECT_EQ(twtest::ReadBytes(pdf).substr(0, 5), "%PDF-");
    EXPECT_NE(PdfInfoField(pdf, "Page size").find("A4"), std::string::npos);
    EXPECT_GT(std::stoi(PdfInfoField(pdf, "Pages")), 10);

    // Every heading, in tree order, with the first words of the first topic after its heading.
    TReusableProjectContent content;
    content.LoadFromProject(&project);
    std::vector<std::string> headings;
    std::set<std::string> published;
    std::string firstWords;
    project.WalkTree([&](const TTopic& topic, int) {
        if (topic.ExcludePdf()) return false;
        headings.push_back(Collapse(PdfHeadingText(project, topic.ID(), topic.Title())));
        published.insert(topic.ID());
        if (firstWords.empty()) {
            std::string text = HtmlToSearchText(
                ExpandReusableContent(content, ReadTextFile(project.TopicHtmlPath(topic.ID()))));
            firstWords = text.substr(0, text.find(' ', 40));
        }
        return true;
    });
    ASSERT_GT(headings.size(), 20u);
    const std::string text = PdfText(pdf);
    size_t at = 0;
    for (const std::string& heading : headings) {
        size_t found = text.find(heading, at);
        ASSERT_NE(found, std::string::npos)
            << "heading \"" << heading << "\" missing or out of order";
        at = found + heading.size();
    }
    EXPECT_NE(text.find(headings.front() + " " + firstWords), std::string::npos) << firstWords;

    // One bookmark per heading, in the same order.
    std::vector<std::string> bookmarks = BookmarkTitles(pdf);
    for (std::string& title : bookmarks) title = Collapse(title);
    EXPECT_EQ(bookmarks, headings);

    // Pictures are copied beside the manual and printed.
    std::string images = Tool("pdfimages", {"-list", pdf});
    EXPECT_GT(SplitLines(images).size(), 2u) << images;
    EXPECT_TRUE(FileExists(out + "/assets/images/main-window.png"));

    // Topic links are jumps to named destinations inside the document, one per section.
    std::set<std::string> jumps = LinkDestinations(pdf);
    ASSERT_FALSE(jumps.empty());
    const std::string dests = Tool("pdfinfo", {"-dests", pdf});
    for (const std::string& id : jumps) {
        EXPECT_TRUE(published.count(id)) << id;
        EXPECT_NE(dests.find("\"" + id + "\""), std::string::npos) << id;
    }
    ExpectMargins(pdf, kMarginPt);

    // Letter paper keeps the same margins; the new PDF replaces the old one.
    {
        ScopedEnv paper("LC_ALL", "en_US.UTF-8");
        ExportPdf(project, out);
    }
    EXPECT_NE(PdfInfoField(pdf, "Page size").find("letter"), std::string::npos);
    ExpectMargins(pdf, kMarginPt);
}

TEST(PdfEndToEnd, PrinterFailureIsAnErrorWithItsMessage) {
    twtest::TempDir dir;
    TDocProject project;
    MakeSmallProject(dir / "Small", project);
    const std::string out = dir / "out";
    // A folder in the way of the PDF: the printer cannot write and says so.
    twtest::WriteBytes(out + "/manual.pdf/keep", "x");
    try {
        ExportPdf(project, out);
        ADD_FAILURE() << "no error";
    } catch (const TError& e) {
        std::string message = e.what();
        EXPECT_EQ(message.rfind("The PDF printer ended with exit status ", 0), 0u) << message;
        EXPECT_NE(message.find("tomewise-print-pdf: "), std::string::npos) << message;
    }
    // What was written before printing stays for the author to open.
    EXPECT_NE(twtest::ReadBytes(out + "/manual.html").find("Next steps"), std::string::npos);
    EXPECT_TRUE(FileExists(out + "/style.css"));
    EXPECT_TRUE(FileExists(out + "/assets/images/shot.png"));
}

TEST(PdfEndToEnd, CommandLine) {
    twtest::TempDir dir;
    TDocProject project;
    MakeSmallProject(dir / (kAwkwardFolder + "/Small"), project);
    const std::string cli = twtest::BinDir() + "/tomewise-cli";
    const std::string twp = dir / (kAwkwardFolder + "/Small.twp");
    const std::string out = dir / (kAwkwardFolder + "/out");
    std::string stdoutText, stderrText;
    ASSERT_EQ(twtest::RunProgram(cli, {"publish", "--pdf", "--output", out, twp}, &stdoutText,
                                 &stderrText),
              0)
        << stderrText;
    EXPECT_EQ(stdoutText, out + "/manual.pdf\n");
    const std::string text = PdfText(out + "/manual.pdf");
    EXPECT_NE(text.find("First steps Read on in the next topic."), std::string::npos) << text;
    EXPECT_NE(text.find("Next steps Almost done."), std::string::npos) << text;
    // The topic link (the contents page on page 1 links every topic).
    EXPECT_EQ(LinkDestinations(out + "/manual.pdf", 2).size(), 1u);

    // A failed print (no time to print) fails the command with the printer's message and keeps
    // the manual of the last run.
    const std::string good = twtest::ReadBytes(out + "/manual.pdf");
    EXPECT_EQ(
        twtest::RunProgram(cli, {"publish", "--pdf", "--timeout", "0.001", "--output", out, twp},
                           &stdoutText, &stderrText),
        1);
    EXPECT_EQ(stdoutText, "");
    EXPECT_NE(stderrText.find("tomewise-print-pdf: "), std::string::npos) << stderrText;
    EXPECT_EQ(twtest::ReadBytes(out + "/manual.pdf"), good);
}

TEST(PdfEndToEnd, ChromiumFallbackTakesTheSameCommandLine) {
    const std::string browser = FindBrowser();
    if (browser.empty()) GTEST_SKIP() << "no Chromium-based browser on PATH";
    twtest::TempDir dir;
    TDocProject project;
    MakeSmallProject(dir / "Small", project);
    const std::string out = EnsureDir(dir / kAwkwardFolder);
    const std::string manual = out + "/manual.html", pdf = out + "/manual.pdf";
    twtest::WriteBytes(manual, BuildManualHtml(project, {false}));
    fs::copy(project.RootPath() + "assets", out + "/assets", fs::copy_options::recursive);

    PrintToPdf(manual, pdf, browser);
    EXPECT_GT(WaitForPdf(pdf, 5000), 0u);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("First steps Read on in the next topic."), std::string::npos) << text;
    // No header or footer with the date, the title or the address of the page.
    EXPECT_EQ(text.find("file:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Small"), std::string::npos) << text;
    EXPECT_EQ(LinkDestinations(pdf).size(), 1u);
    EXPECT_GT(SplitLines(Tool("pdfimages", {"-list", pdf})).size(), 2u);
    ExpectMargins(pdf, kMarginPt);
}
