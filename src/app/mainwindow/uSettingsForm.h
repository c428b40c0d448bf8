#pragma once
// The project settings dialog's values as the author typed them, and their checking, without
// widgets. The dialog edits a copy: the settings change only when every field is valid.
#include <string>

#include "settings/uProjectSettings.h"

namespace tw {

struct TSettingsForm {
    std::string title;
    std::string fontName;
    std::string bodySize;
    TColor textColor = 0;
    std::string lineSpacing;
    TColor pageBg = 0;
    TColor headerBg = 0;
    TColor tocTextColor = 0;
    std::string tocTextSize;
    bool copyright = false;
    std::string copyrightText;
    TColor linkColor = 0;
    std::string linkStyle;
    std::string tableBorderStyle;
    std::string tableBorderWidth;
    TColor tableBorderColor = 0;
    bool pdfContents = true;
};

// The settings as the dialog shows them (line spacing with a point: "1.5").
TSettingsForm SettingsToForm(const TProjectSettings& settings);

struct TFormProblem {
    std::string field;    // the field's label, e.g. "Font size:"
    std::string problem;  // what it must hold
    bool ok() const { return field.empty(); }
};

// Checks every field and, only when all are valid, stores them into `settings` (the heading
// sizes stay as they are). Numbers are brought into their ranges as the outputs need them:
// line interval 1..5, tree text size 6..36, border width 1..12; the body size must be a
// whole number from 1 to 200. An empty font name keeps the settings' font ("Segoe UI" when
// that is empty too); an unknown link or border style becomes "solid".
TFormProblem FormToSettings(const TSettingsForm& form, TProjectSettings& settings);

}  // namespace tw
