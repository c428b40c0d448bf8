#pragma once
// The Windows code pages of the CHM source files. The HTML Help compiler and its viewers read
// pages, contents and index in the single-byte code page of the help file's language; a
// character the code page cannot hold is written as a numeric character reference so that no
// text is lost.
#include <string>
#include <string_view>

namespace tw {

// A Windows code page and the language that makes the help viewer read text in it.
struct TCodePage {
    int number;                 // 1251
    std::string_view charset;   // the name HTML declares: "windows-1251"
    unsigned languageId;        // the Windows language identifier: 0x419
    std::string_view language;  // its English name: "Russian"
};

inline constexpr TCodePage kCodePage1250{1250, "windows-1250", 0x405, "Czech"};
inline constexpr TCodePage kCodePage1251{1251, "windows-1251", 0x419, "Russian"};
inline constexpr TCodePage kCodePage1252{1252, "windows-1252", 0x409, "English (United States)"};
inline constexpr TCodePage kCodePage1253{1253, "windows-1253", 0x408, "Greek"};
inline constexpr TCodePage kCodePage1254{1254, "windows-1254", 0x41F, "Turkish"};
inline constexpr TCodePage kCodePage1257{1257, "windows-1257", 0x425, "Estonian"};

// The byte of a character in the code page, or -1 when the code page has none (ASCII maps to
// itself). The tables come from iconv; raises TError when iconv lacks the code page.
int CodePageByte(const TCodePage& codePage, char32_t cp);

// Whether the code page holds every character of the UTF-8 text (bytes that are not UTF-8
// count as a character it lacks).
bool CodePageHolds(const TCodePage& codePage, std::string_view text);

// Converts UTF-8 HTML to the code page. A character outside it becomes "&#N;" (decimal);
// inside a style element a CSS escape ("\HEX ") and inside a script element a JavaScript
// escape ("\uXXXX", a surrogate pair above U+FFFF), because references are not decoded there.
// Bytes that are not UTF-8 become U+FFFD first. `held`, when given, is set to whether the code
// page held every character (no reference or escape was needed).
std::string HtmlToCodePage(std::string_view html, const TCodePage& codePage, bool* held = nullptr);
// The same for text with no style or script elements (contents, index, project file): every
// character outside the code page becomes "&#N;".
std::string TextToCodePage(std::string_view text, const TCodePage& codePage);

// Converts code page bytes back to UTF-8 (a byte the code page leaves undefined becomes U+FFFD).
std::string CodePageToUtf8(std::string_view bytes, const TCodePage& codePage);

}  // namespace tw
