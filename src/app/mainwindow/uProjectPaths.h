#pragma once
// Paths the project commands work with: a path typed, passed or stored, the per-user files, and
// the checks that keep Save As from copying a project into itself.
#include <string>

namespace tw {

// Trims the text; when a drive path ("C:\") is glued inside it, keeps the last one; makes the
// result absolute and normalised.
std::string NormalizePath(const std::string& text);

// An absolute path whose extension is ".twp" in any letter case.
bool IsValidProjectFileName(const std::string& path);

// The folder a pointer file names for a new project: beside it, named after it.
std::string ProjectFolderForPointer(const std::string& pointerFile);

// $XDG_DATA_HOME/tomewise/Workspace/ (with a trailing delimiter).
std::string WorkspaceFolder();
// $XDG_STATE_HOME/tomewise/last_project.txt
std::string LastProjectFilePath();

// Whether one folder is the other or lies inside it (lexically, after normalising).
bool IsSameOrInside(const std::string& folder, const std::string& container);

// Why a project in `currentRoot` cannot be saved into `newRoot`, or "" when it can.
std::string SaveAsProblem(const std::string& currentRoot, const std::string& newRoot);

}  // namespace tw
