#include "app/mainwindow/uIcons.h"

#include <QStringList>

// Outside any namespace, as the resource's initialiser is.
static void InitIconResources() {
    Q_INIT_RESOURCE(tw_window_icons);
}

namespace tw {

void InstallIconTheme() {
    InitIconResources();
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral(":/icons"))) {
        paths.append(QStringLiteral(":/icons"));
        QIcon::setThemeSearchPaths(paths);
    }
    QIcon::setFallbackThemeName(QStringLiteral("tomewise"));
    // Without a desktop there is no theme at all; ours is then the theme itself.
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("tomewise"));
}

QIcon TwIcon(const char* name) {
    return QIcon::fromTheme(QString::fromLatin1(name));
}

}  // namespace tw
