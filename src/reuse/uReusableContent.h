#pragma once
// A project's reusable content (variables, snippets and on/off conditions), its file
// meta/reusable_content.json, the tokens that refer to it from topic HTML, and the expansion
// of those tokens when the project is published.
//
// The store is never kept by the main window: every user loads its own copy from the file.
// An exporter loads it once per export and hands it to ExpandReusableContent for every topic.
#include <string>
#include <string_view>
#include <vector>

#include "model/uDocModel.h"

namespace tw {

class TJsonValue;

struct TReusableVariable {
    std::string Name;
    std::string Value;  // plain text, HTML-escaped when expanded
};

struct TReusableSnippet {
    std::string Name;
    std::string Html;  // an HTML fragment, itself expanded when inserted
};

struct TReusableCondition {
    std::string Name;
    bool Enabled = true;
};

class TReusableProjectContent {
  public:
    // Names are meant to be trimmed, non-empty and unique within a kind, but the lists accept
    // anything; lookups take the first match in list order.
    const std::vector<TReusableVariable>& Variables() const { return FVariables; }
    const std::vector<TReusableSnippet>& Snippets() const { return FSnippets; }
    const std::vector<TReusableCondition>& Conditions() const { return FConditions; }
    std::vector<TReusableVariable>& Variables() { return FVariables; }
    std::vector<TReusableSnippet>& Snippets() { return FSnippets; }
    std::vector<TReusableCondition>& Conditions() { return FConditions; }

    void Clear();

    // Replaces the content by the project's file. No project, an empty root path, a missing
    // file or a file holding only white space leave the store empty. Raises TError (and
    // leaves the store empty) when the file cannot be read, is not JSON, or its top level or
    // one of its three lists has the wrong kind, so that nobody saves over a file they could
    // not read. Elements of the wrong kind inside a list are skipped; member values of the
    // wrong kind are taken as their text.
    void LoadFromProject(const TDocProject* P);
    // Writes the content to the project's file atomically (creating the meta folder), leaving
    // out entries whose trimmed name is empty. Does nothing without a project or root path.
    void SaveToProject(const TDocProject* P) const;
    // The file text SaveToProject writes.
    std::string ToJsonText() const;

    // Lookups compare names ASCII-case-insensitively, without trimming either side.
    std::string VariableValue(std::string_view AName, std::string_view ADefault) const;
    std::string SnippetHtml(std::string_view AName, std::string_view ADefault) const;
    bool ConditionEnabled(std::string_view AName, bool ADefault) const;

    // The same lookups without copying: the first record of that name, or nullptr.
    const TReusableVariable* FindVariable(std::string_view AName) const;
    const TReusableSnippet* FindSnippet(std::string_view AName) const;
    const TReusableCondition* FindCondition(std::string_view AName) const;

  private:
    std::vector<TReusableVariable> FVariables;
    std::vector<TReusableSnippet> FSnippets;
    std::vector<TReusableCondition> FConditions;
};

// <root>/meta/reusable_content.json
std::string ReusableContentPath(const TDocProject& P);

// A member of a JSON object as text: a string's content, a number as written, "true" or
// "false", "null"; "" for an array or object. ADefault when the object is absent (or not an
// object) or has no such member.
std::string ReadJsonText(const TJsonValue* AObject, std::string_view AKey,
                         std::string_view ADefault);
// A member read as a switch: its trimmed text, ASCII-lower-cased, "true"/"1" or "false"/"0";
// ADefault for a missing member or any other text.
bool ReadJsonBool(const TJsonValue* AObject, std::string_view AKey, bool ADefault);

// Tokens for inserting into the editor, HTML-encoded ("{var:A&amp;B}" for the name A&B).
std::string MakeVariableToken(std::string_view AName);
std::string MakeSnippetToken(std::string_view AName);
std::string MakeBeginConditionToken(std::string_view AName);

// Resolves {snip:...}, {begincond:...}...{endcond}, {var:...} tokens against the store and
// strips placeholder decoration (dashed-border or #eef5ff styles, contenteditable="false",
// title attributes). A pure function of its arguments: safe to call from several threads at
// once with the same store. Empty HTML is returned as it is.
//
// A snippet that is already being expanded further up (one that includes itself, directly or
// through others) expands to nothing, as an unknown one does, and so does a snippet nested
// more than kMaxSnippetNesting deep. Raises TError when the snippets of one topic expand to
// more than kMaxSnippetOutput bytes or kMaxSnippetExpansions snippets in all (snippets that
// include each other many times over).
std::string ExpandReusableContent(const TReusableProjectContent& AContent, std::string_view AHtml);
// Loads the store from the project's file and expands with it. Without a project or root
// path, or for empty HTML, the HTML comes back unchanged (decoration included). Errors from
// loading the store propagate.
std::string ExpandReusableContent(const TDocProject* P, std::string_view AHtml);

inline constexpr int kMaxSnippetNesting = 32;
inline constexpr size_t kMaxSnippetOutput = size_t{64} << 20;
inline constexpr size_t kMaxSnippetExpansions = 100000;

}  // namespace tw
