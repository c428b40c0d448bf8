// The manual printed in parts side by side and joined, with the real printer: it must read like
// one print (text, pages, destinations, links across parts), and a part the printer cannot write
// fails the export.
#include <gtest/gtest.h>
// qpdf's headers warn unless told which of its pointer types we use: the standard ones.
#define POINTERHOLDER_TRANSITION 4

#include <cstdlib>
#include <filesystem>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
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
#include "publish/uPrintInParts.h"
#include "settings/uProjectSettings.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

using twtest::Collapse;
using twtest::Tool;

using twtest::ScopedEnv;

std::string PageText(const std::string& pdf, int page) {
    const std::string n = std::to_string(page + 1);
    return Collapse(Tool("pdftotext", {"-f", n, "-l", n, pdf, "-"}));
}

// What the PDF says about its pages, destinations and links, read with qpdf.
struct TPdfFacts {
    size_t pages = 0;
    std::map<std::string, int> destPage;  // name (without "/") -> page index
    struct TLink {
        int page;
        std::string dest;  // named target, "" when none
        std::string uri;
    };
    std::vector<TLink> links;
    std::string producer;
};

int PageIndexOf(QPDFObjectHandle dest, const std::map<QPDFObjGen, int>& pages) {
    if (dest.isDictionary()) dest = dest.getKey("/D");
    if (!dest.isArray() || dest.getArrayNItems() < 1) return -1;
    auto found = pages.find(dest.getArrayItem(0).getObjGen());
    return found == pages.end() ? -1 : found->second;
}

TPdfFacts ReadPdf(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    TPdfFacts facts;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    facts.pages = pages.size();
    std::map<QPDFObjGen, int> index;
    for (size_t i = 0; i < pages.size(); ++i)
        index[pages[i].getObjectHandle().getObjGen()] = static_cast<int>(i);
    QPDFObjectHandle dests = pdf.getRoot().getKey("/Dests");
    if (dests.isDictionary())
        for (const std::string& name : dests.getKeys())
            facts.destPage[name.substr(1)] = PageIndexOf(dests.getKey(name), index);
    for (size_t i = 0; i < pages.size(); ++i)
        for (QPDFAnnotationObjectHelper& annot : pages[i].getAnnotations("/Link")) {
            QPDFObjectHandle o = annot.getObjectHandle();
            TPdfFacts::TLink link{static_cast<int>(i), "", ""};
            if (o.getKey("/Dest").isName()) link.dest = o.getKey("/Dest").getName().substr(1);
            QPDFObjectHandle action = o.getKey("/A");
            if (action.isDictionary() && action.getKey("/URI").isString())
                link.uri = action.getKey("/URI").getStringValue();
            facts.links.push_back(link);
        }
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (info.isDictionary() && info.getKey("/Producer").isString())
        facts.producer = info.getKey("/Producer").getUTF8Value();
    return facts;
}

std::string Paragraphs(const std::string& topic, int count) {
    std::string html;
    for (int i = 1; i <= count; ++i)
        html += "<p>" + topic + " paragraph " + std::to_string(i) +
                " tells how the stock is counted, booked and kept in order.</p>";
    return html;
}

// Three top-level topics with children, several pages each; a child of the first links to a
// child of the last and back, and the first shows a picture. Top-level topics start a page, as
// they do in a printed manual, so where the parts are cut changes no page.
struct TPartsProject {
    TDocProject project;
    std::string root, out;
    std::string intro, setup, usage, reports, summary;  // ids

    explicit TPartsProject(const std::string& folder) {
        root = EnsureDir(JoinPath(folder, "Guide"));
        project.SetRootPath(IncludeTrailingDelimiter(root));
        project.SetTitle("Parts guide");
        intro = project.AddTopic("Introduction", "").ID();
        setup = project.AddTopic("Setting up", intro).ID();
        usage = project.AddTopic("Daily use", "").ID();
        reports = project.AddTopic("Reports", "").ID();
        summary = project.AddTopic("Summary reports", reports).ID();
        Write(intro, Paragraphs("Intro", 30) + "<p><img src=\"assets/images/shot.png\"></p>");
        Write(setup, Paragraphs("Setup", 40) + "<p>See <a href=\"doc:" + summary +
                         "\">the summary reports</a> for totals.</p>");
        Write(usage, Paragraphs("Usage", 60));
        Write(reports, Paragraphs("Reports", 30));
        Write(summary, Paragraphs("Summary", 30) + "<p>Back to <a href=\"doc:" + setup +
                           "\">setting up</a>; more on <a href=\"https://example.org/more\">the "
                           "web</a>.</p>");
        twtest::WriteBytes(root + "/styles/default.css",
                           "body{font-family:Arial;line-height:1.5;margin:0;}\r\n"
                           "h1 { break-before: page; }\r\n");
        fs::create_directories(root + "/assets/images");
        fs::copy_file(twtest::SourceDir() + "/docs/manual/Tomewise/assets/images/drag-drop.png",
                      root + "/assets/images/shot.png");
        SaveProjectFile(JoinPath(folder, "Guide.twp"), project);
        out = JoinPath(folder, "out");
    }
    void Write(const std::string& id, const std::string& html) {
        twtest::WriteBytes(project.TopicHtmlPath(id), html);
    }
    std::vector<std::string> Ids() const { return {intro, setup, usage, reports, summary}; }
    // manual.html, style.css and assets as the export writes them, without printing.
    std::string WriteManual() {
        fs::create_directories(out);
        const std::string manual = JoinPath(out, "manual.html");
        twtest::WriteBytes(manual, BuildManualHtml(project));
        twtest::WriteBytes(JoinPath(out, "style.css"), PdfStyleSheet(project, TProjectSettings()));
        fs::copy(root + "/assets", out + "/assets", fs::copy_options::recursive);
        return manual;
    }
};

}  // namespace

TEST(PdfPartsPrint, PartsJoinedReadLikeOnePrint) {
    ASSERT_EQ(FindEdge(), twtest::BinDir() + "/tomewise-print-pdf");
    twtest::TempDir dir;
    TPartsProject guide(dir.path());
    const std::string manual = guide.WriteManual();
    const std::string whole = guide.out + "/whole.pdf", joined = guide.out + "/joined.pdf";
    EXPECT_EQ(PrintManualInParts(manual, whole, 0, {}, 1).parts, 1u);
    const TPartsPrintReport report = PrintManualInParts(manual, joined, 0, {}, 3);
    EXPECT_EQ(report.parts, 3u);
    EXPECT_GT(report.join, 0.0);
    EXPECT_EQ(twtest::FileNamesContaining(guide.out, "-part-"), std::vector<std::string>{});

    const TPdfFacts one = ReadPdf(whole), parts = ReadPdf(joined);
    EXPECT_GT(one.pages, 6u);
    EXPECT_EQ(parts.pages, one.pages);
    EXPECT_EQ(Collapse(Tool("pdftotext", {joined, "-"})),
              Collapse(Tool("pdftotext", {whole, "-"})));
    EXPECT_EQ(parts.producer, one.producer);
    EXPECT_EQ(SplitLines(Tool("pdfimages", {"-list", joined})).size(),
              SplitLines(Tool("pdfimages", {"-list", whole})).size());

    // Every section has a destination on the page where its heading is, the same page a
    // single print gives it where that one has a destination.
    const std::map<std::string, std::string> headings = {{guide.intro, "Introduction"},
                                                         {guide.setup, "Setting up"},
                                                         {guide.usage, "Daily use"},
                                                         {guide.reports, "Reports"},
                                                         {guide.summary, "Summary reports"}};
    for (const auto& [id, heading] : headings) {
        SCOPED_TRACE(heading);
        ASSERT_TRUE(parts.destPage.count(id));
        const int page = parts.destPage.at(id);
        ASSERT_GE(page, 0);
        EXPECT_NE(PageText(joined, page).find(heading + " "), std::string::npos)
            << PageText(joined, page);
        if (one.destPage.count(id)) {
            EXPECT_EQ(page, one.destPage.at(id));
        }
    }

    // The links between the first and the last part jump to the right pages, in both
    // directions; the web link stays a web link.
    struct TExpectedLink {
        std::string from, to;
    };
    for (const TExpectedLink& e :
         {TExpectedLink{guide.setup, guide.summary}, TExpectedLink{guide.summary, guide.setup}}) {
        const TPdfFacts::TLink* found = nullptr;
        for (const TPdfFacts::TLink& link : parts.links)
            if (link.dest == e.to) found = &link;
        ASSERT_NE(found, nullptr) << "no link to " << e.to;
        EXPECT_EQ(parts.destPage.at(e.to), one.destPage.at(e.to));
        EXPECT_NE(found->page, parts.destPage.at(e.to));
        // The link sits on a page of the topic it comes from.
        EXPECT_GE(found->page, parts.destPage.at(e.from));
    }
    size_t webLinks = 0;
    for (const TPdfFacts::TLink& link : parts.links)
        webLinks += link.uri == "https://example.org/more";
    EXPECT_EQ(webLinks, 1u);
    EXPECT_EQ(parts.links.size(), one.links.size());
}

TEST(PdfPartsPrint, ExportInPartsReportsTheJoinAndAFailedPartLeavesNoManual) {
    twtest::TempDir dir;
    TPartsProject guide(dir.path());
    ScopedEnv parts("TOMEWISE_PDF_PARTS", "2");
    TPdfExportTimings timings;
    const std::string pdf = ExportPdf(guide.project, guide.out, {}, &timings);
    EXPECT_GT(timings.join, 0.0);
    const TPdfFacts facts = ReadPdf(pdf);
    for (const std::string& id : guide.Ids()) EXPECT_TRUE(facts.destPage.count(id)) << id;

    // A folder in the way of the second part's PDF: that printer fails at once and says why.
    fs::create_directories(guide.out + "/.manual-part-2.pdf/keep");
    try {
        ExportPdf(guide.project, guide.out);
        ADD_FAILURE() << "no error";
    } catch (const TError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("The PDF printer ended with exit status 4: ", 0), 0u) << message;
        EXPECT_NE(message.find(".manual-part-2.pdf"), std::string::npos) << message;
    }
    EXPECT_FALSE(FileExists(pdf));
    fs::remove_all(guide.out + "/.manual-part-2.pdf");
    EXPECT_EQ(twtest::FileNamesContaining(guide.out, "-part-"), std::vector<std::string>{});
}
