#pragma once
// The project settings dialog, built in code: title, default font, colours, the contents tree's
// look, the WebHelp footer, link and table styles, presets, and the author's spelling language
// (kept per user). It edits a copy; the caller's settings change only when the author confirms
// valid values.
#include <QDialog>
#include <string>

#include "app/mainwindow/uSettingsForm.h"
#include "settings/uProjectSettings.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QWidget;

namespace tw {

class TColorBox;
class TPrompts;

class TfrmProjectSettings : public QDialog {
    Q_OBJECT
  public:
    TfrmProjectSettings(QWidget* owner, const TProjectSettings& settings, TPrompts& prompts);

    // Shows the dialog on a copy of `settings`; true (and `settings` replaced) when the author
    // confirmed valid values.
    static bool Execute(QWidget* owner, TProjectSettings& settings, TPrompts& prompts);

    // The edited copy (valid after an accepted OK).
    const TProjectSettings& Result() const { return FSettings; }
    TSettingsForm ControlsToForm() const;
    void SettingsToControls(const TProjectSettings& settings);
    // OK: closes only when every value is valid; otherwise a message names the field. A changed
    // spelling choice is remembered for the user, not stored in the project.
    void btnOkClick();
    // The spelling choice shown: "auto", "off" or a dictionary's code.
    std::string SpellingChoice() const;
    void SavePresetClick();
    void LoadPresetClick();

  private:
    void BuildControls();
    QWidget* AddRow(QGridLayout* grid, int& row, const char* label, QWidget* control, int width);
    // A check box across both columns, named by its caption.
    QCheckBox* AddCheckRow(QGridLayout* grid, int& row, const char* caption);
    void AddSection(QGridLayout* grid, int& row, const char* heading);

    TProjectSettings FSettings;
    TPrompts& FPrompts;
    QLineEdit* edProjTitle = nullptr;
    QComboBox* cmbFontName = nullptr;
    QComboBox* cmbBodyFontSize = nullptr;
    TColorBox* cbTextColor = nullptr;
    QLineEdit* edLineSpacing = nullptr;
    TColorBox* cbPageBg = nullptr;
    TColorBox* cbHeaderBg = nullptr;
    TColorBox* cbTocTextColor = nullptr;
    QLineEdit* edTocTextSize = nullptr;
    QCheckBox* chkCopyright = nullptr;
    QCheckBox* chkPdfContents = nullptr;
    QLineEdit* edCopyrightText = nullptr;
    TColorBox* cbLinkColor = nullptr;
    QComboBox* cmbLinkStyle = nullptr;
    QComboBox* cmbTableBorderStyle = nullptr;
    QLineEdit* edTableBorderWidth = nullptr;
    TColorBox* cbTableBorderColor = nullptr;
    QComboBox* cmbSpelling = nullptr;
    std::string FInitialSpelling;
};

}  // namespace tw
