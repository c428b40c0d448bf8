#include "publish/uPdfJoin.h"

// qpdf's headers warn unless told which of its pointer types we use: the standard ones.
#define POINTERHOLDER_TRANSITION 4
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string_view>

#include "model/uErrors.h"
#include "model/uFileUtils.h"

namespace tw {

namespace {

using TPageMap = std::map<QPDFObjGen, QPDFObjectHandle>;

// A number, name, boolean or null rebuilt for the joined document; nothing for other objects.
std::optional<QPDFObjectHandle> CopyScalar(QPDFObjectHandle item) {
    if (item.isInteger()) return QPDFObjectHandle::newInteger(item.getIntValue());
    if (item.isReal()) return QPDFObjectHandle::newReal(item.getRealValue());
    if (item.isName()) return QPDFObjectHandle::newName(item.getName());
    if (item.isBool()) return QPDFObjectHandle::newBool(item.getBoolValue());
    if (item.isNull()) return QPDFObjectHandle::newNull();
    return std::nullopt;
}

// A destination ([page /XYZ left top zoom] and the like, or a dictionary holding one under /D)
// with its page replaced by that page in the joined document; nothing when it names no page
// of its part.
std::optional<QPDFObjectHandle> MoveDestination(QPDFObjectHandle dest, const TPageMap& pages) {
    if (dest.isDictionary() && dest.hasKey("/D")) return MoveDestination(dest.getKey("/D"), pages);
    if (!dest.isArray() || dest.getArrayNItems() < 1) return std::nullopt;
    const QPDFObjectHandle page = dest.getArrayItem(0);
    if (!page.isIndirect()) return std::nullopt;
    auto found = pages.find(page.getObjGen());
    if (found == pages.end()) return std::nullopt;
    QPDFObjectHandle moved = QPDFObjectHandle::newArray();
    moved.appendItem(found->second);
    for (int i = 1; i < dest.getArrayNItems(); ++i) {
        std::optional<QPDFObjectHandle> item = CopyScalar(dest.getArrayItem(i));
        if (!item) return std::nullopt;
        moved.appendItem(*item);
    }
    return moved;
}

// A name with its %XX escapes decoded: the engine names a destination after the link's address
// fragment, so an id with spaces or letters beyond ASCII comes percent-encoded.
std::string PercentDecoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The part that holds the element a destination's name stands for: the first that says so.
std::optional<size_t> HolderOf(const std::vector<TPdfPart>& parts, std::string_view name) {
    const std::string id(name.substr(name.empty() || name[0] != '/' ? 0 : 1));
    const std::string decoded = PercentDecoded(id);
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].ids.count(id) || parts[i].ids.count(decoded)) return i;
    return std::nullopt;
}

std::string PartLabel(const std::vector<TPdfPart>& parts, size_t index) {
    return "part " + std::to_string(index + 1) + " of " + std::to_string(parts.size()) + " (\"" +
           parts[index].path + "\")";
}

}  // namespace

void JoinPdfParts(const std::vector<TPdfPart>& parts, const std::string& outputPath) {
    if (parts.empty()) throw TError("There are no printed parts of the manual to join.");
    // The parts stay open until the joined file is written: their page contents are copied
    // from them only then.
    std::vector<std::unique_ptr<QPDF>> sources;
    for (size_t i = 0; i < parts.size(); ++i) {
        auto source = std::make_unique<QPDF>();
        source->setSuppressWarnings(true);
        try {
            source->processFile(parts[i].path.c_str());
        } catch (const std::exception& e) {
            throw TError("Cannot read the printed " + PartLabel(parts, i) + ": " + e.what());
        }
        sources.push_back(std::move(source));
    }

    try {
        // The first part is the base: its catalog and document information stay.
        QPDF& joined = *sources.front();
        QPDFPageDocumentHelper joinedPages(joined);
        std::vector<TPageMap> pageMaps(parts.size());
        for (QPDFPageObjectHelper& page : joinedPages.getAllPages())
            pageMaps[0].emplace(page.getObjectHandle().getObjGen(), page.getObjectHandle());
        for (size_t i = 1; i < sources.size(); ++i) {
            std::vector<QPDFPageObjectHelper> pages =
                QPDFPageDocumentHelper(*sources[i]).getAllPages();
            const size_t before = joinedPages.getAllPages().size();
            for (QPDFPageObjectHelper& page : pages) joinedPages.addPage(page, false);
            std::vector<QPDFPageObjectHelper> all = joinedPages.getAllPages();
            for (size_t p = 0; p < pages.size(); ++p)
                pageMaps[i].emplace(pages[p].getObjectHandle().getObjGen(),
                                    all[before + p].getObjectHandle());
        }

        // One dictionary of destinations; links name their targets, so they follow it.
        std::map<std::string, std::pair<size_t, QPDFObjectHandle>> chosen;
        for (size_t i = 0; i < sources.size(); ++i) {
            QPDFObjectHandle dests = sources[i]->getRoot().getKey("/Dests");
            if (!dests.isDictionary()) continue;
            for (const std::string& name : dests.getKeys()) {
                std::optional<QPDFObjectHandle> moved =
                    MoveDestination(dests.getKey(name), pageMaps[i]);
                if (!moved) continue;
                auto existing = chosen.find(name);
                if (existing == chosen.end())
                    chosen.emplace(name, std::make_pair(i, *moved));
                else if (HolderOf(parts, name) == i)
                    existing->second = {i, *moved};  // a stand-in's place comes first
            }
        }
        QPDFObjectHandle merged = QPDFObjectHandle::newDictionary();
        for (auto& [name, from] : chosen) merged.replaceKey(name, from.second);
        joined.getRoot().replaceKey("/Dests", joined.makeIndirectObject(merged));

        QPDFWriter writer(joined);
        writer.setOutputMemory();
        writer.write();
        std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
        WriteFileAtomically(
            outputPath,
            std::string_view(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize()));
    } catch (const TError&) {
        throw;
    } catch (const std::exception& e) {
        throw TError("Cannot join the printed parts of the manual into \"" + outputPath +
                     "\": " + e.what());
    }
}

}  // namespace tw
