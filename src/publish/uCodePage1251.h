#pragma once
// Windows code page 1251 for the CHM source files. The HTML Help compiler and its viewers read
// pages, contents and index in that code page; a character it cannot hold is written as a
// numeric character reference so that no text is lost.
#include <string>
#include <string_view>

namespace tw {

// The code page 1251 byte of a character, or -1 when the code page has none (ASCII maps to
// itself). The table comes from iconv.
int Cp1251Byte(char32_t cp);

// Converts UTF-8 HTML to code page 1251. A character outside the code page becomes "&#N;"
// (decimal); inside a style element a CSS escape ("\HEX ") and inside a script element a
// JavaScript escape ("\uXXXX", a surrogate pair above U+FFFF), because references are not
// decoded there. Bytes that are not UTF-8 become U+FFFD first.
std::string HtmlToCp1251(std::string_view html);
// The same for text with no style or script elements (contents, index): every character
// outside the code page becomes "&#N;".
std::string TextToCp1251(std::string_view text);

// Converts code page 1251 bytes back to UTF-8 (the byte 0x98, which the code page leaves
// undefined, becomes U+FFFD).
std::string Cp1251ToUtf8(std::string_view bytes);

}  // namespace tw
