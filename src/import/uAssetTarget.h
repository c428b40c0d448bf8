#pragma once
// Where a file brought into a project goes: the asset folder chosen by its extension and a
// free name there. Shared by the HTML import and the image insert command.
#include <set>
#include <string>
#include <string_view>

namespace tw {

struct TAssetFolder {
    std::string folder;  // below the project root, e.g. "assets/images"
    std::string prefix;  // start of the reference written into topics, e.g. "assets/images"
};

TAssetFolder ImageAssetFolder();
TAssetFolder CssAssetFolder();
// Images, fonts, media, style sheets, anything else: by the extension in lower case.
TAssetFolder AssetFolderForFile(std::string_view sourcePath);

struct TAssetTarget {
    bool ok = false;
    std::string reference;    // prefix + "/" + the chosen name, percent-encoded where needed
    std::string destination;  // full path of the file to write
};

// Chooses a free name for the source file in the folder (created when missing): the file's
// own name, else name_2.ext, name_3.ext... A name is taken when a file of that name exists or
// when it is in `chosen` (the names picked earlier in the same command); the chosen path is
// added to `chosen`. Fails (ok == false) when an argument is empty. Nothing is copied.
TAssetTarget MakeAssetTarget(const std::string& projectRoot, const std::string& sourcePath,
                             const TAssetFolder& folder, std::set<std::string>* chosen = nullptr);
TAssetTarget MakeImageAssetTarget(const std::string& projectRoot, const std::string& sourcePath,
                                  std::set<std::string>* chosen = nullptr);
TAssetTarget MakeCssAssetTarget(const std::string& projectRoot, const std::string& sourcePath,
                                std::set<std::string>* chosen = nullptr);
TAssetTarget MakeAssetTargetByExtension(const std::string& projectRoot,
                                        const std::string& sourcePath,
                                        std::set<std::string>* chosen = nullptr);

// A file name as it may stand in an address: space, "#", "?", "%", ",", quotes, brackets,
// back slash and control characters become %XX; everything else (UTF-8 included) stays.
std::string EncodeReferenceName(std::string_view name);

// %XX sequences decoded as bytes. A "%" that does not start two hexadecimal digits stays a
// "%", as a browser reads it, and "+" stays "+" (it is a space only in form data).
std::string PercentDecodeReference(std::string_view reference);

}  // namespace tw
