#pragma once
// Where a publish may write and how its output takes the place of the last one: the output is
// built in a staging folder beside the output folder and swapped in only when it is complete,
// under a lock, so a failed, interrupted or concurrent run never leaves a half-written or
// emptied output behind. A small marker file tells our own output folders from the user's.
#include <functional>
#include <string>

#include "model/uDocModel.h"

namespace tw {

// The file each output folder we write holds; its first line names the format.
inline constexpr const char* kOutputMarkerFile = ".tomewise-output";

// How long a publish waits for another one into the same folder before it gives up.
inline constexpr int kOutputLockWaitMs = 10000;

// build/<format> below the project root. A `build` that is a link is replaced by a folder of
// its own first, so the default output can never land outside the project.
std::string DefaultOutputFolder(const TDocProject& project, const std::string& format);

// Raises TError with the reason when publishing `format` ("webhelp", "chm", "pdf") into the
// folder would harm something: the folder is the project folder or holds it, lies inside one of
// the project's source folders (topics, meta, assets, styles, internal), is a file, or is a
// folder that is not empty and holds no earlier output of that format (the project's own
// build/<format> folder is ours even without a marker).
void CheckOutputFolder(const TDocProject& project, const std::string& folder,
                       const std::string& format);

// Publishes one format into `folder`: checks it (CheckOutputFolder), takes the folder's lock
// (waiting up to lockWaitMs for another publish), calls build() with a fresh staging folder beside
// it, writes the marker there and swaps it in for the old folder, which is then deleted. When
// build() raises, the staging folder is removed and the old output stays as it was. Staging
// folders of killed runs are removed on the way. Raises TError.
void PublishIntoFolder(const TDocProject& project, const std::string& folder,
                       const std::string& format,
                       const std::function<void(const std::string& stagingFolder)>& build,
                       int lockWaitMs = kOutputLockWaitMs);

}  // namespace tw
