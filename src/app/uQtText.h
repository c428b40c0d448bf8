#pragma once
// Our texts as Qt strings: the interface caption in the chosen language, and UTF-8 as it is.
#include <QString>
#include <string>

#include "i18n/translation.h"

namespace tw {

inline QString Tr(const char* text) {
    return QString::fromStdString(Translate(text));
}
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace tw
