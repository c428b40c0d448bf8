/*
 * Turns the project's topic tree into nested <ul> link lists: one walk callback opens each topic's
 * item and its child list, and the other callback closes them.
 */
#include "publish/uWebHelpContentsList.h"

#include "model/uTextUtils.h"
#include "publish/uHtmlUtils.h"

namespace tw {

std::string BuildWebHelpContentsList(const TDocProject& project) {
    std::string html = "<ul>";
    project.WalkTree(
        [&](const TTopic& topic, int) {
            // Returning false leaves this topic out together with its whole subtree, as the header
            // describes.
            if (topic.ExcludeWeb()) return false;
            const std::string& title = topic.Title().empty() ? topic.ID() : topic.Title();
            html += "<li><a href=\"topics/" + EscapeHtmlText(topic.ID()) + ".html\">" +
                    EscapeHtmlText(title) + "</a><ul>";
            return true;
        },
        [&](const TTopic&) { html += "</ul></li>"; });
    html += "</ul>";
    // Topics without children leave an empty list behind.
    return ReplaceAll(html, "<ul></ul>", "");
}

}  // namespace tw
