// The finisher on PDFs made here with qpdf, in the forms a printed or joined manual may take:
// destinations in the catalog's /Dests or in a /Names tree, links by name, by string, by
// GoTo action or by explicit destination, pages that leave their drawing state changed.
#include <gtest/gtest.h>

// qpdf's headers warn unless told that no code here uses its old smart pointer.
#define POINTERHOLDER_TRANSITION 4
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <tuple>

#include "TestSupport.h"
#include "model/uErrors.h"
#include "model/uTextUtils.h"
#include "publish/uPdfFinish.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

constexpr double kWidth = 300, kHeight = 400;

QPDFObjectHandle Parse(QPDF& q, const std::string& text) {
    return QPDFObjectHandle::parse(&q, text);
}

// Three pages ("Page one" ...), the second one scaling everything drawn after its own content.
// `dests` is written as the catalog's /Dests (names) or as a /Names tree (strings); the first
// page holds the contents links given as annotation dictionaries with "P1".."P3" standing for
// the pages.
void MakePdf(const std::string& path, bool nameTree, const std::vector<std::string>& links) {
    QPDF q;
    q.emptyPDF();
    QPDFObjectHandle font =
        q.makeIndirectObject(Parse(q, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    const char* texts[] = {"Page one", "Page two", "Page three"};
    std::vector<QPDFObjectHandle> pages;
    for (int i = 0; i < 3; ++i) {
        std::string content = "BT /F1 12 Tf 20 300 Td (" + std::string(texts[i]) + ") Tj ET\n";
        if (i == 1) content += "3 0 0 3 0 0 cm 1 0 0 rg\n";  // left for whoever draws next
        QPDFObjectHandle page = q.makeIndirectObject(
            Parse(q, "<< /Type /Page /MediaBox [0 0 300 400] /Resources << /Font << >> >> >>"));
        page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, content));
        QPDFPageDocumentHelper(q).addPage(page, false);
        pages.push_back(page);
    }
    auto dest = [&](int page, int y) {
        QPDFObjectHandle d = Parse(q, "[null /XYZ 0 " + std::to_string(y) + " 0]");
        d.setArrayItem(0, pages[static_cast<size_t>(page)]);
        return d;
    };
    const std::pair<std::string, QPDFObjectHandle> named[] = {
        {"A", dest(1, 390)}, {"B", dest(1, 200)}, {"C", dest(2, 390)}};
    QPDFObjectHandle root = q.getRoot();
    if (nameTree) {
        QPDFObjectHandle list = QPDFObjectHandle::newArray();
        for (const auto& [name, d] : named) {
            list.appendItem(QPDFObjectHandle::newString(name));
            list.appendItem(d);
        }
        QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
        tree.replaceKey("/Names", list);
        root.replaceKey("/Names", QPDFObjectHandle::newDictionary());
        root.getKey("/Names").replaceKey("/Dests", q.makeIndirectObject(tree));
    } else {
        QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
        for (const auto& [name, d] : named) dests.replaceKey("/" + name, d);
        root.replaceKey("/Dests", q.makeIndirectObject(dests));
    }
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    for (std::string link : links) {
        for (int i = 0; i < 3; ++i) {
            const std::string mark = "P" + std::to_string(i + 1);
            const std::string ref =
                std::to_string(pages[static_cast<size_t>(i)].getObjectID()) + " 0 R";
            for (size_t at = link.find(mark); at != std::string::npos; at = link.find(mark))
                link.replace(at, mark.size(), ref);
        }
        annots.appendItem(q.makeIndirectObject(Parse(q, link)));
    }
    pages[0].replaceKey("/Annots", annots);
    QPDFWriter writer(q, path.c_str());
    writer.write();
}

struct TWord {
    double x0, y0, x1, y1;
    std::string text;
};

// The words of each page, from the top left corner.
std::vector<std::vector<TWord>> Words(const std::string& pdf) {
    std::string out, err;
    EXPECT_EQ(twtest::RunProgram("pdftotext", {"-bbox", pdf, "-"}, &out, &err), 0) << err;
    std::vector<std::vector<TWord>> pages;
    for (const std::string& line : SplitLines(out)) {
        if (line.find("<page ") != std::string::npos) pages.emplace_back();
        const size_t at = line.find("<word ");
        if (at == std::string::npos || pages.empty()) continue;
        TWord w{};
        int used = 0;
        if (std::sscanf(line.c_str() + at,
                        "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n", &w.x0,
                        &w.y0, &w.x1, &w.y1, &used) == 4 &&
            used > 0) {
            const std::string rest = line.substr(at + static_cast<size_t>(used));
            w.text = rest.substr(0, rest.find('<'));
            pages.back().push_back(w);
        }
    }
    return pages;
}

// Bookmarks as "title@page" in order, children after their parent with one "-" per level.
std::vector<std::string> Bookmarks(const std::string& pdf) {
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
    std::vector<std::string> out;
    std::function<void(std::vector<QPDFOutlineObjectHelper>, std::string)> walk =
        [&](auto items, std::string indent) {
            for (QPDFOutlineObjectHelper& item : items) {
                int page = 0;
                for (size_t i = 0; i < pages.size(); ++i)
                    if (pages[i].getObjectHandle().getObjGen() == item.getDestPage().getObjGen())
                        page = static_cast<int>(i) + 1;
                out.push_back(indent + item.getTitle() + "@" + std::to_string(page));
                walk(item.getKids(), indent + "-");
            }
        };
    QPDFOutlineDocumentHelper outlines(q);
    walk(outlines.getTopLevelOutlines(), "");
    return out;
}

}  // namespace

TEST(PdfFinishInputs, EveryFormOfDestinationAndLink) {
    const std::vector<TManualEntry> entries = {
        {"A", "Alpha", 0}, {"B", "Beta", 1}, {"C", "Gamma", 0}, {"D", "Not there", 1}};
    // Contents links on page 1: Alpha by name, Beta by a GoTo action, Gamma by an explicit
    // destination over two rectangles (a heading that wrapped) and by a string.
    const std::vector<std::string> byName = {
        "<< /Type /Annot /Subtype /Link /Rect [20 340 280 352] /Dest /A >>",
        "<< /Type /Annot /Subtype /Link /Rect [20 320 280 332] /A << /S /GoTo /D /B >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [20 300 200 312] /Dest [P3 /XYZ 0 390 0] >>",
        "<< /Type /Annot /Subtype /Link /Rect [40 288 280 300] /Dest [P3 /XYZ 0 390 0] >>",
        // Outside links and links without a target get no number.
        "<< /Type /Annot /Subtype /Link /Rect [20 260 280 272] /A << /S /URI /URI (http://x) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [20 240 280 252] /Dest /Nowhere >>"};
    std::vector<std::string> byString = byName;
    byString[0] = "<< /Type /Annot /Subtype /Link /Rect [20 340 280 352] /Dest (A) >>";
    byString[1] =
        "<< /Type /Annot /Subtype /Link /Rect [20 320 280 332] /A << /S /GoTo /D (B) >> >>";
    const std::pair<bool, const std::vector<std::string>*> forms[] = {{false, &byName},
                                                                      {true, &byString}};
    for (const auto& [nameTree, links] : forms) {
        SCOPED_TRACE(nameTree ? "names tree" : "dests dictionary");
        twtest::TempDir dir;
        const std::string pdf = dir / "manual.pdf";
        MakePdf(pdf, nameTree, *links);
        FinishManualPdf(pdf, {"Caf\xC3\xA9", entries, true});

        EXPECT_EQ(Bookmarks(pdf), (std::vector<std::string>{"Alpha@2", "-Beta@2", "Gamma@3"}));
        const auto pages = Words(pdf);
        ASSERT_EQ(pages.size(), 3u);
        for (size_t p = 0; p < pages.size(); ++p) {
            // The page's own text stays; its number sits centred at the foot, also under a page
            // that left its drawing state scaled.
            const auto& words = pages[p];
            EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                                    [](const TWord& w) { return w.text == "Page"; }));
            const TWord& last =
                *std::max_element(words.begin(), words.end(),
                                  [](const TWord& a, const TWord& b) { return a.y0 < b.y0; });
            EXPECT_EQ(last.text, std::to_string(p + 1));
            EXPECT_NEAR((last.x0 + last.x1) / 2, kWidth / 2, 1);
            EXPECT_GT(last.y0, kHeight - 40);
            EXPECT_LT(last.y1, kHeight);
        }
        // One number per contents entry, right-aligned at its link's right edge, on the line
        // of its last rectangle; nothing for the outside link and the one that leads nowhere.
        std::vector<TWord> numbers;
        for (const TWord& w : pages[0])
            if (w.text != "Page" && w.text != "one" && w.y1 < kHeight - 40) numbers.push_back(w);
        ASSERT_EQ(numbers.size(), 3u);
        std::sort(numbers.begin(), numbers.end(),
                  [](const TWord& a, const TWord& b) { return a.y0 < b.y0; });
        // text, right edge, the last rectangle's lower and upper edge (from the bottom)
        const std::tuple<const char*, double, double, double> expected[] = {
            {"2", 280, 340, 352}, {"2", 280, 320, 332}, {"3", 280, 288, 300}};
        for (size_t i = 0; i < 3; ++i) {
            const auto& [text, right, low, high] = expected[i];
            EXPECT_EQ(numbers[i].text, text) << i;
            EXPECT_NEAR(numbers[i].x1, right, 0.5) << i;
            EXPECT_GT(numbers[i].y0, kHeight - high - 4) << i;
            EXPECT_LT(numbers[i].y1, kHeight - low + 1) << i;
        }
    }
}
