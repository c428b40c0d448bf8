#include "import/uHtmlImport.h"

#include "import/uImportCleanup.h"
#include "model/uFileUtils.h"
#include "model/uRegex.h"
#include "model/uTextUtils.h"

namespace tw {

std::string RewritePageLinks(std::string_view body, const TAssetImporter& importer,
                             const TImportedPageLookup& pages) {
    static const TRegex anchor(R"re((<a\b[^>]*?\bhref\s*=\s*)(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re",
                               TRegex::Caseless | TRegex::DotAll);
    return anchor.ReplaceAll(body, [&](const TRegexMatch& m) {
        std::string whole(m.Group(0));
        std::string value = DecodeHtmlText(m.Matched(2)   ? m.Group(2)
                                           : m.Matched(3) ? m.Group(3)
                                                          : m.Group(4));
        if (IsNonFileUrl(value)) return whole;
        std::string id = pages(importer.ResolvePageReference(value));
        // Topic links name a topic only; an anchor inside the page is not kept.
        return id.empty() ? whole : std::string(m.Group(1)) + "\"doc:" + id + "\"";
    });
}

std::string ImportHtmlPage(TAssetImporter& importer, const std::string& pagePath,
                           const TImportedPageLookup& pages) {
    const std::string fullPath = ExpandFileName(pagePath);
    importer.SetPageFolder(ExtractFileDir(fullPath));
    const std::string text = ReadTextWithFallback(fullPath);

    std::string styleSheets = importer.CollectStyleSheets(text);
    std::string wrapper = BuildBodyWrapper(text);
    // Active content goes before any reference is followed, so an iframe's page is never copied.
    std::string body = RemoveActiveContent(CleanImportedHtml(text));
    body = importer.RewriteMediaReferences(body);
    if (pages) body = RewritePageLinks(body, importer, pages);
    body = MapHtml5Elements(body);
    if (!wrapper.empty()) body = wrapper + body + "</div>";
    // Once more over the whole: the style blocks and any text the passes above joined.
    return RemoveActiveContent(styleSheets + body);
}

THtmlImportResult ImportHtmlFileAsTopicHtml(const std::string& projectRoot,
                                            const std::string& pagePath) {
    const std::string fullPath = ExpandFileName(pagePath);
    TAssetImporter importer(projectRoot, ExtractFileDir(fullPath));
    THtmlImportResult result;
    result.html = ImportHtmlPage(importer, fullPath);
    result.title = ReadPageTitle(ReadTextWithFallback(fullPath));
    result.leftOut = importer.LeftOut();
    return result;
}

}  // namespace tw
