#pragma once
// Small text helpers shared by every subsystem.
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Removes characters up to U+0020 at both ends.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Escapes &, <, > and " for HTML text and attribute values.
std::string HtmlEncode(std::string_view text);

std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);
// Case-insensitive comparison of ASCII letters (other bytes compare exactly).
bool SameText(std::string_view a, std::string_view b);
bool StartsWithText(std::string_view text, std::string_view prefix);  // case-insensitive
bool EndsWithText(std::string_view text, std::string_view suffix);    // case-insensitive

// Replaces every occurrence of `from` (non-empty) by `to`, left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The lines with CR LF after each, the last included.
std::string JoinCrLf(const std::vector<std::string>& lines);

// Splits into lines at CR LF, LF or CR. A final line break does not add an empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Formats a message with one %s placeholder (the only form our messages use).
std::string FormatMessage(std::string_view pattern, std::string_view value);

// Decodes one UTF-8 sequence at `pos` (advancing it). Invalid bytes yield U+FFFD and advance one byte.
char32_t NextCodePoint(std::string_view text, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);
bool IsValidUtf8(std::string_view text);

// Value of a hexadecimal digit, or -1.
int HexDigitValue(char c);
// Decodes the character reference at text[pos] == '&' (the five XML entities and numeric
// references to real characters) into `out`; returns its length, or 0 when it is none of these.
size_t DecodeCharacterReference(std::string_view text, size_t pos, std::string& out);
// The text with every character reference DecodeCharacterReference knows decoded; anything
// else stays as written.
std::string DecodeHtmlText(std::string_view text);
// What a reader sees of a fragment of HTML as one line of plain text: tags dropped, "&nbsp;"
// and the references DecodeHtmlText knows decoded, no-break spaces made spaces, trimmed.
std::string HtmlTextContent(std::string_view html);

}  // namespace tw
