#pragma once
// The JSON text form of every file Tomewise writes (compact, members in the order written,
// "/" as \/, every character outside 32..127 as an upper-case \uXXXX escape of its UTF-16
// code units), and a reader that keeps each value's text as written.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// Quoted and escaped JSON string (UTF-8 in, pure ASCII out).
std::string JsonQuote(std::string_view text);

// Builds compact JSON text. Commas and colons are placed automatically.
class TJsonWriter {
public:
    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    TJsonWriter& Key(std::string_view name);
    TJsonWriter& String(std::string_view value);
    TJsonWriter& Integer(int64_t value);
    TJsonWriter& Number(double value);  // general form, at most 15 significant digits
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();
    TJsonWriter& StringArray(const std::vector<std::string>& values);
    // Shorthands for one member.
    TJsonWriter& Member(std::string_view name, std::string_view value) { return Key(name).String(value); }
    TJsonWriter& Member(std::string_view name, const char* value) { return Key(name).String(value); }
    TJsonWriter& Member(std::string_view name, bool value) { return Key(name).Bool(value); }
    TJsonWriter& Member(std::string_view name, int value) { return Key(name).Integer(value); }
    TJsonWriter& Member(std::string_view name, int64_t value) { return Key(name).Integer(value); }
    TJsonWriter& Member(std::string_view name, double value) { return Key(name).Number(value); }

    const std::string& Text() const { return text_; }

private:
    void BeforeValue();
    std::string text_;
    std::vector<bool> first_;  // per open container: no element written yet
    bool afterKey_ = false;
};

std::string FormatJsonNumber(double value);

// A parsed JSON value. Objects keep their members in file order; a repeated key is kept
// in the list, and Find returns the first.
class TJsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind() const { return kind_; }
    bool IsObject() const { return kind_ == Kind::Object; }
    bool IsArray() const { return kind_ == Kind::Array; }
    bool IsString() const { return kind_ == Kind::String; }

    // The value's own text for strings, the number as written for numbers, "true"/"false"
    // for Booleans, "null" for null; "" for arrays and objects.
    const std::string& Text() const { return text_; }

    const std::vector<TJsonValue>& Items() const { return items_; }
    const std::vector<std::pair<std::string, TJsonValue>>& Members() const { return members_; }

    // First member of that name (exact), or nullptr (also when this is not an object).
    const TJsonValue* Find(std::string_view name) const;
    // Text of a member, or `fallback` when missing.
    std::string TextOf(std::string_view name, std::string_view fallback = "") const;
    // Texts of an array member's elements; empty when missing or not an array.
    std::vector<std::string> TextsOf(std::string_view name) const;

    static TJsonValue MakeNull() { return TJsonValue(Kind::Null, "null"); }

private:
    friend class TJsonBuilder;
    TJsonValue(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_ = Kind::Null;
    std::string text_;
    std::vector<TJsonValue> items_;
    std::vector<std::pair<std::string, TJsonValue>> members_;
};

// Parses JSON text (a leading byte-order mark is skipped). Raises TError on malformed text.
TJsonValue ParseJson(std::string_view text);
// Parses, or returns nullptr with `reason` telling why, in words for a message ("it is not
// valid JSON (parse error at line 1, column 7: ...)", "it is nested more than 512 levels deep").
std::unique_ptr<TJsonValue> ParseJsonExplained(std::string_view text, std::string& reason);
// Parses, or returns nullptr when the text is not valid JSON.
std::unique_ptr<TJsonValue> TryParseJson(std::string_view text);

}  // namespace tw
