/*
 * Decides where a file brought into the project is placed and how its name is written in a
 * reference. The source path's lower-cased extension picks an asset folder, and `MakeAssetTarget`
 * then looks for a free name in that folder. The optional `chosen` set holds names already picked
 * in the same command, so two sources with the same file name do not collide before anything is
 * copied. `EncodeReferenceName` and `PercentDecodeReference` convert between a file name and the
 * form it takes in an address.
 */
#include "import/uAssetTarget.h"

#include <array>
#include <cstdio>

#include "model/uFileUtils.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

bool OneOf(std::string_view ext, std::initializer_list<std::string_view> list) {
    for (std::string_view item : list) {
        if (ext == item) return true;
    }
    return false;
}

}  // namespace

TAssetFolder ImageAssetFolder() {
    return {"assets/images", "assets/images"};
}
TAssetFolder CssAssetFolder() {
    return {"assets/css", "assets/css"};
}

// The extension is lower-cased before matching, so "Logo.PNG" goes to assets/images; an unknown or
// missing extension goes to assets/files.
TAssetFolder AssetFolderForFile(std::string_view sourcePath) {
    const std::string ext = LowerAscii(ExtractFileExt(std::string(sourcePath)));
    if (OneOf(ext, {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp", ".svg", ".ico", ".avif"}))
        return ImageAssetFolder();
    if (OneOf(ext, {".woff", ".woff2", ".ttf", ".otf", ".eot"}))
        return {"assets/fonts", "assets/fonts"};
    if (OneOf(ext, {".mp4", ".webm", ".ogv", ".mp3", ".wav", ".ogg", ".m4a"}))
        return {"assets/media", "assets/media"};
    if (ext == ".css") return CssAssetFolder();
    return {"assets/files", "assets/files"};
}

TAssetTarget MakeAssetTarget(const std::string& projectRoot, const std::string& sourcePath,
                             const TAssetFolder& folder, std::set<std::string>* chosen) {
    // Any empty argument returns a default target whose ok is false; no folder is created.
    if (projectRoot.empty() || sourcePath.empty() || folder.folder.empty() || folder.prefix.empty())
        return {};
    const std::string destFolder = EnsureDir(JoinPath(projectRoot, folder.folder));
    const std::string name = ExtractFileName(sourcePath);
    if (name.empty()) return {};
    const std::string ext = ExtractFileExt(name);
    // For "logo.png", ext is ".png" and base is "logo", so numbered candidates keep the extension.
    const std::string base = name.substr(0, name.size() - ext.size());
    std::string candidate = name;
    auto taken = [&](const std::string& path) {
        return FileExists(path) || DirectoryExists(path) || (chosen && chosen->count(path));
    };
    // A name is taken if a file, a directory or an earlier choice already uses it: "logo.png" is
    // tried first, then "logo_2.png", "logo_3.png" and so on.
    for (int n = 2; taken(JoinPath(destFolder, candidate)); ++n)
        candidate = base + "_" + std::to_string(n) + ext;
    TAssetTarget target;
    target.ok = true;
    target.destination = JoinPath(destFolder, candidate);
    // Only the reference is percent-encoded; the destination keeps the raw name, so the two differ
    // when the name contains reserved characters.
    target.reference = folder.prefix + "/" + EncodeReferenceName(candidate);
    // Recording the destination reserves it for later calls that share the set, even though
    // nothing has been copied yet.
    if (chosen) chosen->insert(target.destination);
    return target;
}

TAssetTarget MakeImageAssetTarget(const std::string& projectRoot, const std::string& sourcePath,
                                  std::set<std::string>* chosen) {
    return MakeAssetTarget(projectRoot, sourcePath, ImageAssetFolder(), chosen);
}

TAssetTarget MakeCssAssetTarget(const std::string& projectRoot, const std::string& sourcePath,
                                std::set<std::string>* chosen) {
    return MakeAssetTarget(projectRoot, sourcePath, CssAssetFolder(), chosen);
}

TAssetTarget MakeAssetTargetByExtension(const std::string& projectRoot,
                                        const std::string& sourcePath,
                                        std::set<std::string>* chosen) {
    return MakeAssetTarget(projectRoot, sourcePath, AssetFolderForFile(sourcePath), chosen);
}

std::string EncodeReferenceName(std::string_view name) {
    static constexpr std::string_view kReserved = " #?%,\"'()<>\\[]^`{|}";
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above are not matched by any test here, so UTF-8 names pass through
        // unchanged; "a b.png" becomes "a%20b.png".
        if (b < 0x20 || b == 0x7F || kReserved.find(c) != std::string_view::npos) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string PercentDecodeReference(std::string_view reference) {
    std::string out;
    out.reserve(reference.size());
    for (size_t i = 0; i < reference.size(); ++i) {
        // The test i + 2 < size requires two characters after the "%", so a trailing "%4" is
        // copied as written.
        if (reference[i] == '%' && i + 2 < reference.size() &&
            HexDigitValue(reference[i + 1]) >= 0 && HexDigitValue(reference[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(reference[i + 1]) * 16 +
                                     HexDigitValue(reference[i + 2]));
            // Decoded bytes are not scanned again, so "%2541" yields "%41", not "A".
            i += 2;
        } else {
            out += reference[i];
        }
    }
    return out;
}

}  // namespace tw
