/*
 * Writes and reads JSON. JsonQuote, FormatJsonNumber and TJsonWriter produce text, with the writer
 * keeping one "no element yet" flag per open container to place commas. Parsing runs nlohmann's
 * SAX parser into TJsonBuilder, which builds TJsonValue trees with members in document order and
 * number texts kept as strings. It also caps nesting depth and turns nlohmann's error text into a
 * short reason. ParseJsonExplained is the core that TryParseJson (null on failure) and ParseJson
 * (throws TError) wrap.
 */
#include "model/uJson.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "model/uErrors.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

void AppendUnicodeEscape(std::string& out, unsigned unit) {
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\u";
    out += kHex[(unit >> 12) & 0xF];
    out += kHex[(unit >> 8) & 0xF];
    out += kHex[(unit >> 4) & 0xF];
    out += kHex[unit & 0xF];
}

}  // namespace

std::string JsonQuote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    size_t pos = 0;
    while (pos < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            ++pos;
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '/': out += "\\/"; break;
                case '\b': out += "\\b"; break;
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\f': out += "\\f"; break;
                case '\r': out += "\\r"; break;
                default:
                    if (c < 32) AppendUnicodeEscape(out, c);
                    else out += static_cast<char>(c);
            }
            continue;
        }
        // Everything from 0x80 up is escaped, so the output is pure ASCII.
        char32_t cp = NextCodePoint(text, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            AppendUnicodeEscape(out, 0xD800 + (cp >> 10));
            AppendUnicodeEscape(out, 0xDC00 + (cp & 0x3FF));
        } else {
            AppendUnicodeEscape(out, cp);
        }
    }
    out += '"';
    return out;
}

std::string FormatJsonNumber(double value) {
    // JSON has no NaN or infinity, so these are written as 0.
    if (!std::isfinite(value)) return "0";
    char buf[64];
    // Up to 15 significant digits, shortest general form: 0.1 gives "0.1", 100.0 gives "100" and
    // 1e20 gives "1e+20".
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return std::string(buf, res.ptr);
}

void TJsonWriter::BeforeValue() {
    // The value that follows Key belongs to a member the key already counted, so it gets no comma.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // An empty stack means a top-level value, which never takes a comma.
    if (!first_.empty()) {
        if (!first_.back()) text_ += ',';
        first_.back() = false;
    }
}

TJsonWriter& TJsonWriter::BeginObject() {
    BeforeValue();
    text_ += '{';
    first_.push_back(true);
    return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
    // Must match a BeginObject: it pops that container's flag, and no comma logic runs.
    text_ += '}';
    first_.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
    BeforeValue();
    text_ += '[';
    first_.push_back(true);
    return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
    text_ += ']';
    first_.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view name) {
    BeforeValue();
    text_ += JsonQuote(name);
    text_ += ':';
    // Set after the key is written, so the value call that follows skips BeforeValue's comma.
    afterKey_ = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view value) {
    BeforeValue();
    text_ += JsonQuote(value);
    return *this;
}

TJsonWriter& TJsonWriter::Integer(int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

TJsonWriter& TJsonWriter::Number(double value) {
    BeforeValue();
    text_ += FormatJsonNumber(value);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null() {
    BeforeValue();
    text_ += "null";
    return *this;
}

TJsonWriter& TJsonWriter::StringArray(const std::vector<std::string>& values) {
    BeginArray();
    for (const auto& v : values) String(v);
    // For {"a","b"} this writes ["a","b"] as one element of the enclosing container.
    return EndArray();
}

const TJsonValue* TJsonValue::Find(std::string_view name) const {
    // Linear search in document order, so with a repeated key the first member wins.
    for (const auto& [key, value] : members_)
        if (key == name) return &value;
    return nullptr;
}

std::string TJsonValue::TextOf(std::string_view name, std::string_view fallback) const {
    const TJsonValue* v = Find(name);
    // The fallback is used only when the member is missing; a present member gives its Text()
    // whatever its kind.
    return v ? v->Text() : std::string(fallback);
}

// Empty when the member is missing or not an array.
std::vector<std::string> TJsonValue::TextsOf(std::string_view name) const {
    std::vector<std::string> out;
    const TJsonValue* v = Find(name);
    if (v && v->IsArray())
        for (const auto& item : v->Items()) out.push_back(item.Text());
    return out;
}

// Builds TJsonValue trees from nlohmann's SAX events, keeping number texts as written.
class TJsonBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    TJsonValue root = TJsonValue::MakeNull();

    bool null() override { return Add(TJsonValue(TJsonValue::Kind::Null, "null")); }
    bool boolean(bool v) override { return Add(TJsonValue(TJsonValue::Kind::Bool, v ? "true" : "false")); }
    bool number_integer(number_integer_t v) override {
        return Add(TJsonValue(TJsonValue::Kind::Number, std::to_string(v)));
    }
    bool number_unsigned(number_unsigned_t v) override {
        return Add(TJsonValue(TJsonValue::Kind::Number, std::to_string(v)));
    }
    // The text as written is kept, so "1.50" is not changed to 1.5; integers are rebuilt from
    // their parsed value.
    bool number_float(number_float_t, const string_t& text) override {
        return Add(TJsonValue(TJsonValue::Kind::Number, text));
    }
    bool string(string_t& v) override { return Add(TJsonValue(TJsonValue::Kind::String, v)); }
    // Returning false from any handler stops sax_parse, which then reports failure.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(TJsonValue::Kind::Object); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(TJsonValue::Kind::Array); }
    bool end_array() override { return Close(); }
    bool key(string_t& k) override {
        // Held until the next Add, which moves it into the member.
        pendingKey_ = k;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        errorPosition_ = position;
        error_ = e.what();
        return false;
    }
    size_t errorPosition() const { return errorPosition_; }
    void Fail(const std::string& what) { error_ = what; }
    // What went wrong, for a message: nlohmann's own text without its tag and without the
    // text it last read (which may be long or hold control characters).
    std::string Reason() const {
        if (tooDeep_) return "it is nested more than " + std::to_string(kMaxDepth) + " levels deep";
        std::string reason = error_;
        if (reason.rfind("[json.exception.", 0) == 0) {
            size_t close = reason.find("] ");
            if (close != std::string::npos) reason.erase(0, close + 2);
        }
        size_t lastRead = reason.find("; last read: ");
        if (lastRead != std::string::npos) {
            size_t expected = reason.rfind("; expected ");
            // Cuts from "; last read: " up to "; expected ", so the expectation text stays, or to
            // the end when there is none.
            reason.erase(lastRead, expected != std::string::npos && expected > lastRead
                                       ? expected - lastRead
                                       : std::string::npos);
        }
        // A number's text is quoted whole ("number overflow parsing '1e999...'").
        constexpr size_t kMaxReason = 200;
        if (reason.size() > kMaxReason) {
            size_t cut = kMaxReason;
            while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;
            reason.resize(cut);
            reason += "...";
        }
        return reason.empty() ? "it is not valid JSON" : "it is not valid JSON (" + reason + ")";
    }

private:
    // Deep nesting is refused rather than risking the stack on hostile files.
    static constexpr size_t kMaxDepth = 512;

    bool Add(TJsonValue value) {
        // A value with no open container becomes the root.
        if (stack_.empty()) {
            root = std::move(value);
            return true;
        }
        TJsonValue* parent = stack_.back();
        if (parent->kind_ == TJsonValue::Kind::Object)
            parent->members_.emplace_back(std::move(pendingKey_), std::move(value));
        else
            parent->items_.push_back(std::move(value));
        return true;
    }
    // stack_ holds pointers into parents' members_ and items_ vectors. These stay valid because
    // only the container on top receives new elements, and every pointer above it has been popped
    // by then.
    bool Open(TJsonValue::Kind kind) {
        // Up to 512 containers may be open at once; the 513th sets tooDeep_ and stops the parse.
        if (stack_.size() >= kMaxDepth) {
            tooDeep_ = true;
            return false;
        }
        Add(TJsonValue(kind, ""));
        TJsonValue* added;
        if (stack_.empty()) added = &root;
        else if (stack_.back()->kind_ == TJsonValue::Kind::Object) added = &stack_.back()->members_.back().second;
        else added = &stack_.back()->items_.back();
        stack_.push_back(added);
        return true;
    }
    bool Close() {
        stack_.pop_back();
        return true;
    }

    std::vector<TJsonValue*> stack_;
    std::string pendingKey_;
    size_t errorPosition_ = 0;
    std::string error_;
    bool tooDeep_ = false;
};

std::unique_ptr<TJsonValue> ParseJsonExplained(std::string_view text, std::string& reason) {
    // A UTF-8 byte-order mark is skipped, as ReadTextFile does.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    TJsonBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {
        ok = false;
        builder.Fail(e.what());
    }
    if (!ok) {
        // reason is written only on failure; on success it is left as the caller passed it.
        reason = builder.Reason();
        return nullptr;
    }
    return std::make_unique<TJsonValue>(std::move(builder.root));
}

std::unique_ptr<TJsonValue> TryParseJson(std::string_view text) {
    std::string reason;
    return ParseJsonExplained(text, reason);
}

TJsonValue ParseJson(std::string_view text) {
    std::string reason;
    auto value = ParseJsonExplained(text, reason);
    if (!value) throw TError("Invalid JSON text: " + reason + ".");
    // The tree is moved out of the heap object, which is then freed.
    return std::move(*value);
}

}  // namespace tw
