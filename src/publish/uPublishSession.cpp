/*
 * Backs TPublishSession. Topic files are read only from inside the project's resolved root, and
 * reusable content is expanded once per topic when keeping is switched on. Expanded and written
 * bytes are counted against the limits with atomics, and notes are gathered under a mutex. A slot
 * is made in the constructor for every topic id and the map is never changed afterwards, so
 * lookups from several threads need no lock.
 */
#include "publish/uPublishSession.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "model/uFileUtils.h"
#include "model/uTextUtils.h"

namespace tw {

struct TPublishSession::TSlot {
    std::once_flag once;
    TExpandedTopic value;
};

namespace {

// "" when realpath fails, for example for a missing file.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string Megabytes(std::uint64_t bytes) {
    // Rounds down: 1 << 30 bytes gives "1024 MB".
    return std::to_string(bytes >> 20) + " MB";
}

}  // namespace

TPublishSession::TPublishSession(const TDocProject& project) : FProject(project) {
    FContent.LoadFromProject(&project);
    // Resolved once. If realpath fails the root is "", and every inside check then answers false.
    FRealRoot = ExcludeTrailingDelimiter(RealPath(ExcludeTrailingDelimiter(project.RootPath())));
    for (const auto& [id, topic] : project.Topics()) FSlots.emplace(id, std::make_unique<TSlot>());
}

namespace {

bool IsFileInsideRealFolder(const std::string& path, const std::string& realFolder) {
    // A path that does not exist is never inside.
    if (realFolder.empty() || !FileExists(path)) return false;
    std::string real = RealPath(path);
    // Example with realFolder "/p/proj": "/p/proj/a.html" passes; "/p/proj2/a.html" fails because
    // the next character is '2'; "/p/proj" itself fails the size test. For the root "/" only the
    // prefix test is needed.
    return real.size() > realFolder.size() && real.compare(0, realFolder.size(), realFolder) == 0 &&
           (realFolder == "/" || real[realFolder.size()] == '/');
}

}  // namespace

TPublishSession::~TPublishSession() = default;

bool IsFileInsideFolder(const std::string& path, const std::string& folder) {
    return IsFileInsideRealFolder(path, RealPath(ExcludeTrailingDelimiter(folder)));
}

bool TPublishSession::IsFileInsideProject(const std::string& path) const {
    return IsFileInsideRealFolder(path, FRealRoot);
}

std::string TPublishSession::ReadTopicSource(const TTopic& topic) {
    const std::string path = FProject.TopicHtmlPath(topic.ID());
    if (path.empty()) return "";
    std::error_code ec;
    // symlink_status does not follow the link: a plainly missing file is read as "" with no note,
    // while a dangling link counts as present, fails the inside check and is noted.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return "";
    if (!IsFileInsideProject(path)) {
        Note(TopicLabel(topic) + ": its file \"" + path +
             "\" is not a file inside the project folder and was left out");
        return "";
    }
    return ReadTextFile(path);
}

TExpandedTopic TPublishSession::Compute(const TTopic& topic) {
    std::string raw = ReadTopicSource(topic);
    TExpandedTopic result;
    // Blankness is judged on the stored text, before reusable content is expanded.
    result.blankSource = Trim(raw).empty();
    result.html = ExpandReusableContent(FContent, raw);
    // The running total includes this topic; whichever thread pushes it past the limit raises. A
    // kept topic is counted only when it is computed, not on later reuse.
    std::uint64_t total = FExpanded.fetch_add(result.html.size()) + result.html.size();
    if (total > FLimits.expandedBytes)
        throw TPublishLimitError(
            "The topics expand to more than " + Megabytes(FLimits.expandedBytes) +
            " of HTML in all (last: " + TopicLabel(topic) +
            "); the export was stopped. Check snippets that are used many times.");
    return result;
}

TExpandedTopic TPublishSession::ExpandTopic(const TTopic& topic) {
    auto slot = FSlots.find(topic.ID());
    // Without keeping, or for an id that had no slot at construction, the topic is expanded afresh
    // on every call.
    if (!FKeep || slot == FSlots.end()) return Compute(topic);
    TSlot& s = *slot->second;
    // Concurrent callers for the same topic wait for one computation. If Compute raises, the flag
    // stays unset and a later call tries again.
    std::call_once(s.once, [&] { s.value = Compute(topic); });
    return s.value;
}

void TPublishSession::CountWritten(std::uint64_t bytes) {
    std::uint64_t total = FWritten.fetch_add(bytes) + bytes;
    // The counter keeps the bytes even past the limit, so every later call raises too.
    if (total > FLimits.writtenBytes)
        throw TPublishLimitError("The export would write more than " +
                                 Megabytes(FLimits.writtenBytes) +
                                 "; it was stopped. Check snippets that are used many times.");
}

void TPublishSession::Note(const std::string& note) {
    std::lock_guard guard(FNotesLock);
    FNotes.push_back(note);
}

std::vector<std::string> TPublishSession::Notes() const {
    std::lock_guard guard(FNotesLock);
    return FNotes;
}

TProjectSettings LoadPublishSettings(const TDocProject& project) {
    TProjectSettings settings;
    const std::string path = TProjectSettings::DefaultSettingsPathForProject(project.RootPath());
    // A missing file yields default settings; only a file that exists but cannot be loaded is an
    // error.
    if (FileExists(path) && !settings.LoadFromFile(path))
        throw TError(
            "The settings file \"" + path +
            "\" could not be read (it holds no settings); fix or delete it and publish again.");
    return settings;
}

std::string TopicLabel(const TTopic& topic) {
    return "Topic \"" + topic.Title() + "\" (" + topic.ID() + ")";
}

void RunForTopic(const TTopic& topic, const std::function<void()>& work) {
    try {
        work();
    } catch (const TPublishLimitError&) {
        throw;
    } catch (const TError& e) {
        throw TError(TopicLabel(topic) + ": " + e.what());
    }
}

}  // namespace tw
