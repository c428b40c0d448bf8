#include "publish/uLinkChecker.h"

#include <algorithm>
#include <optional>

#include "model/uFileUtils.h"
#include "model/uRegex.h"
#include "model/uTextUtils.h"
#include "publish/uHtmlUtils.h"

namespace tw {

namespace {

// %XX sequences as bytes; no value when a '%' is not followed by two hexadecimal digits.
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Values that name no local file: web and mail addresses (also "//host/..." without a scheme),
// topic links, in-page anchors, and any other address with a scheme ("data:", "ftp:",
// "javascript:"...). A single letter before the colon is a drive, which stays a path.
bool IsExternalReference(std::string_view value) {
    if (StartsWithText(value, "http") || StartsWithText(value, "mailto:") ||
        StartsWithText(value, "doc:") || value.starts_with('#') || value.starts_with("//"))
        return true;
    size_t colon = value.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = value[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

enum class TReferenceState { Found, Missing, Outside };

// Looks the file of a reference up below the project root and, for a relative value, also
// below the folder of the topic's file.
TReferenceState LookUpReference(const std::string& value, const std::string& projectRoot,
                                const std::string& topicFolder) {
    // References first: the "#" of "&#233;" does not start a fragment, while "&#35;" does.
    std::string path = DecodeHtmlText(value);
    path.resize(std::min(path.size(), path.find_first_of("?#")));
    if (std::optional<std::string> decoded = PercentDecode(path)) path = std::move(*decoded);
    path = ReplaceAll(path, "\\", "/");
    if (path.find('\0') != std::string::npos) return TReferenceState::Missing;
    if (Trim(path).empty()) return TReferenceState::Found;  // the page itself

    std::vector<std::string> bases;
    if (path.front() == '/') {
        path.erase(0,
                   path.find_first_not_of('/'));  // rooted at the project, as the exporters read it
        bases = {projectRoot};
    } else {
        bases = {projectRoot, topicFolder};
    }
    const std::string inside = IncludeTrailingDelimiter(ExpandFileName(projectRoot));
    bool anyInside = false;
    for (const std::string& base : bases) {
        std::string full = ExpandFileName(JoinPath(base, path));
        if (full.compare(0, inside.size(), inside) != 0) continue;
        anyInside = true;
        if (FileExists(full)) return TReferenceState::Found;
    }
    return anyInside ? TReferenceState::Missing : TReferenceState::Outside;
}

}  // namespace

void AddLinkIssue(const TDocProject& project, std::vector<TLinkIssue>& issues,
                  const std::string& topicId, const std::string& issue) {
    const TTopic* topic = project.FindTopic(topicId);
    issues.push_back({topicId, topic ? topic->Title() : std::string(), issue});
}

std::string FormatLinkIssue(const TLinkIssue& issue) {
    return issue.TopicTitle + ": " + issue.Issue;
}

std::vector<TLinkIssue> CheckLinks(const TDocProject& project) {
    static const TRegex reference("(src|href)\\s*=\\s*\"([^\"]+)\"");
    std::vector<TLinkIssue> issues;
    for (const auto& [id, topic] : project.Topics()) {
        const std::string& file = topic->HtmlPath();
        if (file.empty() || !FileExists(file)) {
            AddLinkIssue(project, issues, id, "Missing HTML file: " + file);
            continue;
        }
        const std::string html = ReadTextFile(file);
        for (const std::string& target : ExtractDocLinkIds(html))
            if (!project.HasTopic(target))
                AddLinkIssue(project, issues, id, "Broken internal link: doc:" + target);

        const std::string topicFolder = ExtractFileDir(ExpandFileName(file));
        for (const TRegexMatch& match : reference.FindAll(html)) {
            std::string value(match.Group(2));
            if (IsExternalReference(value)) continue;
            switch (LookUpReference(value, project.RootPath(), topicFolder)) {
                case TReferenceState::Found:
                    break;
                case TReferenceState::Missing:
                    AddLinkIssue(project, issues, id, "Missing local reference: " + value);
                    break;
                case TReferenceState::Outside:
                    AddLinkIssue(project, issues, id,
                                 "Local reference outside the project folder: " + value);
                    break;
            }
        }
    }
    return issues;
}

}  // namespace tw
