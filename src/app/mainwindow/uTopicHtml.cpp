/*
 * Lower-cases by byte and looks for media tags and visible text. IsHtmlEffectivelyEmpty first
 * rejects any HTML containing an image, table, video or iframe opening tag, then takes the text
 * content and drops whitespace. IsAutoTitleHeader compares the header text, case-insensitively,
 * with either trimmed title, then rejects headers that contain pictures, tables or links.
 */
#include "app/mainwindow/uTopicHtml.h"

#include <algorithm>
#include <cctype>

#include "model/uTextUtils.h"

namespace tw {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool IsHtmlEffectivelyEmpty(const std::string& html) {
    std::string lower = Lower(html);
    for (const char* tag : {"<img", "<table", "<video", "<iframe"})
        if (lower.find(tag) != std::string::npos) return false;
    std::string text = HtmlTextContent(html);
    std::string visible;
    for (size_t i = 0; i < text.size(); ++i) {
        // This two-byte sequence is skipped as a whole, so text made only of it and spaces counts
        // as empty.
        if (text.compare(i, 2, "\xC2\xA0") == 0) {
            ++i;
            continue;
        }
        if (text[i] == '\r' || text[i] == '\n' || text[i] == '\t' || text[i] == ' ') continue;
        visible += text[i];
    }
    return visible.empty();
}

bool IsAutoTitleHeader(const std::string& headerHtml, const std::string& title,
                       const std::string& projectTitle) {
    std::string text = Lower(HtmlTextContent(headerHtml));
    if (text != Lower(Trim(title)) && text != Lower(Trim(projectTitle))) return false;
    std::string lower = Lower(headerHtml);
    for (const char* tag : {"<img", "<table", "<a "})
        if (lower.find(tag) != std::string::npos) return false;
    return true;
}

}  // namespace tw
