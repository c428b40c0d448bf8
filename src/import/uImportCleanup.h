#pragma once
// Turning an external HTML page into a body the editor can take: the page's own clean-up
// steps, the mapping of HTML5 structure, and the removal of everything that could run code.
// Pure text passes; only ReadTextWithFallback touches a file.
#include <string>
#include <string_view>

#include "model/uTextUtils.h"

namespace tw {

// "&" → "&amp;", then '"' → "&quot;", "<" → "&lt;", ">" → "&gt;".
std::string HtmlAttrEscape(std::string_view text);


// The value of the first `name=...` in one tag's text (quoted or bare), decoded as HTML text;
// "" when there is none.
std::string ReadTagAttribute(std::string_view tagText, std::string_view name);

// The page's body: doctype, scripts and title removed, the text inside <body> (or the page
// without its html and head elements), style/link/meta elements removed, trimmed.
std::string CleanImportedHtml(std::string_view pageText);

// "<div class=... style=... lang=... dir=...>" from the page's body tag, or "" when the tag
// carries none of them.
std::string BuildBodyWrapper(std::string_view pageText);

// HTML5 structure the editor does not handle becomes div and span; picture wrappers and
// templates go.
std::string MapHtml5Elements(std::string_view html);

// Removes everything that could run code or leave the page: script (also unclosed), iframe,
// object, embed, applet, frame, base, form and meta elements, inline event attributes (on*)
// and javascript:/vbscript: addresses in any attribute. Repeats until nothing changes, so a
// removal cannot join two halves into a new script tag. Comments are left as comments.
std::string RemoveActiveContent(std::string_view html);

// Bytes 0x80..0xFF read as Windows-1252 (what pages saved on Windows without a charset use).
std::string DecodeWindows1252(std::string_view bytes);

// The file as UTF-8 text; when it is not valid UTF-8, its bytes read as Windows-1252.
std::string ReadTextWithFallback(const std::string& path);

// The page's <title> text, decoded and trimmed ("" when there is none).
std::string ReadPageTitle(std::string_view pageText);

}  // namespace tw
