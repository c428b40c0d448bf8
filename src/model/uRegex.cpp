/*
 * Wraps PCRE2's 8-bit API. TRegex compiles a UTF-8 pattern once, with JIT when it succeeds. Search
 * runs the pattern from a byte offset and fills a TRegexMatch with the byte offsets of the whole
 * match and of each group. FindAll and both ReplaceAll overloads call Search repeatedly, resuming
 * at the previous match's end and stepping over one UTF-8 character after an empty match. Match
 * data and the JIT stack context are thread_local, shared by every pattern on a thread. A
 * TRegexMatch keeps a view of the subject and a pointer to its TRegex, so both must outlive it.
 */
#include "model/uRegex.h"

// Must be defined before pcre2.h is included; it selects the 8-bit code-unit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "model/uErrors.h"

namespace tw {

namespace {

// Owns a pcre2_match_data block.
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// A match context per thread whose compiled patterns may use up to 8 MB of stack (the default
// of 32 KB is soon used up by a lazy pattern over a long page).
class TJitContext {
  public:
    TJitContext()
        : FStack(pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr)),
          FContext(pcre2_match_context_create(nullptr)) {
        // If either creation fails, the larger stack is not attached and matching runs with
        // PCRE2's defaults.
        if (FStack && FContext) pcre2_jit_stack_assign(FContext, nullptr, FStack);
    }
    ~TJitContext() {
        if (FContext) pcre2_match_context_free(FContext);
        if (FStack) pcre2_jit_stack_free(FStack);
    }
    TJitContext(const TJitContext&) = delete;
    TJitContext& operator=(const TJitContext&) = delete;
    pcre2_match_context* Get() const { return FContext; }

  private:
    pcre2_jit_stack* FStack;
    pcre2_match_context* FContext;
};

}  // namespace

struct TRegex::Code {
    pcre2_code* code = nullptr;
    bool jit = false;
    uint32_t groups = 0;  // capture groups, without the whole match
    ~Code() {
        if (code) pcre2_code_free(code);
    }
};

bool TRegexMatch::Matched(size_t group) const {
    // Group 0 is the whole match. PCRE2_UNSET marks a group that took no part in the match.
    return group < starts_.size() && starts_[group] != PCRE2_UNSET;
}

std::string_view TRegexMatch::Group(size_t group) const {
    if (!Matched(group)) return {};
    // Offsets are bytes into subject_; start 3 and end 7 give the 4 bytes from offset 3.
    return subject_.substr(starts_[group], ends_[group] - starts_[group]);
}

std::string_view TRegexMatch::Named(std::string_view name) const {
    if (!regex_) return {};
    int number = regex_->GroupNumber(name);
    // A name the pattern lacks yields an empty view, just as an unset group does.
    return number < 0 ? std::string_view() : Group(static_cast<size_t>(number));
}

TRegex::TRegex(std::string_view pattern, uint32_t options) : code_(std::make_unique<Code>()) {
    // PCRE2_MATCH_INVALID_UTF lets subjects containing invalid UTF-8 be searched without an error.
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (options & Caseless) flags |= PCRE2_CASELESS;
    if (options & DotAll) flags |= PCRE2_DOTALL;
    if (options & Multiline) flags |= PCRE2_MULTILINE;
    if (options & Extended) flags |= PCRE2_EXTENDED;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                &error, &offset, nullptr);
    if (!code_->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw TError("Invalid pattern at offset " + std::to_string(offset) + ": " +
                     reinterpret_cast<const char*>(message));
    }
    // A JIT failure is not an error; the pattern then runs in the interpreter.
    code_->jit = pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE) == 0;
    // The capture count excludes group 0, hence the groups + 1 pairs used in Search.
    pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &code_->groups);
}

TRegex::~TRegex() = default;

int TRegex::GroupNumber(std::string_view name) const {
    std::string n(name);
    int number = pcre2_substring_number_from_name(code_->code, reinterpret_cast<PCRE2_SPTR>(n.c_str()));
    // Unknown names produce a negative code from PCRE2; that code and 0 both map to -1.
    return number > 0 ? number : -1;
}

bool TRegex::Search(std::string_view subject, TRegexMatch& match, size_t start) const {
    // start may equal size so that an empty match at the very end can still be found.
    if (start > subject.size()) return false;
    // One match block per thread serves every pattern with up to kPairs - 1 groups, so the hot
    // loops of the exporters do not allocate per match.
    constexpr uint32_t kPairs = 32;
    thread_local MatchDataPtr shared(pcre2_match_data_create(kPairs, nullptr));
    MatchDataPtr own;
    pcre2_match_data* data = shared.get();
    const uint32_t groups = code_->groups;
    // For example, 31 groups need 32 pairs and fit the shared block. 32 groups need 33, so a block
    // sized for this pattern is made and freed on return.
    if (groups + 1 > kPairs) {
        own.reset(pcre2_match_data_create_from_pattern(code_->code, nullptr));
        data = own.get();
    }
    thread_local TJitContext context;
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                         start, 0, data, context.Get());
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) {
        // A search that ran out of its limits found nothing out: taking that for "no match"
        // would publish text a match should have changed.
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(rc, message, sizeof message);
        throw TError(std::string("A text is too large or too complex to search (") +
                     reinterpret_cast<const char*>(message) + ").");
    }
    // The offsets are copied out because the shared block is overwritten by the next Search on
    // this thread.
    uint32_t pairs = groups + 1;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    match.subject_ = subject;
    match.regex_ = this;
    // Both vectors are resized to exactly pairs, so Matched rejects group numbers past the
    // pattern's count.
    match.starts_.assign(pairs, PCRE2_UNSET);
    match.ends_.assign(pairs, PCRE2_UNSET);
    for (uint32_t i = 0; i < pairs; ++i) {
        match.starts_[i] = ov[2 * i];
        match.ends_[i] = ov[2 * i + 1];
    }
    return true;
}

bool TRegex::IsMatch(std::string_view subject) const {
    TRegexMatch m;
    return Search(subject, m);
}

std::vector<TRegexMatch> TRegex::FindAll(std::string_view subject) const {
    std::vector<TRegexMatch> out;
    size_t pos = 0;
    TRegexMatch m;
    while (pos <= subject.size() && Search(subject, m, pos)) {
        out.push_back(m);
        // Take "x*" on "ab": there are empty matches at 0, 1 and 2. pos then becomes 3 and the
        // loop ends.
        if (m.End() == m.Start()) {
            // An empty match: step over one character so the walk always advances.
            pos = m.End() + 1;
            while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80) ++pos;
        } else {
            pos = m.End();
        }
    }
    return out;
}

std::string TRegex::ReplaceAll(std::string_view subject,
                               const std::function<std::string(const TRegexMatch&)>& replacer) const {
    std::string out;
    size_t copied = 0;
    size_t pos = 0;
    TRegexMatch m;
    bool any = false;
    while (pos <= subject.size() && Search(subject, m, pos)) {
        if (!any) {
            out.reserve(subject.size());
            any = true;
        }
        // The text between the last copied position and this match is kept unchanged.
        out.append(subject.substr(copied, m.Start() - copied));
        out.append(replacer(m));
        copied = m.End();
        if (m.End() == m.Start()) {
            // After an empty match at the end, pos is size + 1, so std::min clamps both the copy
            // and copied.
            pos = m.End() + 1;
            while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80) ++pos;
            // The character stepped over is copied as it is.
            out.append(subject.substr(copied, std::min(pos, subject.size()) - copied));
            copied = std::min(pos, subject.size());
        } else {
            pos = m.End();
        }
    }
    // With no match at all, the subject comes back as a plain copy and out stays unused.
    if (!any) return std::string(subject);
    out.append(subject.substr(copied));
    return out;
}

std::string TRegex::ReplaceAll(std::string_view subject, std::string_view tmpl) const {
    return ReplaceAll(subject, [&](const TRegexMatch& m) {
        std::string out;
        for (size_t i = 0; i < tmpl.size(); ++i) {
            char c = tmpl[i];
            // A trailing '$', or one followed by anything other than '$', a digit or '{', is
            // copied literally.
            if (c != '$' || i + 1 >= tmpl.size()) {
                out += c;
                continue;
            }
            char n = tmpl[i + 1];
            if (n == '$') {
                out += '$';
                ++i;
            } else if (n >= '0' && n <= '9') {
                size_t j = i + 1;
                size_t group = 0;
                while (j < tmpl.size() && tmpl[j] >= '0' && tmpl[j] <= '9' && j < i + 3) group = group * 10 + (tmpl[j++] - '0');
                out.append(m.Group(group));
                i = j - 1;
            } else if (n == '{') {
                size_t close = tmpl.find('}', i + 2);
                // An unclosed "${" copies the '$'; the '{' is then copied on the next pass as an
                // ordinary character.
                if (close == std::string_view::npos) {
                    out += c;
                    continue;
                }
                std::string_view name = tmpl.substr(i + 2, close - i - 2);
                // "${2}" refers to group 2; any other text between the braces is looked up as a
                // group name.
                bool numeric = !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
                out.append(numeric ? m.Group(std::stoul(std::string(name))) : m.Named(name));
                i = close;
            } else {
                out += c;
            }
        }
        return out;
    });
}

}  // namespace tw
