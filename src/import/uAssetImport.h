#pragma once
// Copying the files an imported page refers to into the project and rewriting the references.
// Only files inside the import's own folder tree are ever read: a reference that leaves it
// (by "..", an absolute or file:/// path, or a symbolic link pointing out) is left as written
// and reported.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// References that name no file to follow: web, mail, data, topic and script addresses, anchors.
bool IsNonFileUrl(std::string_view reference);
// Trimmed, without "#..." and then without "?...".
std::string StripUrlQueryAndFragment(std::string_view reference);
// True when one of the space-separated words is "stylesheet".
bool IsStylesheetRel(std::string_view rel);
// "\" → "/", then '"' → '\"'.
std::string CssUrlEscape(std::string_view reference);
// display: flex/grid (and their inline forms) become "display: block".
std::string ReplaceFlexAndGridDisplay(std::string_view css);

struct TLeftOutReference {
    std::string reference;  // as written in the page or style sheet
    std::string reason;     // "outside the imported folder" or "file not found"
};

// One import command: the maps that make each file copied once and the names chosen so far.
class TAssetImporter {
  public:
    // projectRoot: the project folder; importRoot: the folder tree files may be read from
    // (the page's own folder, or the folder a recursive import walks).
    TAssetImporter(std::string projectRoot, std::string importRoot);

    // The folder relative references of the next page are resolved against.
    void SetPageFolder(const std::string& pageFolder);

    // Full, normalised path a reference names ("" when it names none). A leading "/" is the
    // import root, never the file-system root.
    std::string ResolvePageReference(std::string_view reference) const;
    std::string ResolveCssReference(std::string_view reference, const std::string& cssFolder) const;

    // The reference to write for one address of the page body (copies the file once).
    std::string ImportAssetUrl(std::string_view reference);
    std::string RewriteSrcset(std::string_view value);
    // src, poster, data and srcset of media elements in the body.
    std::string RewriteMediaReferences(std::string_view body);
    // The linked style sheets (imported with what they use) and the page's style blocks, one
    // per line.
    std::string CollectStyleSheets(std::string_view pageText);
    // Copies the style sheet (and what it imports) into the project once and returns its
    // reference; "" when it cannot be placed.
    std::string ImportStyleSheetOnce(const std::string& source);
    void ImportCssFile(const std::string& sourcePath, const std::string& destinationPath);

    // The file behind a resolved path when it may be read: an existing regular file whose real
    // path lies inside the import root. "" otherwise, with the reference recorded as left out.
    std::string AdmitFile(std::string_view reference, const std::string& fullPath);

    const std::vector<TLeftOutReference>& LeftOut() const { return leftOut_; }
    // Files copied into the project so far.
    size_t CopiedFiles() const { return copied_; }

  private:
    std::string ResolveReference(std::string_view reference, const std::string& baseFolder) const;
    void LeaveOut(std::string_view reference, const char* reason);

    std::string projectRoot_;
    std::string importRoot_;      // lexical, with trailing delimiter
    std::string importRootReal_;  // symbolic links resolved, with trailing delimiter
    std::string pageFolder_;
    std::map<std::string, std::string> styleSheets_;  // real source path → reference
    std::map<std::string, std::string> media_;        // real source path → reference
    std::map<std::string, std::string> cssFiles_;     // real source path → name in assets/css
    std::set<std::string> chosenNames_;
    std::set<std::string> leftOutSeen_;
    std::vector<TLeftOutReference> leftOut_;
    size_t copied_ = 0;
};

}  // namespace tw
