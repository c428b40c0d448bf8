// The reusable content store and its file.
#include "reuse/uReusableContent.h"

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uJson.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// Scans the list in order and returns the first record whose name matches by SameText, so a later
// record with the same name is never returned; nullptr when nothing matches or the list is empty.
template <typename Record>
const Record* FindByName(const std::vector<Record>& list, std::string_view name) {
    for (const Record& record : list)
        if (SameText(record.Name, name)) return &record;
    return nullptr;
}

// Every byte up to 0x20 counts as blank, control characters included; bytes of multi-byte UTF-8
// are above 0x7F and count as content. Empty text is blank.
bool IsBlank(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x20) return false;
    return true;
}

// The array held by one of the three list keys, nullptr when the key is missing.
const TJsonValue* ListMember(const TJsonValue& root, std::string_view key,
                             const std::string& path) {
    const TJsonValue* list = root.Find(key);
    // A missing key is not an error and loads nothing of that kind; only a member that is present
    // but not an array makes the file count as damaged.
    if (list && !list->IsArray())
        throw TError("The reusable content file \"" + path + "\" is damaged: \"" +
                     std::string(key) + "\" is not a list.");
    return list;
}

}  // namespace

void TReusableProjectContent::Clear() {
    FConditions.clear();
    FSnippets.clear();
    FVariables.clear();
}

void TReusableProjectContent::LoadFromProject(const TDocProject* P) {
    // Cleared first so that each early return below leaves an empty store rather than the previous
    // project's content.
    Clear();
    if (!P || P->RootPath().empty()) return;
    const std::string path = ReusableContentPath(*P);
    if (!FileExists(path)) return;
    const std::string text = ReadTextFile(path);
    // A file holding only white space loads as empty instead of being parsed.
    if (IsBlank(text)) return;
    std::string reason;
    std::unique_ptr<TJsonValue> root = ParseJsonExplained(text, reason);
    if (!root)
        throw TError("The reusable content file \"" + path + "\" is damaged: " + reason + ".");
    if (!root->IsObject())
        throw TError("The reusable content file \"" + path +
                     "\" is damaged: it does not hold a JSON object.");

    // Everything is checked before the store takes anything, so a damaged file leaves it empty.
    const TJsonValue* variables = ListMember(*root, "variables", path);
    const TJsonValue* snippets = ListMember(*root, "snippets", path);
    const TJsonValue* conditions = ListMember(*root, "conditions", path);

    if (variables) {
        for (const TJsonValue& item : variables->Items()) {
            // Non-object items are skipped. Names are trimmed and entries whose trimmed name is
            // empty are dropped, while values are kept as read, white space included. Duplicate
            // names are all kept.
            if (!item.IsObject()) continue;
            TReusableVariable v{Trim(ReadJsonText(&item, "name", "")),
                                ReadJsonText(&item, "value", "")};
            if (!v.Name.empty()) FVariables.push_back(std::move(v));
        }
    }
    if (snippets) {
        for (const TJsonValue& item : snippets->Items()) {
            if (!item.IsObject()) continue;
            TReusableSnippet s{Trim(ReadJsonText(&item, "name", "")),
                               ReadJsonText(&item, "html", "")};
            if (!s.Name.empty()) FSnippets.push_back(std::move(s));
        }
    }
    if (conditions) {
        for (const TJsonValue& item : conditions->Items()) {
            if (!item.IsObject()) continue;
            TReusableCondition c{Trim(ReadJsonText(&item, "name", "")),
                                 ReadJsonBool(&item, "enabled", true)};
            if (!c.Name.empty()) FConditions.push_back(std::move(c));
        }
    }
}

std::string TReusableProjectContent::ToJsonText() const {
    TJsonWriter w;
    w.BeginObject();
    w.Key("variables").BeginArray();
    for (const TReusableVariable& v : FVariables) {
        // Names are trimmed again here because the mutable list accessors let callers store
        // untrimmed or empty names. Each of the three arrays is written even when it is empty.
        std::string name = Trim(v.Name);
        if (name.empty()) continue;
        w.BeginObject().Member("name", name).Member("value", v.Value).EndObject();
    }
    w.EndArray();
    w.Key("snippets").BeginArray();
    for (const TReusableSnippet& s : FSnippets) {
        std::string name = Trim(s.Name);
        if (name.empty()) continue;
        w.BeginObject().Member("name", name).Member("html", s.Html).EndObject();
    }
    w.EndArray();
    w.Key("conditions").BeginArray();
    for (const TReusableCondition& c : FConditions) {
        std::string name = Trim(c.Name);
        if (name.empty()) continue;
        w.BeginObject().Member("name", name).Member("enabled", c.Enabled).EndObject();
    }
    w.EndArray();
    w.EndObject();
    return w.Text();
}

void TReusableProjectContent::SaveToProject(const TDocProject* P) const {
    if (!P || P->RootPath().empty()) return;
    // The meta folder is created first so that the write can succeed for a project that has never
    // saved reusable content.
    EnsureDir(JoinPath(P->RootPath(), "meta"));
    WriteTextFile(ReusableContentPath(*P), ToJsonText());
}

const TReusableVariable* TReusableProjectContent::FindVariable(std::string_view AName) const {
    return FindByName(FVariables, AName);
}

const TReusableSnippet* TReusableProjectContent::FindSnippet(std::string_view AName) const {
    return FindByName(FSnippets, AName);
}

const TReusableCondition* TReusableProjectContent::FindCondition(std::string_view AName) const {
    return FindByName(FConditions, AName);
}

std::string TReusableProjectContent::VariableValue(std::string_view AName,
                                                   std::string_view ADefault) const {
    const TReusableVariable* v = FindVariable(AName);
    // Returns a copy of the first matching variable's value, or ADefault when no name matches.
    return v ? v->Value : std::string(ADefault);
}

std::string TReusableProjectContent::SnippetHtml(std::string_view AName,
                                                 std::string_view ADefault) const {
    const TReusableSnippet* s = FindSnippet(AName);
    return s ? s->Html : std::string(ADefault);
}

bool TReusableProjectContent::ConditionEnabled(std::string_view AName, bool ADefault) const {
    const TReusableCondition* c = FindCondition(AName);
    // ADefault applies only when no condition of that name exists; a condition that is found
    // returns its flag as stored.
    return c ? c->Enabled : ADefault;
}

std::string ReusableContentPath(const TDocProject& P) {
    return JoinPath(ProjectFilePath(P.RootPath(), "meta"), "reusable_content.json");
}

std::string ReadJsonText(const TJsonValue* AObject, std::string_view AKey,
                         std::string_view ADefault) {
    const TJsonValue* value = AObject ? AObject->Find(AKey) : nullptr;
    return value ? value->Text() : std::string(ADefault);
}

bool ReadJsonBool(const TJsonValue* AObject, std::string_view AKey, bool ADefault) {
    const TJsonValue* value = AObject ? AObject->Find(AKey) : nullptr;
    if (!value) return ADefault;
    // Example: "enabled": " TRUE " trims and lowers to "true" and gives true; a number 1 reads as
    // "1" and gives true; "yes" falls back to ADefault.
    const std::string text = LowerAscii(Trim(value->Text()));
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return ADefault;
}

std::string MakeVariableToken(std::string_view AName) {
    // The whole token is HTML-encoded so that it can sit in topic HTML; the expander decodes
    // character references in the name before looking it up, so {var:A&amp;B} finds A&B.
    return HtmlEncode("{var:" + std::string(AName) + "}");
}

std::string MakeSnippetToken(std::string_view AName) {
    return HtmlEncode("{snip:" + std::string(AName) + "}");
}

std::string MakeBeginConditionToken(std::string_view AName) {
    return HtmlEncode("{begincond:" + std::string(AName) + "}");
}

}  // namespace tw
