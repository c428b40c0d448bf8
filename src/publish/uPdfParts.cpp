#include "publish/uPdfParts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "model/uRegex.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// Below this much page text a second printer costs more (another engine start) than it saves.
constexpr std::uintmax_t kMinPartBytes = 512 * 1024;
// More printers than this only fight over memory and the disk.
constexpr size_t kMaxParts = 8;

const TRegex& TopLevelSectionPattern() {
    static const TRegex pattern(R"((?<=\n)<section\b[^>]*>\r?\n<h1[\s>])");
    return pattern;
}

const TRegex& BodyTagPattern() {
    static const TRegex pattern(R"(<body\b[^>]*>)");
    return pattern;
}

const TRegex& BodyEndPattern() {
    static const TRegex pattern(R"(</body\s*>)");
    return pattern;
}

// Any element with an id attribute; group 1 is the tag name, 2 to 4 the value as quoted.
const TRegex& IdPattern() {
    static const TRegex pattern(
        R"re(<([a-z][a-z0-9-]*)\b[^>]*?\sid\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'<>=`]+)))re");
    return pattern;
}

// A link to a place in the same page; group 1 or 2 is what follows the "#".
const TRegex& SamePageLinkPattern() {
    static const TRegex pattern(R"re(\shref\s*=\s*(?:"#([^"]*)"|'#([^']*)'))re");
    return pattern;
}

std::string FirstSetGroup(const TRegexMatch& match, size_t from) {
    for (size_t group = from; group < match.GroupCount(); ++group)
        if (match.Matched(group)) return std::string(match.Group(group));
    return {};
}

struct TIdsFound {
    std::set<std::string> all;
    std::vector<std::string> sections;  // in order
};

TIdsFound IdsIn(std::string_view html) {
    TIdsFound found;
    for (const TRegexMatch& match : IdPattern().FindAll(html)) {
        std::string id = DecodeHtmlText(FirstSetGroup(match, 2));
        if (id.empty()) continue;
        if (LowerAscii(match.Group(1)) == "section" && !found.all.count(id))
            found.sections.push_back(id);
        found.all.insert(std::move(id));
    }
    return found;
}

std::set<std::string> LinkTargetsIn(std::string_view html) {
    std::set<std::string> targets;
    for (const TRegexMatch& match : SamePageLinkPattern().FindAll(html)) {
        std::string id = DecodeHtmlText(FirstSetGroup(match, 1));
        if (!id.empty()) targets.insert(std::move(id));
    }
    return targets;
}

// The ends of the parts: the smallest largest part that `parts` consecutive runs of segments
// can make, packed from the front. Segment i runs from bounds[i] to bounds[i + 1].
std::vector<size_t> BalancedEnds(const std::vector<size_t>& bounds, size_t parts) {
    auto pack = [&](size_t cap) {
        std::vector<size_t> ends;
        size_t start = bounds.front();
        for (size_t i = 1; i < bounds.size(); ++i) {
            if (bounds[i] - start > cap && bounds[i - 1] != start) {
                ends.push_back(bounds[i - 1]);
                start = bounds[i - 1];
            }
        }
        ends.push_back(bounds.back());
        return ends;
    };
    size_t largestSegment = 0;
    for (size_t i = 1; i < bounds.size(); ++i)
        largestSegment = std::max(largestSegment, bounds[i] - bounds[i - 1]);
    size_t low = largestSegment, high = bounds.back() - bounds.front();
    while (low < high) {
        const size_t cap = low + (high - low) / 2;
        if (pack(cap).size() <= parts)
            high = cap;
        else
            low = cap + 1;
    }
    return pack(low);
}

std::string HiddenBlock(const std::vector<std::string>& linkTo,
                        const std::set<std::string>& stand) {
    if (linkTo.empty() && stand.empty()) return {};
    std::string block = "<div style=\"display:none\">";
    // A link makes the engine write a destination for its target, and no visible annotation.
    for (const std::string& id : linkTo) block += "<a href=\"#" + HtmlEncode(id) + "\"></a>";
    // Stand-ins for targets in other parts: without one the engine drops the link itself.
    for (const std::string& id : stand) block += "<span id=\"" + HtmlEncode(id) + "\"></span>";
    return block + "</div>\r\n";
}

}  // namespace

std::vector<size_t> TopLevelSectionOffsets(std::string_view manual) {
    std::vector<size_t> offsets;
    for (const TRegexMatch& match : TopLevelSectionPattern().FindAll(manual))
        offsets.push_back(match.Start());
    return offsets;
}

size_t ChoosePartCount(std::uintmax_t manualBytes, size_t topLevelSections, unsigned cores) {
    const size_t most = std::max<size_t>(1, topLevelSections);
    if (const char* env = std::getenv("TOMEWISE_PDF_PARTS"); env && *env) {
        char* end = nullptr;
        errno = 0;
        const long wanted = std::strtol(env, &end, 10);
        if (errno == 0 && end && *end == '\0' && wanted >= 1)
            return std::min<size_t>(static_cast<size_t>(wanted), most);
    }
    const size_t bySize =
        static_cast<size_t>(std::max<std::uintmax_t>(1, manualBytes / kMinPartBytes));
    return std::min({static_cast<size_t>(std::max(1u, cores)), bySize, most, kMaxParts});
}

std::vector<TManualPart> SplitManual(std::string_view manual, size_t parts) {
    const std::vector<size_t> sections = TopLevelSectionOffsets(manual);
    TRegexMatch body;
    const bool hasBody = BodyTagPattern().Search(manual, body);
    if (parts <= 1 || sections.size() < 2 || !hasBody || body.End() > sections.front()) {
        TManualPart whole;
        whole.html = std::string(manual);
        whole.ids = IdsIn(manual).all;
        return {std::move(whole)};
    }

    // The last part runs to the end of the page; the others end before a top-level section.
    std::vector<size_t> bounds = {0};
    bounds.insert(bounds.end(), sections.begin() + 1, sections.end());
    bounds.push_back(manual.size());
    const std::vector<size_t> ends = BalancedEnds(bounds, parts);

    // The head runs to the end of the <body> tag's line.
    size_t headEnd = body.End();
    if (manual.compare(headEnd, 2, "\r\n") == 0)
        headEnd += 2;
    else if (manual.compare(headEnd, 1, "\n") == 0)
        headEnd += 1;
    const std::string_view head = manual.substr(0, headEnd);
    std::vector<std::string_view> texts;
    std::vector<TIdsFound> found;
    size_t start = headEnd;
    for (size_t end : ends) {
        texts.push_back(manual.substr(start, end - start));
        found.push_back(IdsIn(texts.back()));
        start = end;
    }

    std::vector<TManualPart> result(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::set<std::string> elsewhere;
        for (const std::string& target : LinkTargetsIn(texts[i])) {
            if (found[i].all.count(target)) continue;
            for (size_t j = 0; j < texts.size(); ++j)
                if (j != i && found[j].all.count(target)) {
                    elsewhere.insert(target);
                    break;
                }
        }
        const std::string hidden = HiddenBlock(found[i].sections, elsewhere);
        std::string& html = result[i].html;
        html.reserve(head.size() + texts[i].size() + hidden.size() + 32);
        html += head;
        if (i + 1 < texts.size()) {
            html += texts[i];
            html += hidden;
            html += "</body>\r\n</html>\r\n";
        } else {
            // The manual's own end stays: the hidden block goes before it.
            TRegexMatch bodyEnd;
            size_t at = texts[i].size();
            for (size_t from = 0; BodyEndPattern().Search(texts[i], bodyEnd, from);
                 from = bodyEnd.End())
                at = bodyEnd.Start();
            html += texts[i].substr(0, at);
            html += hidden;
            html += texts[i].substr(at);
        }
    }
    for (size_t i = 0; i < texts.size(); ++i) result[i].ids = std::move(found[i].all);
    return result;
}

}  // namespace tw
