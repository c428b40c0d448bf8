#pragma once
// The project on disk: the pointer file (*.twp) beside the project folder, project.json,
// meta/topics.json, the header files, and the folder set-up.
#include <string>

#include "model/uDocModel.h"

namespace tw {

std::string ProjectJsonPath(const std::string& rootFolder);
std::string TopicsJsonPath(const std::string& rootFolder);

// Writes project.json and meta/topics.json into the project's RootPath.
void SaveProjectToFolder(const TDocProject& project);
// Clears the project and fills it from the folder (passed with a trailing delimiter).
void LoadProjectFromFolder(const std::string& rootFolder, TDocProject& project);
// Writes the pointer file and the two JSON files into the pointer file's sibling folder.
void SaveProjectFile(const std::string& pointerFile, TDocProject& project);

struct TProjectFileInfo {
    std::string root;  // project folder, without trailing delimiter
    std::string title;
};
// Reads a pointer file. Raises "Project file not found: " / "Invalid project file: " + path,
// or the missing member's name.
TProjectFileInfo ReadProjectFile(const std::string& pointerFile);
// The folder beside a pointer file named after it ("Project" for a file named only ".twp").
std::string SiblingProjectFolder(const std::string& pointerFile);

// Reads the pointer file and loads the project it names (RootPath set with a delimiter).
void OpenProject(const std::string& pointerFile, TDocProject& project);

// The project folders every feature expects.
void EnsureProjectFolders(const std::string& rootFolder);
// Copies the editor page, the WebHelp viewer and the default style sheet from the shipped data.
void InstallRuntimeFiles(const std::string& rootFolder);

// Header files in the meta folder ("default" names the project-wide pair).
std::string HeaderHtmlPath(const std::string& rootFolder, const std::string& topicIdOrDefault);
std::string HeaderBackgroundPath(const std::string& rootFolder, const std::string& topicIdOrDefault);

struct TTopicHeader {
    std::string html;        // may be empty
    std::string background;  // CSS colour text, never empty
};
// The project-wide header publishing (WebHelp, CHM) starts from: header_default.html and
// headerbg_default.txt where they exist; an empty background becomes "#fafafa". An exporter
// reads it once and hands it to PublishedTopicHeader for every topic.
TTopicHeader ProjectDefaultHeader(const std::string& rootFolder);
// The header a topic gets: the defaults, replaced by the topic's own files where they exist
// (an empty own background again gives "#fafafa"); the defaults for an empty id. A header that
// is blank after trimming is left for the caller to replace with its title line.
TTopicHeader PublishedTopicHeader(const std::string& rootFolder, const std::string& topicId,
                                  const TTopicHeader& defaults);
TTopicHeader PublishedTopicHeader(const std::string& rootFolder, const std::string& topicId);
// The header the PDF manual takes: the topic's own HTML, else the default; "" when neither exists.
std::string PdfTopicHeaderHtml(const std::string& rootFolder, const std::string& topicId);

}  // namespace tw
