#pragma once
// PCRE2 patterns, compiled once (with JIT where available) and reused. Patterns are UTF-8;
// offsets are byte offsets. A TRegex is immutable after construction and safe to use from
// several threads at once (each match gets its own match data).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// One match: group 0 is the whole match. A group that did not take part is unset.
class TRegexMatch {
public:
    size_t GroupCount() const { return starts_.size(); }
    bool Matched(size_t group) const;
    size_t Start(size_t group = 0) const { return starts_[group]; }
    size_t End(size_t group = 0) const { return ends_[group]; }
    // Text of a group ("" when it did not take part).
    std::string_view Group(size_t group) const;
    // Text of a named group ("" when it did not take part or does not exist).
    std::string_view Named(std::string_view name) const;

private:
    friend class TRegex;
    std::string_view subject_;
    std::vector<size_t> starts_, ends_;
    const class TRegex* regex_ = nullptr;
};

class TRegex {
public:
    enum Options : uint32_t {
        None = 0,
        Caseless = 1u << 0,
        DotAll = 1u << 1,
        Multiline = 1u << 2,
        Extended = 1u << 3,
    };

    // Raises TError with PCRE2's message and the offset when the pattern does not compile.
    explicit TRegex(std::string_view pattern, uint32_t options = Caseless);
    ~TRegex();
    TRegex(const TRegex&) = delete;
    TRegex& operator=(const TRegex&) = delete;

    // First match at or after `start`; false when there is none. Raises TError when the search
    // runs into one of the matcher's limits (it never reads as "no match"); callers that build
    // a page add the topic to the message.
    bool Search(std::string_view subject, TRegexMatch& match, size_t start = 0) const;
    bool IsMatch(std::string_view subject) const;

    // Every non-overlapping match, left to right.
    std::vector<TRegexMatch> FindAll(std::string_view subject) const;

    // Replaces every match, left to right without overlap, by what `replacer` returns.
    std::string ReplaceAll(std::string_view subject,
                           const std::function<std::string(const TRegexMatch&)>& replacer) const;
    // Replaces every match by a template where $N, ${N} and ${name} stand for groups
    // and $$ for a dollar sign.
    std::string ReplaceAll(std::string_view subject, std::string_view replacementTemplate) const;

    // Group number of a name, or -1.
    int GroupNumber(std::string_view name) const;

private:
    struct Code;
    std::unique_ptr<Code> code_;
};

}  // namespace tw
