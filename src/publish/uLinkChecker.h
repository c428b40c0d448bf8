#pragma once
// Checks the stored topic files of a project for missing files, topic links to topics the
// project does not have, and references to local files that do not exist. Works on the files
// as they are on disk and writes nothing.
#include <string>
#include <vector>

#include "model/uDocModel.h"

namespace tw {

struct TLinkIssue {
    std::string TopicID;
    std::string TopicTitle;  // the topic's title at the time of the check
    std::string Issue;
};

// Every problem found, topic by topic in the topic table's order, each topic's in document
// order. Local references are looked up as the editor and the exporters resolve them: from the
// project root, and also from the topics folder; a query or fragment is dropped and the value
// is HTML- and percent-decoded first. A reference that leads out of the project folder is
// reported and never looked up. Raises TError when a topic file cannot be read.
std::vector<TLinkIssue> CheckLinks(const TDocProject& project);

// Appends an issue for the topic (its title from the project; "" for an unknown id).
void AddLinkIssue(const TDocProject& project, std::vector<TLinkIssue>& issues,
                  const std::string& topicId, const std::string& issue);

// "<title>: <issue>", the line the report shows for an issue.
std::string FormatLinkIssue(const TLinkIssue& issue);

}  // namespace tw
