/*
 * Keeps one JSON recovery file per project. Its folder is named by a hash of the project's
 * normalised root and sits under a base folder. Save writes the root, a timestamp, the current
 * topic and a topics object of id to HTML. Load accepts the file only when the stored root equals
 * the normalised root asked for. Discard deletes the whole folder. FolderFor, Save and Load all
 * apply NormalRoot, so they agree on both the folder and the stored root.
 */
#include "model/uRecovery.h"

#include <cstdio>
#include <utility>

#include "i18n/translation.h"
#include "model/uFileUtils.h"
#include "model/uJson.h"

namespace tw {

namespace {

const char kFileName[] = "recovery.json";

// FNV-1a: a stable, short folder name for a project path.
std::string HashHex(const std::string& text) {
    // The 64-bit hash is printed as 16 lower-case hex digits with leading zeros, so every folder
    // name has the same length.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
    return out;
}

std::string NormalRoot(const std::string& root) {
    return ExcludeTrailingDelimiter(ExpandFileName(root));
}

}  // namespace

TRecoveryStore::TRecoveryStore(std::string baseFolder) : FBaseFolder(std::move(baseFolder)) {}

std::string TRecoveryStore::DefaultBaseFolder() {
    return JoinPath(UserStateDir(), "recovery");
}

std::string TRecoveryStore::FolderFor(const std::string& projectRoot) const {
    return JoinPath(FBaseFolder, HashHex(NormalRoot(projectRoot)));
}

void TRecoveryStore::Save(const TRecoverySnapshot& snapshot) const {
    TJsonWriter w;
    w.BeginObject()
        .Member("projectRoot", NormalRoot(snapshot.projectRoot))
        .Member("savedAt", snapshot.savedAtUnixSeconds)
        .Member("currentTopic", snapshot.currentTopicId)
        .Key("topics")
        .BeginObject();
    for (const auto& [id, html] : snapshot.topicHtml) w.Member(id, html);
    w.EndObject().EndObject();
    WriteFileAtomically(JoinPath(FolderFor(snapshot.projectRoot), kFileName), w.Text());
}

std::optional<TRecoverySnapshot> TRecoveryStore::Load(const std::string& projectRoot) const {
    std::string file = JoinPath(FolderFor(projectRoot), kFileName);
    if (!FileExists(file)) return std::nullopt;
    try {
        // Every failure in this block is caught below and reads as no copy: an unreadable file,
        // malformed JSON, or a non-numeric savedAt that makes stoll throw.
        TJsonValue root = ParseJson(ReadTextFile(file));
        // Two roots whose hashes collide share a folder; this comparison keeps one project from
        // loading the other's edits.
        if (!root.IsObject() || root.TextOf("projectRoot") != NormalRoot(projectRoot))
            return std::nullopt;
        TRecoverySnapshot snapshot;
        snapshot.projectRoot = root.TextOf("projectRoot");
        snapshot.savedAtUnixSeconds = std::stoll(root.TextOf("savedAt", "0"));
        snapshot.currentTopicId = root.TextOf("currentTopic");
        if (const TJsonValue* topics = root.Find("topics"); topics && topics->IsObject())
            for (const auto& [id, html] : topics->Members())
                if (html.IsString()) snapshot.topicHtml[id] = html.Text();
        // A copy with no usable topic edits has nothing to restore.
        if (snapshot.topicHtml.empty()) return std::nullopt;
        return snapshot;
    } catch (...) {
        return std::nullopt;  // a damaged copy is no copy; the project files are untouched
    }
}

void TRecoveryStore::Discard(const std::string& projectRoot) const {
    DeleteTree(FolderFor(projectRoot));
}

}  // namespace tw
