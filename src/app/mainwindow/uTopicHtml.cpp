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

// Replaces every occurrence of `from` (in any letter case) by `to`.
std::string ReplaceAllCaseless(const std::string& text, const std::string& from,
                               const std::string& to) {
    std::string lower = Lower(text), needle = Lower(from), out;
    size_t at = 0;
    for (size_t hit; (hit = lower.find(needle, at)) != std::string::npos; at = hit + from.size())
        out.append(text, at, hit - at).append(to);
    return out.append(text, at, std::string::npos);
}

}  // namespace

std::string StripTagsToText(const std::string& html) {
    std::string text;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
    const std::pair<const char*, const char*> references[] = {
        {"&nbsp;", " "}, {"&#160;", " "},  {"&amp;", "&"}, {"&lt;", "<"},
        {"&gt;", ">"},   {"&quot;", "\""}, {"&#39;", "'"},
    };
    for (const auto& [from, to] : references) text = ReplaceAllCaseless(text, from, to);
    return Trim(text);
}

bool IsHtmlEffectivelyEmpty(const std::string& html) {
    std::string lower = Lower(html);
    for (const char* tag : {"<img", "<table", "<video", "<iframe"})
        if (lower.find(tag) != std::string::npos) return false;
    std::string text = StripTagsToText(html);
    std::string visible;
    for (size_t i = 0; i < text.size(); ++i) {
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
    std::string text = Lower(StripTagsToText(headerHtml));
    if (text != Lower(Trim(title)) && text != Lower(Trim(projectTitle))) return false;
    std::string lower = Lower(headerHtml);
    for (const char* tag : {"<img", "<table", "<a "})
        if (lower.find(tag) != std::string::npos) return false;
    return true;
}

}  // namespace tw
