#pragma once
// Copying a project folder to a new place (Save As).
#include <string>

namespace tw {

// Copies every regular file below `source` to the same relative path below `target`, except
// the "build" folder at the top and pointer files (*.twp). Symbolic links are never followed or
// copied, so a link inside the project cannot pull files from elsewhere into the copy, and a
// folder link cannot make the copy run forever. Raises TError naming the file on failure.
void CopyProjectFolder(const std::string& source, const std::string& target);

// Whether the folder is missing or holds nothing.
bool IsFolderEmptyOrMissing(const std::string& folder);

}  // namespace tw
