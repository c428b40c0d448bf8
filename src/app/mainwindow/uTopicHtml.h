#pragma once
// Plain-text views of topic and header HTML, used to tell whether a topic is still empty and
// whether its header still shows only its title (so a settings change may rebuild it).
#include <string>

namespace tw {

// True when the HTML shows nothing: no image, table, video or frame and no visible text.
bool IsHtmlEffectivelyEmpty(const std::string& html);
// True when the header shows only the topic title (or the project title) and no picture,
// table or link.
bool IsAutoTitleHeader(const std::string& headerHtml, const std::string& title,
                       const std::string& projectTitle);

}  // namespace tw
