// Joining the PDFs of a manual printed in parts, on small PDFs made here with qpdf: page order,
// which part's destination wins for each name, links following the joined destinations, the
// first part's document information, and parts that cannot be read.
#include <gtest/gtest.h>
// qpdf's headers warn unless told which of its pointer types we use: the standard ones.
#define POINTERHOLDER_TRANSITION 4
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/uErrors.h"
#include "publish/uPdfJoin.h"

using namespace tw;

namespace {

struct TDest {
    std::string name;  // without "/"
    int page;
    int top;
};
struct TLinkShape {
    int page;
    std::string dest;
};
struct TPartShape {
    std::vector<std::string> pages;  // a label per page
    std::vector<TDest> dests;
    std::vector<TLinkShape> links;
    std::string title;
};

void WritePdf(const std::string& path, const TPartShape& shape) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    std::vector<QPDFObjectHandle> made;
    for (const std::string& label : shape.pages) {
        QPDFObjectHandle page = QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> /TestLabel (" + label +
            ") >>");
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q Q"));
        pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    for (QPDFPageObjectHelper& page : pages.getAllPages()) made.push_back(page.getObjectHandle());
    QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
    for (const TDest& d : shape.dests) {
        QPDFObjectHandle target =
            QPDFObjectHandle::parse("[null /XYZ 0 " + std::to_string(d.top) + " 0]");
        target.setArrayItem(0, made.at(d.page));
        dests.replaceKey("/" + d.name, target);
    }
    pdf.getRoot().replaceKey("/Dests", pdf.makeIndirectObject(dests));
    for (const TLinkShape& l : shape.links) {
        QPDFObjectHandle annot = QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Link /Rect [10 10 50 20] /Border [0 0 0] >>");
        annot.replaceKey("/Dest", QPDFObjectHandle::newName("/" + l.dest));
        QPDFObjectHandle page = made.at(l.page);
        if (!page.hasKey("/Annots")) page.replaceKey("/Annots", QPDFObjectHandle::newArray());
        page.getKey("/Annots").appendItem(pdf.makeIndirectObject(annot));
    }
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Title", QPDFObjectHandle::newString(shape.title));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

struct TJoined {
    std::vector<std::string> labels;
    std::map<std::string, std::pair<int, int>> dests;  // name -> page, top
    std::vector<std::pair<int, std::string>> links;    // page, target name
    std::string title;
};

TJoined ReadJoined(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    TJoined joined;
    std::map<QPDFObjGen, int> index;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (size_t i = 0; i < pages.size(); ++i) {
        QPDFObjectHandle page = pages[i].getObjectHandle();
        index[page.getObjGen()] = static_cast<int>(i);
        joined.labels.push_back(page.getKey("/TestLabel").getStringValue());
        for (QPDFAnnotationObjectHelper& annot : pages[i].getAnnotations("/Link"))
            joined.links.emplace_back(static_cast<int>(i),
                                      annot.getObjectHandle().getKey("/Dest").getName().substr(1));
    }
    QPDFObjectHandle dests = pdf.getRoot().getKey("/Dests");
    for (const std::string& name : dests.getKeys()) {
        QPDFObjectHandle d = dests.getKey(name);
        joined.dests[name.substr(1)] = {index.at(d.getArrayItem(0).getObjGen()),
                                        static_cast<int>(d.getArrayItem(3).getNumericValue())};
    }
    joined.title = pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value();
    return joined;
}

}  // namespace

TEST(PdfJoin, PagesInOrderAndEachNameFromThePartHoldingIt) {
    twtest::TempDir dir;
    // Part 1 links to C in part 3 and has a stand-in destination for it; every part has a
    // destination for the empty name (a link to "#"); X is held by no part; Y is held by part 3,
    // which has no destination for it, so part 1's stand-in is all there is; the engine names
    // the destination of id "e f" after the link's address, percent-encoded.
    const std::vector<TPartShape> shapes = {
        {{"A1", "A2"},
         {{"A", 0, 700}, {"C", 1, 1}, {"", 0, 842}, {"Y", 0, 2}, {"e%20f", 1, 3}},
         {{1, "C"}, {0, "A"}},
         "First part"},
        {{"B1"}, {{"B", 0, 600}, {"", 0, 842}, {"X", 0, 300}}, {{0, "A"}}, "Second part"},
        {{"C1", "C2"}, {{"C", 1, 500}, {"", 0, 842}, {"e%20f", 0, 400}}, {{0, "B"}}, "Third part"},
    };
    std::vector<TPdfPart> parts;
    const std::vector<std::set<std::string>> holds = {{"A"}, {"B"}, {"C", "Y", "e f"}};
    for (size_t i = 0; i < shapes.size(); ++i) {
        parts.push_back({dir / ("part-" + std::to_string(i + 1) + ".pdf"), holds[i]});
        WritePdf(parts.back().path, shapes[i]);
    }
    const std::string out = dir / "manual.pdf";
    twtest::WriteBytes(out, "old");
    JoinPdfParts(parts, out);

    const TJoined joined = ReadJoined(out);
    EXPECT_EQ(joined.labels, (std::vector<std::string>{"A1", "A2", "B1", "C1", "C2"}));
    EXPECT_EQ(joined.title, "First part");
    const std::map<std::string, std::pair<int, int>> expected = {
        {"A", {0, 700}}, {"B", {2, 600}}, {"C", {4, 500}},     {"", {0, 842}},
        {"X", {2, 300}}, {"Y", {0, 2}},   {"e%20f", {3, 400}},
    };
    EXPECT_EQ(joined.dests, expected);
    // The links keep their named targets, which now lead into the other parts.
    const std::vector<std::pair<int, std::string>> links = {{0, "A"}, {1, "C"}, {2, "A"}, {3, "B"}};
    EXPECT_EQ(joined.links, links);
}

TEST(PdfJoin, APartThatCannotBeReadIsNamedAndNothingIsWritten) {
    twtest::TempDir dir;
    const std::string good = dir / "part-1.pdf", out = dir / "manual.pdf";
    WritePdf(good, {{"A1"}, {{"A", 0, 700}}, {}, "T"});
    twtest::WriteBytes(out, "previous manual");
    struct TCase {
        const char* what;
        std::string bytes;  // of the second part; empty: the file is missing
    };
    const std::vector<TCase> cases = {
        {"missing", ""},
        {"not a PDF", "<html>the printer wrote a page</html>"},
        {"cut short", twtest::ReadBytes(good).substr(0, 9)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string second = dir / (std::string("part-2-") + c.what + ".pdf");
        if (!c.bytes.empty()) twtest::WriteBytes(second, c.bytes);
        try {
            JoinPdfParts({{good, {"A"}}, {second, {"B"}}}, out);
            ADD_FAILURE() << "no error";
        } catch (const TError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("part 2 of 2"), std::string::npos) << message;
            EXPECT_NE(message.find(second), std::string::npos) << message;
        }
        EXPECT_EQ(twtest::ReadBytes(out), "previous manual");
    }
    EXPECT_THROW(JoinPdfParts({}, out), TError);
}
