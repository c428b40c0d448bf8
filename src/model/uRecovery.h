#pragma once
// The recovery copy of a project's unsaved topic edits: written a few seconds behind the
// typing while the project is modified, removed by Save and by discarding, offered back when
// the project is opened after a crash. One folder per project under the user's state folder.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tw {

struct TRecoverySnapshot {
    std::string projectRoot;  // the project folder it belongs to
    int64_t savedAtUnixSeconds = 0;
    std::string currentTopicId;                    // the topic that was in the editor
    std::map<std::string, std::string> topicHtml;  // topic id -> unsaved HTML
};

class TRecoveryStore {
  public:
    // `baseFolder` holds one sub-folder per project; by default recovery/ in the user's state
    // folder ($XDG_STATE_HOME/tomewise).
    explicit TRecoveryStore(std::string baseFolder = DefaultBaseFolder());

    static std::string DefaultBaseFolder();
    // The folder of one project (named by a hash of its normalised root).
    std::string FolderFor(const std::string& projectRoot) const;

    // Replaces the project's recovery copy atomically.
    void Save(const TRecoverySnapshot& snapshot) const;
    // The project's recovery copy; nothing when there is none, it cannot be read, or it names
    // another folder.
    std::optional<TRecoverySnapshot> Load(const std::string& projectRoot) const;
    // Removes the project's recovery copy (no error when there is none).
    void Discard(const std::string& projectRoot) const;

  private:
    std::string FBaseFolder;
};

}  // namespace tw
