#pragma once
// The window's pictures: the desktop's icon theme first, else the program's own theme
// ("tomewise", compiled in), so every button shows a picture on any desktop and under Xvfb.
#include <QIcon>

namespace tw {

// Makes the program's own theme the fallback; safe to call more than once.
void InstallIconTheme();
// The icon of that theme name (after InstallIconTheme).
QIcon TwIcon(const char* name);

}  // namespace tw
