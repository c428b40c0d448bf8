#pragma once
// What the exporters of one publish share: the project, its reusable content (read once), the
// topics' expanded HTML (kept when several formats are published, so each topic is expanded
// once), the limits on what one export may produce, and the notes it has for the user.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "reuse/uReusableContent.h"
#include "settings/uProjectSettings.h"

namespace tw {

// Raised when an export goes over one of its limits.
class TPublishLimitError : public TError {
  public:
    using TError::TError;
};

// What one export may produce at most: a hostile project (a large snippet used many times
// over in every topic) would otherwise fill the disk and the memory.
struct TPublishLimits {
    std::uint64_t expandedBytes = std::uint64_t{1} << 30;  // topic HTML after expansion, all topics
    std::uint64_t writtenBytes = std::uint64_t{2} << 30;   // pages, manual and generated files
};

// A topic's HTML as the exporters start from it.
struct TExpandedTopic {
    bool blankSource = false;  // the stored file is missing or blank after trimming
    std::string html;          // reusable content expanded
};

class TPublishSession {
  public:
    // Reads the project's reusable content; raises TError when that file cannot be read.
    explicit TPublishSession(const TDocProject& project);
    ~TPublishSession();
    TPublishSession(const TPublishSession&) = delete;
    TPublishSession& operator=(const TPublishSession&) = delete;

    const TDocProject& Project() const { return FProject; }
    const TReusableProjectContent& Content() const { return FContent; }

    // Keeps every expanded topic for the next format (publishing several formats at once).
    void KeepExpandedTopics(bool keep) { FKeep = keep; }
    void SetLimits(const TPublishLimits& limits) { FLimits = limits; }
    const TPublishLimits& Limits() const { return FLimits; }

    // The topic's stored HTML, expanded. A topic file that is a link leading out of the project
    // folder, or is not a regular file, is read as missing and noted. Safe on several threads.
    TExpandedTopic ExpandTopic(const TTopic& topic);
    // The stored HTML of the topic's file with the same rule ("" when missing).
    std::string ReadTopicSource(const TTopic& topic);

    // Counts bytes an exporter writes; raises TPublishLimitError past the limit.
    void CountWritten(std::uint64_t bytes);

    // Whether the path names a regular file (also through links) whose real place is inside
    // the project folder.
    bool IsFileInsideProject(const std::string& path) const;
    // The project folder with links resolved, without a trailing delimiter.
    const std::string& RealRoot() const { return FRealRoot; }

    // Something the user should know that did not stop the export (a file left out, a reference
    // dropped). Safe on several threads.
    void Note(const std::string& note);
    std::vector<std::string> Notes() const;

  private:
    struct TSlot;
    TExpandedTopic Compute(const TTopic& topic);

    const TDocProject& FProject;
    TReusableProjectContent FContent;
    std::string FRealRoot;
    bool FKeep = false;
    TPublishLimits FLimits;
    std::atomic<std::uint64_t> FExpanded{0};
    std::atomic<std::uint64_t> FWritten{0};
    std::unordered_map<std::string, std::unique_ptr<TSlot>> FSlots;
    mutable std::mutex FNotesLock;
    std::vector<std::string> FNotes;
};

// The project's settings for an export: a new settings object's values when the file is missing;
// raises TError naming the file when it exists but cannot be read as settings (publishing with
// default fonts and colours without a word would hide the damage).
TProjectSettings LoadPublishSettings(const TDocProject& project);

// Whether the path names a regular file (also through links) whose real place lies inside the
// folder.
bool IsFileInsideFolder(const std::string& path, const std::string& folder);

// "Topic "<title>" (<id>)", how messages name a topic.
std::string TopicLabel(const TTopic& topic);

// Runs the work for one topic; an error it raises comes back naming the topic (limit errors,
// which concern the whole export, pass as they are).
void RunForTopic(const TTopic& topic, const std::function<void()>& work);

}  // namespace tw
