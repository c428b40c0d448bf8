#pragma once
// HTML rewriting and styling shared by the exporters: search text, topic links, the CSS made
// from the project settings, asset paths one folder down, white backgrounds, text escaping,
// and copying the assets folder. The text functions are pure and may run on several threads
// at once; functions that take the HTML by value hand it back without copying when they
// change nothing, so pass it with std::move when the original is no longer needed.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/uPublishCommon.h"

namespace tw {

class TJsonValue;
class TProjectSettings;

// Maps a topic identifier, exactly as written in the link, to the link target of an output;
// an empty target means the topic has no page there.
using TDocLinkResolver = std::function<std::string(const std::string& topicId)>;

// The settings CSS for WebHelp, PDF and the editor page, or for CHM pages.
enum class TCssFlavour { Standard, Chm };
// The outputs whose pages sit one folder below the output root.
enum class TPageOutput { WebHelp, Chm };
// Whether CopyFolderTree recreates empty folders (WebHelp, CHM) or only folders that receive
// a file (PDF).
enum class TFolderCopy { AllFolders, FoldersWithFiles };

// One line of plain text for the search index: scripts, styles and tags removed, a few entities
// decoded, white space collapsed, trimmed.
std::string HtmlToSearchText(std::string_view html);

// The identifiers of all topic links (href="doc:<32 hex digits>"), in document order, repeats kept.
std::vector<std::string> ExtractDocLinkIds(std::string_view html);

// Rewrites every topic link to href="<target>" (href="#" when the target is empty or there is
// no resolver; the target is inserted as it is); everything else is kept.
std::string RewriteDocLinks(std::string html, const TDocLinkResolver& resolver);

// The text of a member of a JSON object; raises TError when it is missing or is an array or object.
std::string JsonGetString(const TJsonValue& value, std::string_view path);

// The CSS that applies the project settings, beginning with a line break and with CR LF after
// every line; "" when there are no settings.
std::string BuildSettingsCss(const TProjectSettings* settings, TCssFlavour flavour);

// Escapes &, <, >, " and ' for HTML text and double-quoted attribute values.
std::string EscapeHtmlText(std::string_view text);

// Points double-quoted asset references (src="assets/..." and, per output, href="assets/..."
// or src="/assets/...") one folder up, for pages written into the topics folder.
std::string RebaseAssetPaths(std::string body, TPageOutput output);

// Turns the white backgrounds the editor stores (#fff, #ffffff, white, rgb(255, 255, 255))
// into transparent ones; longer colours that merely begin like these are left alone.
std::string StripWhiteBackgrounds(std::string body, TPageOutput output);

// Copies every file below `source` to the same place below `target`, overwriting files and
// creating folders; nothing when `source` is not a folder. Only regular files are copied, and a
// link only when its real place is inside `boundary` (the source folder when empty): a link
// leading out (to /etc, to a file in the user's home) or anything that is not a regular file or
// folder is left out and passed to `note`. Links in the target are replaced, never followed.
// Raises TError when a copy fails or a link leads nowhere.
void CopyFolderTree(const std::string& source, const std::string& target,
                    TFolderCopy folders = TFolderCopy::AllFolders, const std::string& boundary = "",
                    const TPublishNoteSink& note = {});

}  // namespace tw
