#pragma once
// The font lists of the tool bar and the settings dialog.
#include <QComboBox>
#include <QString>
#include <QStringList>

namespace tw {

// The installed families, sorted, each once and by the name a style sheet can use: the font
// system tells same-named families of different foundries apart as "Name [Foundry]", which
// the browser engine would not find.
QStringList InstalledFontFamilies();

// Selects the family in the box. A family not installed here (a project written on another
// machine names "Segoe UI") is put first in the list, in italics, and selected, so the box
// shows what the text asks for and handing the choice back changes nothing. Signals are the
// caller's business.
void SelectFontFamily(QComboBox* box, const QString& family);

}  // namespace tw
