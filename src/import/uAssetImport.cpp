/*
 * Copies the files an imported HTML page refers to into the project and rewrites the references to
 * point at the copies. Each reference is resolved against the page's or style sheet's folder. It
 * is admitted only when both its path and its symlink-resolved path lie under the import root, and
 * each refused reference is recorded once per reason. Media attributes and srcset lists go through
 * ImportAssetUrl. Linked sheets go through ImportStyleSheetOnce, which follows @import rules and
 * url() calls recursively. Maps keyed by real source path make each file copy once, and
 * chosenNames_ is passed to every target-naming call.
 */
#include "import/uAssetImport.h"

#include <filesystem>
#include <system_error>

#include "import/uAssetTarget.h"
#include "import/uImportCleanup.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uRegex.h"
#include "model/uTextUtils.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

// Case-insensitive, and '.' also matches newlines, so a <style> block may span lines.
constexpr uint32_t kHtmlOptions = TRegex::Caseless | TRegex::DotAll;
constexpr const char* kOutside = "outside the imported folder";
constexpr const char* kNotFound = "file not found";

// The real path (symbolic links resolved) of an existing file or folder, "" when there is none.
std::string RealPath(const std::string& path) {
    std::error_code error;
    fs::path real = fs::canonical(fs::path(path), error);
    return error ? std::string() : real.string();
}

// A plain string prefix test. The folder must end in a delimiter so that "/a/bc" is not inside
// "/a/b/", and the folder itself is not inside it.
bool IsInside(const std::string& path, const std::string& folderWithDelimiter) {
    return path.size() > folderWithDelimiter.size() &&
           path.compare(0, folderWithDelimiter.size(), folderWithDelimiter) == 0;
}

// The first group of 1..last that took part in the match.
std::string_view FirstGroup(const TRegexMatch& m, size_t last) {
    // The patterns capture an address in different groups for its double-quoted, single-quoted and
    // bare forms; when none took part, the view is empty.
    for (size_t g = 1; g <= last; ++g) {
        if (m.Matched(g)) return m.Group(g);
    }
    return {};
}

// A text that cannot occur in a style sheet (control characters), numbered, with an end mark
// so that no placeholder begins another.
std::string ImportPlaceholder(size_t index) {
    return "\x01tw-import-" + std::to_string(index) + "\x02";
}

}  // namespace

bool IsNonFileUrl(std::string_view reference) {
    const std::string value = LowerAscii(Trim(reference));
    if (value.empty()) return true;
    for (std::string_view prefix :
         {"http:", "https:", "data:", "mailto:", "doc:", "//", "#",
          "javascript:", "tel:", "cid:", "vbscript:", "ftp:", "blob:", "about:"}) {
        if (value.starts_with(prefix)) return true;
    }
    return false;
}

// Cuts at '#' first, then at '?': "a.png?v=1#top" gives "a.png". When find returns npos, min keeps
// the size.
std::string StripUrlQueryAndFragment(std::string_view reference) {
    std::string value = Trim(reference);
    value.resize(std::min(value.size(), value.find('#')));
    value.resize(std::min(value.size(), value.find('?')));
    return value;
}

// rel holds a list of words separated by white space, so "alternate stylesheet" matches, but only
// whole words count.
bool IsStylesheetRel(std::string_view rel) {
    static const TRegex word(R"re([^ \t\r\n]+)re", TRegex::None);
    const std::string lower = LowerAscii(rel);
    for (const TRegexMatch& m : word.FindAll(lower)) {
        if (m.Group(0) == "stylesheet") return true;
    }
    return false;
}

// Backslashes are replaced before the quotes are escaped, so the escaping backslash is not itself
// turned into '/'.
std::string CssUrlEscape(std::string_view reference) {
    return ReplaceAll(ReplaceAll(reference, "\\", "/"), "\"", "\\\"");
}

// Turns flex, inline-flex, grid and inline-grid into block. The \b keeps longer words such as
// "flexbox" untouched.
std::string ReplaceFlexAndGridDisplay(std::string_view css) {
    static const TRegex flex(R"re(display\s*:\s*(inline-)?flex\b)re", kHtmlOptions);
    static const TRegex grid(R"re(display\s*:\s*(inline-)?grid\b)re", kHtmlOptions);
    return grid.ReplaceAll(flex.ReplaceAll(css, "display: block"), "display: block");
}

TAssetImporter::TAssetImporter(std::string projectRoot, std::string importRoot)
    : projectRoot_(std::move(projectRoot)) {
    // importRoot_ serves the textual test and importRootReal_ the test after links are resolved.
    // When the root cannot be resolved, both hold the expanded path.
    importRoot_ = IncludeTrailingDelimiter(ExpandFileName(importRoot));
    std::string real = RealPath(importRoot_);
    importRootReal_ = real.empty() ? importRoot_ : IncludeTrailingDelimiter(real);
    // Relative page references resolve against the import root until SetPageFolder is called.
    pageFolder_ = importRoot_;
}

void TAssetImporter::SetPageFolder(const std::string& pageFolder) {
    pageFolder_ = IncludeTrailingDelimiter(ExpandFileName(pageFolder));
}

std::string TAssetImporter::ResolveReference(std::string_view reference,
                                             const std::string& baseFolder) const {
    // Query and fragment are cut before percent-decoding, so an encoded "%23" stays part of the
    // file name.
    std::string value = StripUrlQueryAndFragment(reference);
    if (value.empty()) return "";
    if (StartsWithText(value, "file:")) {
        // Only the local form file:///path names a file here; it is checked against the
        // import root like any other path.
        if (!StartsWithText(value, "file:///"))
            return value;  // another host: never inside the tree
        return ExpandFileName("/" + PercentDecodeReference(value.substr(8)));
    }
    // Backslashes count as separators after decoding, so "img%5Ca.png" also becomes "img/a.png".
    std::string path = ReplaceAll(PercentDecodeReference(value), "\\", "/");
    if (path.starts_with('/')) {
        // Rooted at the imported site, never at the file system's root.
        const size_t first = path.find_first_not_of('/');
        return ExpandFileName(
            JoinPath(importRoot_, first == std::string::npos ? "" : path.substr(first)));
    }
    if (IsRootedPath(path)) return path;  // a Windows drive: never inside the tree
    return ExpandFileName(JoinPath(baseFolder, path));
}

std::string TAssetImporter::ResolvePageReference(std::string_view reference) const {
    return ResolveReference(reference, pageFolder_);
}

std::string TAssetImporter::ResolveCssReference(std::string_view reference,
                                                const std::string& cssFolder) const {
    // A delimiter is added so that the sheet folder is joined the same way as pageFolder_, which
    // always ends in one.
    return ResolveReference(reference, IncludeTrailingDelimiter(cssFolder));
}

void TAssetImporter::LeaveOut(std::string_view reference, const char* reason) {
    // Keyed by reference and reason, so one address refused for two reasons is listed twice, but
    // the same pair is never listed twice.
    std::string key = std::string(reference) + '\n' + reason;
    if (leftOutSeen_.insert(key).second) leftOut_.push_back({std::string(reference), reason});
}

// Returns the canonical path, which keys media_, styleSheets_ and cssFiles_, so two spellings of
// one file are copied once.
std::string TAssetImporter::AdmitFile(std::string_view reference, const std::string& fullPath) {
    if (fullPath.empty()) return "";
    if (!IsInside(fullPath, importRoot_)) {
        LeaveOut(reference, kOutside);
        return "";
    }
    if (!FileExists(fullPath)) {
        LeaveOut(reference, kNotFound);
        return "";
    }
    // A symbolic link inside the tree may still point out of it.
    std::string real = RealPath(fullPath);
    if (real.empty() || !IsInside(real, importRootReal_)) {
        LeaveOut(reference, kOutside);
        return "";
    }
    return real;
}

std::string TAssetImporter::ImportAssetUrl(std::string_view reference) {
    std::string result(reference);
    // Whatever is not imported keeps its original text, so the page still refers to it.
    if (IsNonFileUrl(reference)) return result;
    std::string source = AdmitFile(reference, ResolvePageReference(reference));
    if (source.empty()) return result;
    if (auto known = media_.find(source); known != media_.end()) return known->second;
    TAssetTarget target = MakeAssetTargetByExtension(projectRoot_, source, &chosenNames_);
    if (!target.ok) return result;
    CopyFileTo(source, target.destination, false);
    ++copied_;
    // Only successful copies are remembered; a failed target lets a later reference try again.
    media_.emplace(source, target.reference);
    return target.reference;
}

std::string TAssetImporter::RewriteSrcset(std::string_view value) {
    // Read the way browsers read it: an address runs to white space (so a comma inside a file
    // name stays), a descriptor runs to the next comma.
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    std::string out;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (isSpace(value[i]) || value[i] == ',')) ++i;
        if (i >= value.size()) break;
        size_t start = i;
        while (i < value.size() && !isSpace(value[i])) ++i;
        std::string_view address = value.substr(start, i - start);
        std::string descriptor;
        // A comma attached to the address ends the candidate with no descriptor: "a.png, b.png 2x"
        // gives "a.png", then "b.png" with "2x".
        if (address.ends_with(',')) {
            while (address.ends_with(',')) address.remove_suffix(1);
        } else {
            size_t comma = value.find(',', i);
            size_t end = comma == std::string_view::npos ? value.size() : comma;
            descriptor = Trim(value.substr(i, end - i));
            i = end;
        }
        // The output is always rebuilt as "address descriptor" items joined by ", ".
        if (!out.empty()) out += ", ";
        out += ImportAssetUrl(address);
        if (!descriptor.empty()) out += " " + descriptor;
    }
    return out;
}

std::string TAssetImporter::RewriteMediaReferences(std::string_view body) {
    static const TRegex mediaSource(
        R"re((<(?:img|source|video|audio|track|embed|object|iframe)\b[^>]*?\b(?:src|poster|data)\s*=\s*)(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re",
        kHtmlOptions);
    static const TRegex sourceSet(
        R"re((<(?:img|source)\b[^>]*?\bsrcset\s*=\s*)(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re",
        kHtmlOptions);
    std::string text = mediaSource.ReplaceAll(body, [&](const TRegexMatch& m) {
        // Entities are decoded before resolving, and the new value is always written double-quoted
        // and re-escaped.
        std::string value = DecodeHtmlText(m.Matched(2)   ? m.Group(2)
                                           : m.Matched(3) ? m.Group(3)
                                                          : m.Group(4));
        return std::string(m.Group(1)) + "\"" + HtmlAttrEscape(ImportAssetUrl(value)) + "\"";
    });
    // The first pattern never takes srcset, because "src" there must be followed by '=' after
    // optional spaces.
    return sourceSet.ReplaceAll(text, [&](const TRegexMatch& m) {
        std::string value = DecodeHtmlText(m.Matched(2)   ? m.Group(2)
                                           : m.Matched(3) ? m.Group(3)
                                                          : m.Group(4));
        return std::string(m.Group(1)) + "\"" + HtmlAttrEscape(RewriteSrcset(value)) + "\"";
    });
}

std::string TAssetImporter::CollectStyleSheets(std::string_view pageText) {
    // Returns new head markup built only from <link> and <style> tags; the page text itself is not
    // edited.
    static const TRegex link(R"re(<link\b[^>]*>)re", kHtmlOptions);
    static const TRegex style(R"re(<style\b[^>]*>.*?</style>)re", kHtmlOptions);
    std::string result;
    for (const TRegexMatch& m : link.FindAll(pageText)) {
        std::string rel = ReadTagAttribute(m.Group(0), "rel");
        std::string href = ReadTagAttribute(m.Group(0), "href");
        if (href.empty() || !IsStylesheetRel(rel)) continue;
        std::string address = href;
        // Non-file or refused hrefs keep their address, so the link still points at the original.
        if (!IsNonFileUrl(href)) {
            std::string source = AdmitFile(href, ResolvePageReference(href));
            std::string reference = source.empty() ? std::string() : ImportStyleSheetOnce(source);
            if (!reference.empty()) address = reference;
        }
        result += "<link rel=\"stylesheet\" href=\"" + HtmlAttrEscape(address) + "\">\r\n";
    }
    for (const TRegexMatch& m : style.FindAll(pageText))
        result += ReplaceFlexAndGridDisplay(m.Group(0)) + "\r\n";
    return result;
}

std::string TAssetImporter::ImportStyleSheetOnce(const std::string& source) {
    // Keyed by real path, so a sheet reached from several pages or @imports is written once.
    if (auto known = styleSheets_.find(source); known != styleSheets_.end()) return known->second;
    TAssetTarget target = MakeCssAssetTarget(projectRoot_, source, &chosenNames_);
    // An empty reference tells callers to keep the original address.
    if (!target.ok) return {};
    // Recorded before its own imports are followed, so a cycle of sheets ends here.
    styleSheets_.emplace(source, target.reference);
    ImportCssFile(source, target.destination);
    return target.reference;
}

void TAssetImporter::ImportCssFile(const std::string& sourcePath,
                                   const std::string& destinationPath) {
    static const TRegex importRule(
        R"re(@import\s+(?:url\(\s*(?:"([^"]*)"|'([^']*)'|([^\)\s]+))\s*\)|"([^"]*)"|'([^']*)')([^;]*);)re",
        kHtmlOptions);
    static const TRegex urlCall(R"re(url\(\s*(?:"([^"]*)"|'([^']*)'|([^\)\s]+))\s*\))re",
                                kHtmlOptions);
    // Relative addresses inside a sheet resolve against the sheet's own folder, not the page's.
    const std::string cssFolder = ExtractFileDir(sourcePath);
    std::string css = ReadTextWithFallback(sourcePath);

    // @import addresses are hidden behind placeholders so that the url() pass below does not
    // import them a second time as plain files.
    std::vector<std::pair<std::string, std::string>> placeholders;  // placeholder → address
    css = importRule.ReplaceAll(css, [&](const TRegexMatch& m) {
        // Groups 1 to 3 are the url() forms and 4 to 5 the bare string forms; group 6 is the media
        // list after the address.
        std::string address(FirstGroup(m, 5));
        std::string newAddress = address;
        if (!IsNonFileUrl(address)) {
            std::string source = AdmitFile(address, ResolveCssReference(address, cssFolder));
            if (!source.empty()) {
                std::string reference = ImportStyleSheetOnce(source);
                // Both sheets lie in assets/css.
                if (!reference.empty())
                    newAddress =
                        StartsWithText(reference, "assets/css/") ? reference.substr(11) : reference;
            }
        }
        std::string placeholder = ImportPlaceholder(placeholders.size());
        placeholders.emplace_back(placeholder, CssUrlEscape(newAddress));
        std::string media = Trim(m.Group(6));
        // Every @import is rewritten to the url("...") form, even when its address is unchanged.
        return "@import url(\"" + placeholder + "\")" + (media.empty() ? "" : " " + media) + ";";
    });

    css = urlCall.ReplaceAll(css, [&](const TRegexMatch& m) {
        std::string address(FirstGroup(m, 3));
        std::string newAddress = address;
        bool isPlaceholder = false;
        // A placeholder is the whole address of its url(), so an exact match identifies it and
        // leaves it alone.
        for (const auto& [placeholder, unused] : placeholders)
            isPlaceholder = isPlaceholder || placeholder == address;
        if (!isPlaceholder && !IsNonFileUrl(address)) {
            std::string source = AdmitFile(address, ResolveCssReference(address, cssFolder));
            if (!source.empty()) {
                // Non-sheet files such as fonts and images are copied once per real path. The new
                // address is only the encoded file name, so it resolves relative to the written
                // sheet.
                if (auto known = cssFiles_.find(source); known != cssFiles_.end()) {
                    newAddress = known->second;
                } else {
                    TAssetTarget target = MakeCssAssetTarget(projectRoot_, source, &chosenNames_);
                    if (target.ok) {
                        CopyFileTo(source, target.destination, false);
                        ++copied_;
                        newAddress = EncodeReferenceName(ExtractFileName(target.destination));
                        cssFiles_.emplace(source, newAddress);
                    }
                }
            }
        }
        return "url(\"" + CssUrlEscape(newAddress) + "\")";
    });

    // The escaped addresses are restored only after the url() pass has finished.
    for (const auto& [placeholder, address] : placeholders)
        css = ReplaceAll(css, placeholder, address);
    // The written sheet counts as one more copy in copied_.
    WriteTextFileWithBom(destinationPath, ReplaceFlexAndGridDisplay(css));
    ++copied_;
}

}  // namespace tw
