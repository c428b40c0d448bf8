#pragma once
// The project on disk: the pointer file (*.twp) beside the project folder, project.json,
// meta/topics.json, the header files, and the folder set-up.
#include <string>

#include "model/uDocModel.h"

namespace tw {

std::string ProjectJsonPath(const std::string& rootFolder);
std::string TopicsJsonPath(const std::string& rootFolder);

// Every function that derives a path from a project folder raises TError for an empty one.

// Writes project.json and meta/topics.json into the project's RootPath (topics in the order
// of Topics(): an opened and saved tree is written byte for byte as it was read).
void SaveProjectToFolder(const TDocProject& project);
// Clears the project and fills it from the folder (passed with a trailing delimiter). A
// missing project.json or topics.json reads as absent; one that is there but cannot be read
// (see ReadJsonObjectFile), or whose "rootTopicIds" or "topics" is not a list, raises TError
// naming the file and the reason, and so does a folder that does not exist. On an error the
// project is left as it was.
void LoadProjectFromFolder(const std::string& rootFolder, TDocProject& project);
// Writes the two JSON files into the pointer file's sibling folder, then the pointer file.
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
// Raises TError when the folder it names does not exist.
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
