#include "publish/uPdfFinish.h"

// qpdf's headers warn unless told that no code here uses its old smart pointer.
#define POINTERHOLDER_TRANSITION 4
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <stdexcept>

#include "model/uErrors.h"
#include "model/uFileUtils.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

// Our stamps use the standard Helvetica, which every viewer has: digits only, so nothing needs
// embedding. All its digits are 556/1000 of the size wide, which makes right alignment exact.
constexpr const char* kFontResource = "/TwPageNumber";
constexpr double kDigitWidth = 0.556;
constexpr double kFooterFontPt = 9;
constexpr double kFooterBaselinePt = 28;  // about 10 mm above the lower edge
// Where the baseline of a contents entry's text lies above the bottom of its link rectangle,
// as a part of the font size (the entry's line is 1.5 times the font size high).
constexpr double kEntryBaseline = 0.40;

// A PDF text string: plain when it is printable ASCII, else UTF-16BE with a byte-order mark,
// which every reader shows as written.
QPDFObjectHandle TextString(const std::string& utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    return QPDFObjectHandle::newString(ascii ? utf8 : QUtil::utf8_to_utf16(utf8));
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// An address fragment as a browser writes it: controls, space, the quote, angle brackets, the
// backtick and every byte beyond ASCII percent-encoded.
std::string FragmentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`') {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// Where a destination leads: the explicit destination array ([page /XYZ ...]) of a name, a
// string, an array or a dictionary with /D; a null handle when it leads nowhere in this file.
QPDFObjectHandle ExplicitDestination(QPDFOutlineDocumentHelper& outlines, QPDFObjectHandle dest) {
    if (dest.isName() || dest.isString()) dest = outlines.resolveNamedDest(dest);
    if (dest.isDictionary()) dest = dest.getKey("/D");
    if (dest.isArray() && dest.getArrayNItems() > 0) return dest;
    return QPDFObjectHandle::newNull();
}

// The destination a link annotation names: its /Dest or its GoTo action's /D.
QPDFObjectHandle LinkDestination(QPDFObjectHandle annotation) {
    QPDFObjectHandle dest = annotation.getKey("/Dest");
    if (!dest.isNull()) return dest;
    QPDFObjectHandle action = annotation.getKey("/A");
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
        return action.getKey("/D");
    return QPDFObjectHandle::newNull();
}

class TFinisher {
  public:
    TFinisher(QPDF& pdf, const TPdfFinishing& finishing)
        : FPdf(pdf), FFinishing(finishing), FOutlines(pdf), FPageHelper(pdf) {
        FPageHelper.pushInheritedAttributesToPage();
        FPages = FPageHelper.getAllPages();
        for (size_t i = 0; i < FPages.size(); ++i)
            FPageIndex[FPages[i].getObjectHandle().getObjGen()] = static_cast<int>(i);
    }

    void Run() {
        std::vector<std::optional<int>> sectionPages;
        std::vector<QPDFObjectHandle> sectionDests;
        for (const TManualEntry& entry : FFinishing.entries) {
            QPDFObjectHandle dest = SectionDestination(entry.id);
            sectionDests.push_back(dest);
            sectionPages.push_back(PageOf(dest));
        }
        AddOutline(sectionDests, sectionPages);
        if (!FFinishing.title.empty()) SetTitle(FFinishing.title);

        std::map<int, std::string> stamps;  // page index -> content added on top of it
        if (FFinishing.contents) {
            // The contents page is everything before the first section.
            auto first = std::find_if(sectionPages.begin(), sectionPages.end(),
                                      [](const std::optional<int>& page) { return page; });
            if (first != sectionPages.end()) StampContentsNumbers(**first, stamps);
        }
        for (size_t i = 0; i < FPages.size(); ++i) {
            const std::string digits = std::to_string(i + 1);
            const auto box = FPages[i].getMediaBox().getArrayAsRectangle();
            const double x = (box.llx + box.urx) / 2 - TextWidth(digits, kFooterFontPt) / 2;
            stamps[static_cast<int>(i)] +=
                "0.35 g\n" + TextAt(digits, kFooterFontPt, x, box.lly + kFooterBaselinePt);
        }
        QPDFObjectHandle font = FPdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        for (const auto& [index, content] : stamps) Stamp(FPages[index], font, content);
    }

  private:
    // The destination of a section: its named destination, looked up as a name (the printer's
    // /Dests dictionary) and as a string (a /Names tree, as a joined file may have).
    // The printer names it after the link's address fragment, so an id with spaces, quotes or
    // letters beyond ASCII is found in its percent-encoded form.
    QPDFObjectHandle SectionDestination(const std::string& id) {
        for (const std::string& name : {id, FragmentEncoded(id)}) {
            for (QPDFObjectHandle key :
                 {QPDFObjectHandle::newName("/" + name), QPDFObjectHandle::newString(name)}) {
                QPDFObjectHandle dest = ExplicitDestination(FOutlines, key);
                if (PageOf(dest)) return dest;
            }
        }
        return QPDFObjectHandle::newNull();
    }

    std::optional<int> PageOf(QPDFObjectHandle dest) {
        if (!dest.isArray() || dest.getArrayNItems() == 0) return std::nullopt;
        QPDFObjectHandle page = dest.getArrayItem(0);
        if (page.isInteger()) {  // a page number, as remote destinations have
            long long n = page.getIntValue();
            if (n >= 0 && n < static_cast<long long>(FPages.size())) return static_cast<int>(n);
            return std::nullopt;
        }
        auto found = FPageIndex.find(page.getObjGen());
        if (!page.isIndirect() || found == FPageIndex.end()) return std::nullopt;
        return found->second;
    }

    struct TOutlineNode {
        std::string title;
        QPDFObjectHandle dest;
        std::vector<TOutlineNode> children;
    };

    void AddOutline(const std::vector<QPDFObjectHandle>& dests,
                    const std::vector<std::optional<int>>& pages) {
        TOutlineNode root;
        // The open ancestors of the next entry. Only the top node's children grow, and none of
        // them is on the stack, so the pointers stay valid.
        std::vector<std::pair<int, TOutlineNode*>> open = {{-1, &root}};
        for (size_t i = 0; i < FFinishing.entries.size(); ++i) {
            if (!pages[i]) continue;  // nowhere to point: its children go to its parent
            const TManualEntry& entry = FFinishing.entries[i];
            while (open.back().first >= entry.depth) open.pop_back();
            TOutlineNode* parent = open.back().second;
            parent->children.push_back({entry.heading, dests[i], {}});
            open.emplace_back(entry.depth, &parent->children.back());
        }
        QPDFObjectHandle catalog = FPdf.getRoot();
        if (root.children.empty()) {
            catalog.removeKey("/Outlines");
            return;
        }
        QPDFObjectHandle outlines =
            FPdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        const int count = AddOutlineItems(root.children, outlines);
        outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
        catalog.replaceKey("/Outlines", outlines);
        catalog.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
    }

    // Adds the items under `parent` (all open) and returns how many items are below it.
    int AddOutlineItems(const std::vector<TOutlineNode>& nodes, QPDFObjectHandle parent) {
        int count = 0;
        QPDFObjectHandle previous;
        for (const TOutlineNode& node : nodes) {
            QPDFObjectHandle item = FPdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Title", TextString(node.title));
            item.replaceKey("/Parent", parent);
            item.replaceKey("/Dest", node.dest);
            if (previous.isInitialized()) {
                previous.replaceKey("/Next", item);
                item.replaceKey("/Prev", previous);
            } else {
                parent.replaceKey("/First", item);
            }
            parent.replaceKey("/Last", item);
            ++count;
            if (!node.children.empty()) {
                const int below = AddOutlineItems(node.children, item);
                item.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
                count += below;
            }
            previous = item;
        }
        return count;
    }

    void SetTitle(const std::string& title) {
        QPDFObjectHandle trailer = FPdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            info = FPdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Title", TextString(title));
    }

    // Each contents entry is a link with its section's page: the number goes at the right end
    // of the link's rectangle, on the line of its last row of text.
    void StampContentsNumbers(int firstSectionPage, std::map<int, std::string>& stamps) {
        for (int p = 0; p < firstSectionPage && p < static_cast<int>(FPages.size()); ++p) {
            // A heading that wraps may give one link per line: one number per target.
            std::map<std::string, std::pair<int, QPDFObjectHandle::Rectangle>> entries;
            for (QPDFAnnotationObjectHelper& link : FPages[p].getAnnotations("/Link")) {
                QPDFObjectHandle named = LinkDestination(link.getObjectHandle());
                std::optional<int> target = PageOf(ExplicitDestination(FOutlines, named));
                if (!target) continue;
                QPDFObjectHandle::Rectangle r = link.getRect();
                if (r.llx > r.urx) std::swap(r.llx, r.urx);
                if (r.lly > r.ury) std::swap(r.lly, r.ury);
                const std::string key = named.unparse();
                auto [at, added] = entries.try_emplace(key, *target, r);
                if (!added) {
                    QPDFObjectHandle::Rectangle& u = at->second.second;
                    u.llx = std::min(u.llx, r.llx), u.lly = std::min(u.lly, r.lly);
                    u.urx = std::max(u.urx, r.urx), u.ury = std::max(u.ury, r.ury);
                }
            }
            std::string& content = stamps[p];
            if (!entries.empty()) content += "0 g\n";
            for (const auto& [key, entry] : entries) {
                const std::string digits = std::to_string(entry.first + 1);
                const auto& r = entry.second;
                content +=
                    TextAt(digits, kContentsFontPt, r.urx - TextWidth(digits, kContentsFontPt),
                           r.lly + kEntryBaseline * kContentsFontPt);
            }
        }
    }

    static double TextWidth(const std::string& digits, double size) {
        return static_cast<double>(digits.size()) * kDigitWidth * size;
    }

    static std::string TextAt(const std::string& digits, double size, double x, double y) {
        return "BT " + std::string(kFontResource) + " " + Number(size) + " Tf " + Number(x) + " " +
               Number(y) + " Td (" + digits + ") Tj ET\n";
    }

    // Draws `content` over the page: the page's own drawing is put between q and Q so that
    // whatever state it leaves behind does not move or colour ours.
    void Stamp(QPDFPageObjectHelper& page, QPDFObjectHandle font, const std::string& content) {
        QPDFObjectHandle pageObject = page.getObjectHandle();
        QPDFObjectHandle resources = pageObject.getKey("/Resources");
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            pageObject.replaceKey("/Resources", resources);
        }
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (!fonts.isDictionary()) {
            fonts = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/Font", fonts);
        }
        fonts.replaceKey(kFontResource, font);
        page.addPageContents(QPDFObjectHandle::newStream(&FPdf, "q\n"), true);
        page.addPageContents(QPDFObjectHandle::newStream(&FPdf, "Q\nq\n" + content + "Q\n"), false);
    }

    QPDF& FPdf;
    const TPdfFinishing& FFinishing;
    QPDFOutlineDocumentHelper FOutlines;
    QPDFPageDocumentHelper FPageHelper;
    std::vector<QPDFPageObjectHelper> FPages;
    std::map<QPDFObjGen, int> FPageIndex;
};

// A file beside `path` that nobody else uses, removed again unless Keep() was called.
class TTemporaryBeside {
  public:
    explicit TTemporaryBeside(const std::string& path) {
        std::string tmpl = JoinPath(ExtractFileDir(path), "." + ExtractFileName(path) + ".XXXXXX");
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        const int fd = ::mkstemp(name.data());
        if (fd < 0) throw std::runtime_error(std::strerror(errno));
        ::close(fd);
        FPath = name.data();
    }
    ~TTemporaryBeside() {
        if (FPath.empty()) return;
        std::error_code ignored;
        fs::remove(FPath, ignored);
    }
    TTemporaryBeside(const TTemporaryBeside&) = delete;
    TTemporaryBeside& operator=(const TTemporaryBeside&) = delete;
    const std::string& Path() const { return FPath; }
    void Keep() { FPath.clear(); }

  private:
    std::string FPath;
};

}  // namespace

void FinishManualPdf(const std::string& pdfPath, const TPdfFinishing& finishing) {
    const std::string name = ExtractFileName(pdfPath);
    auto dropUnfinished = [&] {
        std::error_code ignored;
        fs::remove(pdfPath, ignored);
    };
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processFile(pdfPath.c_str());
        TFinisher(pdf, finishing).Run();
    } catch (const std::exception& e) {
        dropUnfinished();
        throw TError("The printed " + name + " cannot be read to add its bookmarks and page " +
                     "numbers: " + e.what());
    }
    try {
        TTemporaryBeside finished(pdfPath);
        QPDFWriter writer(pdf, finished.Path().c_str());
        writer.write();
        fs::rename(finished.Path(), pdfPath);
        finished.Keep();
    } catch (const std::exception& e) {
        dropUnfinished();
        throw TError("Cannot write " + name + ": " + e.what());
    }
}

}  // namespace tw
