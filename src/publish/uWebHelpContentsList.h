#pragma once
// The WebHelp contents as plain HTML links, for readers whose browser runs no scripts: the viewer
// template marks the place with kWebHelpContentsMarker (inside a <noscript> element).
#include <string>

#include "model/uDocModel.h"

namespace tw {

inline constexpr const char* kWebHelpContentsMarker = "<!--tw:contents-->";

// Nested lists of links to every page of the contents tree, in its order and shape (a topic
// left out of WebHelp is left out with its subtree, as in toc.json).
std::string BuildWebHelpContentsList(const TDocProject& project);

}  // namespace tw
