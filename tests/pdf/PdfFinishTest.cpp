// The finished PDF manual read back with qpdf and poppler: bookmarks that mirror the topic tree,
// the project title, page numbers at the foot of every page and the contents page's numbers,
// printed by the real printer.
#include <gtest/gtest.h>

// qpdf's headers warn unless told that no code here uses its old smart pointer.
#define POINTERHOLDER_TRANSITION 4
#include <filesystem>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <regex>

#include "PdfToolOutput.h"
#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"
#include "publish/uExportPdf.h"
#include "publish/uPdfFinish.h"
#include "settings/uProjectSettings.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

using twtest::Collapse;
using twtest::Tool;

const std::string kTitle =
    "Caf\xC3\xA9 \xD0\xA0\xD1\x83\xD0\xBA\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xB4"
    "\xD1\x81\xD1\x82\xD0\xB2\xD0\xBE";  // "Café Руководство"
const std::string kCyrillic =
    "\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB0";  // "Настройка"
constexpr double kFootPt = 20 * 72 / 25.4;  // the lower page margin

std::string PageText(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    return Trim(Collapse(Tool("pdftotext", {"-f", n, "-l", n, pdf, "-"})));
}

struct TWord {
    double x0, y0, x1, y1;  // from the top left corner, in points
    std::string text;
};
struct TPage {
    double width = 0, height = 0;
    std::vector<TWord> words;
};

std::vector<TPage> Words(const std::string& pdf) {
    const std::string boxes = Tool("pdftotext", {"-bbox", pdf, "-"});
    static const std::regex page("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
    static const std::regex word(
        "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<");
    std::vector<TPage> pages;
    for (std::sregex_iterator p(boxes.begin(), boxes.end(), page), end; p != end; ++p) {
        TPage& out = pages.emplace_back();
        out.width = std::stod((*p)[1]), out.height = std::stod((*p)[2]);
        const size_t from = static_cast<size_t>(p->position() + p->length());
        const std::string body = boxes.substr(from, boxes.find("</page>", from) - from);
        for (std::sregex_iterator w(body.begin(), body.end(), word); w != end; ++w)
            out.words.push_back({std::stod((*w)[1]), std::stod((*w)[2]), std::stod((*w)[3]),
                                 std::stod((*w)[4]), (*w)[5]});
    }
    return pages;
}

struct TBookmark {
    std::string title;
    int depth;
    int page;  // from 1
    bool operator==(const TBookmark&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TBookmark& b) {
    return out << "{" << b.title << ", " << b.depth << ", " << b.page << "}";
}

// What a reader sees in the file: its bookmarks, its title and its contents page's links.
struct TReadBack {
    std::vector<TBookmark> bookmarks;
    std::string title, rawTitle;
    bool outlinesShown = false;
    struct TLink {
        QPDFObjectHandle::Rectangle rect;
        int page;  // where it leads, from 1
    };
    std::vector<TLink> firstPageLinks;  // top to bottom

    explicit TReadBack(const std::string& pdf) {
        QPDF q;
        q.processFile(pdf.c_str());
        std::map<QPDFObjGen, int> pageOf;
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
        for (size_t i = 0; i < pages.size(); ++i)
            pageOf[pages[i].getObjectHandle().getObjGen()] = static_cast<int>(i) + 1;
        QPDFOutlineDocumentHelper outlines(q);
        Walk(outlines.getTopLevelOutlines(), 0, pageOf);
        QPDFObjectHandle info = q.getTrailer().getKey("/Info");
        if (info.isDictionary() && info.getKey("/Title").isString()) {
            title = info.getKey("/Title").getUTF8Value();
            rawTitle = info.getKey("/Title").getStringValue();
        }
        outlinesShown = q.getRoot().getKey("/PageMode").isNameAndEquals("/UseOutlines");
        for (QPDFAnnotationObjectHelper& a : pages.at(0).getAnnotations("/Link")) {
            QPDFObjectHandle dest = outlines.resolveNamedDest(a.getObjectHandle().getKey("/Dest"));
            if (!dest.isArray()) continue;
            firstPageLinks.push_back({a.getRect(), pageOf[dest.getArrayItem(0).getObjGen()]});
        }
        std::sort(firstPageLinks.begin(), firstPageLinks.end(),
                  [](const TLink& a, const TLink& b) { return a.rect.ury > b.rect.ury; });
    }

    void Walk(std::vector<QPDFOutlineObjectHelper> items, int depth,
              std::map<QPDFObjGen, int>& pageOf) {
        for (QPDFOutlineObjectHelper& item : items) {
            bookmarks.push_back({item.getTitle(), depth, pageOf[item.getDestPage().getObjGen()]});
            Walk(item.getKids(), depth + 1, pageOf);
        }
    }
};

// Roots Introduction, Setup (children Installation é and Настройка, which has a child) and
// Reference (a long table); a root excluded from PDF with a child.
struct FinishFixture {
    twtest::TempDir dir;
    TDocProject project;
    std::string out;

    FinishFixture() {
        project.SetRootPath(dir.path() + "/Book/");
        project.SetTitle(kTitle);
        const std::string intro = project.AddTopic("Introduction", "").ID();
        const std::string setup = project.AddTopic("Setup", "").ID();
        const std::string install = project.AddTopic("Installation \xC3\xA9", setup).ID();
        const std::string cyrillic = project.AddTopic(kCyrillic, setup).ID();
        const std::string deep = project.AddTopic("Deep options", cyrillic).ID();
        const std::string hidden = project.AddTopic("Hidden", "").ID();
        project.GetTopic(hidden).SetExcludePdf(true);
        project.AddTopic("Hidden child", hidden);
        const std::string reference = project.AddTopic("Reference", "").ID();
        Body(intro, "<p>Welcome to the book.</p>");
        Body(setup, "<p>Before you start.</p>");
        Body(install, "<p>Run the installer.</p>");
        Body(cyrillic, "<p>Settings.</p>");
        Body(deep, "<p>Only for experts.</p>");
        // Long enough for three pages: its header row must come again on each.
        std::string table = "<table><thead><tr><th>Column head</th><th>Value</th></tr></thead>";
        for (int i = 1; i <= 120; ++i)
            table += "<tr><td>Row " + std::to_string(i) + "</td><td>v</td></tr>";
        Body(reference, table + "</table>");
        SaveProjectToFolder(project);
        out = dir / "out";
    }
    void Body(const std::string& id, const std::string& html) {
        twtest::WriteBytes(project.GetTopic(id).HtmlPath(), html);
    }
};

const std::vector<std::pair<std::string, int>> kTree = {
    {"Introduction", 0}, {"Setup", 0},        {"Installation \xC3\xA9", 1},
    {kCyrillic, 1},      {"Deep options", 2}, {"Reference", 0}};

// Every page has its number, alone, centred in the lower margin.
void ExpectPageNumbers(const std::string& pdf) {
    const std::vector<TPage> pages = Words(pdf);
    ASSERT_FALSE(pages.empty());
    for (size_t i = 0; i < pages.size(); ++i) {
        const TPage& page = pages[i];
        std::vector<TWord> foot;
        for (const TWord& w : page.words)
            if (w.y0 > page.height - kFootPt) foot.push_back(w);
        ASSERT_EQ(foot.size(), 1u) << "page " << i + 1;
        EXPECT_EQ(foot[0].text, std::to_string(i + 1));
        EXPECT_NEAR((foot[0].x0 + foot[0].x1) / 2, page.width / 2, 1.0) << "page " << i + 1;
    }
}

}  // namespace

// Printed in one piece and in three parts joined afterwards (one per top-level topic): the
// finished manual must not tell them apart.
class PdfFinishParts : public testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Printed, PdfFinishParts, testing::Values("1", "3"));

TEST_P(PdfFinishParts, BookmarksTitlePageNumbersAndContentsPage) {
    twtest::ScopedEnv parts("TOMEWISE_PDF_PARTS", GetParam());
    FinishFixture f;
    TPdfExportTimings timings;
    const std::string pdf = ExportPdf(f.project, f.out, {}, &timings);
    EXPECT_EQ(timings.join > 0, std::string(GetParam()) != "1");
    const TReadBack read(pdf);

    // One bookmark per published topic, in tree order and nested like the tree, each on the page
    // that shows its heading; top-level topics begin their page.
    ASSERT_EQ(read.bookmarks.size(), kTree.size());
    for (size_t i = 0; i < kTree.size(); ++i) {
        const TBookmark& b = read.bookmarks[i];
        EXPECT_EQ(b.title, kTree[i].first);
        EXPECT_EQ(b.depth, kTree[i].second) << b;
        const std::string text = PageText(pdf, b.page);
        if (b.depth == 0)
            EXPECT_EQ(text.rfind(b.title, 0), 0u) << b << ": " << text;
        else
            EXPECT_NE(text.find(b.title), std::string::npos) << b << ": " << text;
    }
    EXPECT_TRUE(read.outlinesShown);
    EXPECT_EQ(read.bookmarks[0].page, 2);  // after the contents page

    // The title, as UTF-16 with a byte-order mark.
    EXPECT_EQ(read.title, kTitle);
    EXPECT_EQ(read.rawTitle.substr(0, 2), "\xFE\xFF");
    EXPECT_EQ(Trim(Collapse(Tool("pdfinfo", {pdf}))).find("Title: " + kTitle + " "), 0u);

    // The contents page: the title, then each entry with the page its bookmark leads to, at the
    // right end of the entry's line.
    const std::string contents = PageText(pdf, 1);
    EXPECT_EQ(contents.rfind(kTitle + " Introduction", 0), 0u) << contents;
    EXPECT_EQ(contents.find("Hidden"), std::string::npos);
    ASSERT_EQ(read.firstPageLinks.size(), kTree.size());
    const TPage first = Words(pdf).at(0);
    for (size_t i = 0; i < kTree.size(); ++i) {
        const auto& link = read.firstPageLinks[i];
        EXPECT_EQ(link.page, read.bookmarks[i].page) << kTree[i].first;
        const double top = first.height - link.rect.ury, bottom = first.height - link.rect.lly;
        auto number = std::find_if(first.words.begin(), first.words.end(), [&](const TWord& w) {
            return w.text == std::to_string(link.page) && w.y0 >= top - 1 && w.y1 <= bottom + 1;
        });
        ASSERT_NE(number, first.words.end()) << kTree[i].first;
        EXPECT_NEAR(number->x1, link.rect.urx, 1.0) << kTree[i].first;
    }
    ExpectPageNumbers(pdf);

    // The long table's header row comes again on every page it runs over, and no row is cut.
    const TBookmark& reference = read.bookmarks.back();
    const int pages = static_cast<int>(Words(pdf).size());
    ASSERT_GE(pages, reference.page + 2);
    for (int p = reference.page; p <= pages; ++p)
        EXPECT_NE(PageText(pdf, p).find("Column head Value"), std::string::npos) << "page " << p;

    // Nothing is left beside the manual but what the export writes.
    for (const auto& entry : fs::directory_iterator(f.out))
        EXPECT_NE(entry.path().filename().string().rfind(".manual.pdf", 0), 0u) << entry.path();
}

TEST(PdfFinish, TheContentsPageCanBeSwitchedOff) {
    FinishFixture f;
    TProjectSettings settings;
    settings.PdfContents = false;
    settings.SaveToFile(TProjectSettings::DefaultSettingsPathForProject(f.project.RootPath()));
    const std::string pdf = ExportPdf(f.project, f.out);
    const TReadBack read(pdf);

    EXPECT_EQ(PageText(pdf, 1).rfind("Introduction Welcome to the book.", 0), 0u)
        << PageText(pdf, 1);
    EXPECT_EQ(PageText(pdf, 1).find(kTitle), std::string::npos);
    ASSERT_EQ(read.bookmarks.size(), kTree.size());
    const std::vector<int> pages = {1, 2, 2, 2, 2, 3};
    for (size_t i = 0; i < kTree.size(); ++i)
        EXPECT_EQ(read.bookmarks[i], (TBookmark{kTree[i].first, kTree[i].second, pages[i]}));
    EXPECT_EQ(read.title, kTitle);
    ExpectPageNumbers(pdf);
}

// Headings of varied text lengths fall at every height of the page; none may be the last line
// of a page, apart from the page number.
TEST(PdfFinish, AHeadingNeverEndsAPage) {
    twtest::TempDir dir;
    TDocProject project;
    project.SetRootPath(dir.path() + "/Book/");
    project.SetTitle("Book");
    const std::string id = project.AddTopic("Chapter", "").ID();
    std::string body;
    for (int i = 1; i <= 80; ++i) {
        body += "<h2>Heading " + std::to_string(i) + "</h2><p>";
        for (int w = 0; w < (i * 37) % 90 + 5; ++w) body += "word ";
        body += "end.</p>";
    }
    twtest::WriteBytes(project.GetTopic(id).HtmlPath(), body);
    SaveProjectToFolder(project);
    const std::string pdf = ExportPdf(project, dir / "out");
    const int pages = static_cast<int>(Words(pdf).size());
    ASSERT_GT(pages, 5);
    static const std::regex headingAtEnd("Heading [0-9]+ [0-9]+$");
    for (int p = 2; p <= pages; ++p)
        EXPECT_FALSE(std::regex_search(PageText(pdf, p), headingAtEnd))
            << "page " << p << ": " << PageText(pdf, p);
}

// The finisher on its own, given a printed manual and entries that do not all fit it.
TEST(PdfFinish, EntriesWithoutDestinationAndDamagedFiles) {
    twtest::TempDir dir;
    // Two sections, one with an id that needs escaping everywhere; only they are linked.
    const std::string odd = "odd \"id\" #1 \xC3\xA9";
    twtest::WriteBytes(dir / "manual.html",
                       "<!doctype html><meta charset=\"utf-8\"><nav style=\"display:none\">"
                       "<a href=\"#A\"></a><a href=\"#odd &quot;id&quot; #1 \xC3\xA9\"></a></nav>"
                       "<section id=\"A\"><h1>Alpha</h1><p>a</p></section>"
                       "<section id=\"odd &quot;id&quot; #1 \xC3\xA9\">"
                       "<h1 style=\"break-before:page\">Odd</h1><p>b</p></section>");
    const std::string printed = dir / "printed.pdf";
    PrintToPdf(dir / "manual.html", printed);
    const std::string printedBytes = twtest::ReadBytes(printed);

    struct Case {
        const char* what;
        std::vector<TManualEntry> entries;
        std::vector<TBookmark> bookmarks;
    };
    const Case cases[] = {
        {"all found", {{"A", "Alpha", 0}, {odd, "Odd", 1}}, {{"Alpha", 0, 1}, {"Odd", 1, 2}}},
        // An entry the PDF has no destination for gets no bookmark; its children move up.
        {"missing parent",
         {{"A", "Alpha", 0}, {"MISSING", "Missing", 1}, {odd, "Odd", 2}, {"A", "Again", 1}},
         {{"Alpha", 0, 1}, {"Odd", 1, 2}, {"Again", 1, 1}}},
        {"nothing found", {{"MISSING", "Missing", 0}, {"", "", 0}}, {}},
        {"no entries", {}, {}},
    };
    for (const Case& c : cases) {
        const std::string pdf = dir / "out/manual.pdf";
        twtest::WriteBytes(pdf, printedBytes);
        FinishManualPdf(pdf, {"T", c.entries, false});
        const TReadBack read(pdf);
        EXPECT_EQ(read.bookmarks, c.bookmarks) << c.what;
        EXPECT_EQ(read.title, "T");
        ExpectPageNumbers(pdf);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1)
            << c.what;
    }

    // A file qpdf cannot read: an error that names it, and no manual is left behind.
    const std::pair<const char*, std::string> damaged[] = {
        {"not a PDF", "<html>not a PDF</html>"},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : damaged) {
        const std::string pdf = dir / "bad/manual.pdf";
        twtest::WriteBytes(pdf, bytes);
        try {
            FinishManualPdf(pdf, {"T", {{"A", "Alpha", 0}}, true});
            ADD_FAILURE() << what << ": no error";
        } catch (const TError& e) {
            EXPECT_NE(std::string(e.what()).find("manual.pdf"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::is_empty(dir / "bad")) << what;
    }
}
