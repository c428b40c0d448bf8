#pragma once
// One HTML page brought into a topic: cleaned, made safe, its files copied into the project.
#include <functional>
#include <string>
#include <vector>

#include "import/uAssetImport.h"

namespace tw {

// Shown (translated) when a page holds nothing to insert.
inline constexpr const char* kNoImportableContent =
    "The selected HTML file does not contain importable body content.";

// The topic id for a page file's full path, "" when that page is not one being imported.
using TImportedPageLookup = std::function<std::string(const std::string& pageFullPath)>;

struct THtmlImportResult {
    std::string html;   // what goes into the topic (may be blank: nothing to import)
    std::string title;  // the page's <title>, "" when it has none
    std::vector<TLeftOutReference> leftOut;
};

// The HTML for one page through an importer shared by the whole command: style sheets, the
// body wrapper, the cleaned body with media references rewritten. With `pages`, links to
// other imported pages become topic links ("doc:" + id).
std::string ImportHtmlPage(TAssetImporter& importer, const std::string& pagePath,
                           const TImportedPageLookup& pages = {});

// The window's import of one file at the caret: files may be read from the page's own folder
// tree only. Raises TError when the file cannot be read or a copy fails.
THtmlImportResult ImportHtmlFileAsTopicHtml(const std::string& projectRoot,
                                            const std::string& pagePath);

// Links (<a href>) that name an imported page become "doc:" + its id; others stay.
std::string RewritePageLinks(std::string_view body, const TAssetImporter& importer,
                             const TImportedPageLookup& pages);

}  // namespace tw
