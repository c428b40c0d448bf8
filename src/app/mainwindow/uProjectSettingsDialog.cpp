/*
 * Builds the project settings dialog in code and moves values between its TProjectSettings copy
 * and the controls through the text-based TSettingsForm. BuildControls must run before
 * SettingsToControls, because it creates every control and reads the per-user spelling choice into
 * FInitialSpelling. OK and Save preset validate the controls with FormToSettings on a copy. Load
 * preset refills the controls with SettingsToControls. The caller sees FSettings only through
 * Execute after an accepted OK. The spelling choice is stored apart from the project, and only
 * when it changed.
 */
#include "app/mainwindow/uProjectSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "app/mainwindow/uAppServices.h"
#include "app/mainwindow/uColorBox.h"
#include "app/mainwindow/uFontFamilies.h"
#include "app/uQtText.h"
#include "editor/uSpellCheck.h"
#include "i18n/translation.h"

namespace tw {

namespace {

// toStdString yields UTF-8, which the form and settings calls receive.
std::string S(const QString& text) {
    return text.toStdString();
}

// Shared by the save and load file choosers and passed through Tr before use.
const char kPresetFilter[] = "Settings preset (*.json);;All files (*)";

// Selects the entry with exactly this text; false when there is none.
bool SelectText(QComboBox* box, const QString& text) {
    // MatchFixedString alone ignores letter case; adding MatchCaseSensitive makes the match exact,
    // so "Solid" does not select "solid".
    int index = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) return false;
    box->setCurrentIndex(index);
    return true;
}

}  // namespace

// FSettings is the dialog's own copy of the caller's settings. The controls are filled from it
// only after BuildControls has created them.
TfrmProjectSettings::TfrmProjectSettings(QWidget* owner, const TProjectSettings& settings,
                                         TPrompts& prompts)
    : QDialog(owner), FSettings(settings), FPrompts(prompts) {
    setObjectName(QStringLiteral("frmProjectSettings"));
    setWindowTitle(Tr("Project Settings"));
    BuildControls();
    SettingsToControls(FSettings);
}

void TfrmProjectSettings::AddSection(QGridLayout* grid, int& row, const char* heading) {
    auto* label = new QLabel(Tr(heading));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    // The first heading gets no top margin and each later one gets 10 pixels to set sections
    // apart. Headings span both columns and use one row.
    label->setContentsMargins(0, row == 0 ? 0 : 10, 0, 2);
    grid->addWidget(label, row++, 0, 1, 2);
}

QWidget* TfrmProjectSettings::AddRow(QGridLayout* grid, int& row, const char* label,
                                     QWidget* control, int width) {
    auto* caption = new QLabel(Tr(label));
    // The buddy ties the caption to the control for keyboard focus. The accessible name repeats
    // the caption for screen readers. The fixed width and left alignment keep the control from
    // stretching across column 1.
    caption->setBuddy(control);
    control->setAccessibleName(Tr(label));
    control->setFixedWidth(width);
    grid->addWidget(caption, row, 0);
    grid->addWidget(control, row++, 1, Qt::AlignLeft);
    return control;
}

QCheckBox* TfrmProjectSettings::AddCheckRow(QGridLayout* grid, int& row, const char* caption) {
    auto* box = new QCheckBox(Tr(caption));
    box->setAccessibleName(Tr(caption));
    // A check box carries its own caption, so it spans both columns instead of using the caption
    // column.
    grid->addWidget(box, row++, 0, 1, 2);
    return box;
}

void TfrmProjectSettings::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // With horizontal scrolling off and a resizable content widget, the rows scroll only
    // vertically when the window is shorter than the form.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* grid = new QGridLayout(content);
    // Column 0 holds captions and is at least 300 pixels wide; column 1 takes any spare width.
    grid->setColumnMinimumWidth(0, 300);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(6);
    int row = 0;

    AddSection(grid, row, "Project Title");
    edProjTitle = new QLineEdit;
    AddRow(grid, row, "Title:", edProjTitle, 260);

    AddSection(grid, row, "Default Font");
    cmbFontName = new QComboBox;
    cmbFontName->addItems(InstalledFontFamilies());
    AddRow(grid, row, "Font title:", cmbFontName, 260);
    cmbBodyFontSize = new QComboBox;
    // The author may type a size that is not in the list. NoInsert keeps typed values from
    // becoming items, and ControlsToForm reads the typed text through currentText.
    cmbBodyFontSize->setEditable(true);
    cmbBodyFontSize->setInsertPolicy(QComboBox::NoInsert);
    for (int px : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40, 48, 60, 72})
        cmbBodyFontSize->addItem(QString::number(px));
    AddRow(grid, row, "Font size:", cmbBodyFontSize, 90);
    // The line edit of an editable combo box is a separate widget, so it gets the same accessible
    // name.
    cmbBodyFontSize->lineEdit()->setAccessibleName(Tr("Font size:"));
    cbTextColor = new TColorBox;
    AddRow(grid, row, "Font Color:", cbTextColor, 220);
    edLineSpacing = new QLineEdit;
    AddRow(grid, row, "Default line interval (e.g. 1.5):", edLineSpacing, 90);

    AddSection(grid, row, "Background Colors (WebHelp, CHM)");
    cbPageBg = new TColorBox;
    AddRow(grid, row, "Page background color:", cbPageBg, 220);
    cbHeaderBg = new TColorBox;
    AddRow(grid, row, "Header background color:", cbHeaderBg, 220);

    AddSection(grid, row, "Content tree appearance");
    cbTocTextColor = new TColorBox;
    AddRow(grid, row, "Tree text color:", cbTocTextColor, 220);
    edTocTextSize = new QLineEdit;
    AddRow(grid, row, "Tree text size:", edTocTextSize, 90);

    AddSection(grid, row, "WebHelp footer");
    chkCopyright = AddCheckRow(grid, row, "Enable copyright footer");
    edCopyrightText = new QLineEdit;
    AddRow(grid, row, "Footer text:", edCopyrightText, 260);

    AddSection(grid, row, "Link style");
    cbLinkColor = new TColorBox;
    AddRow(grid, row, "Link color:", cbLinkColor, 220);
    cmbLinkStyle = new QComboBox;
    // Link styles offer "none", but the table border styles below do not.
    for (const char* style : {"none", "solid", "dashed", "dotted", "double"})
        cmbLinkStyle->addItem(QString::fromLatin1(style));
    AddRow(grid, row, "Link style:", cmbLinkStyle, 140);

    AddSection(grid, row, "Table style");
    cmbTableBorderStyle = new QComboBox;
    for (const char* style : {"solid", "dashed", "dotted", "double"})
        cmbTableBorderStyle->addItem(QString::fromLatin1(style));
    AddRow(grid, row, "Border style:", cmbTableBorderStyle, 140);
    edTableBorderWidth = new QLineEdit;
    AddRow(grid, row, "Border width (px):", edTableBorderWidth, 90);
    cbTableBorderColor = new TColorBox;
    AddRow(grid, row, "Border color:", cbTableBorderColor, 220);

    AddSection(grid, row, "PDF manual");
    chkPdfContents = AddCheckRow(grid, row, "Start with a contents page");

    // The author's own choice, kept per user rather than in the project.
    AddSection(grid, row, "Spelling");
    cmbSpelling = new QComboBox;
    cmbSpelling->setObjectName(QStringLiteral("cmbSpelling"));
    // Each entry's data is the value stored for the user: kSpellCheckFollowsInterface, a shipped
    // dictionary's code, or kSpellCheckOff. The visible text is only a label.
    cmbSpelling->addItem(Tr("The interface language"),
                         QString::fromLatin1(kSpellCheckFollowsInterface));
    for (const TSpellCheckLanguage& language : ShippedSpellCheckLanguages())
        cmbSpelling->addItem(QString::fromUtf8(language.name), QString::fromLatin1(language.code));
    cmbSpelling->addItem(Tr("Off"), QString::fromLatin1(kSpellCheckOff));
    AddRow(grid, row, "Check spelling in:", cmbSpelling, 220);
    FInitialSpelling = SpellCheckChoice();
    // Matched on the entry data with MatchFixedString, which ignores letter case.
    int chosen = cmbSpelling->findData(Q(FInitialSpelling), Qt::UserRole, Qt::MatchFixedString);
    if (chosen < 0) {
        // A dictionary named by hand in the settings file is kept and shown as it is.
        cmbSpelling->addItem(Q(FInitialSpelling), Q(FInitialSpelling));
        chosen = cmbSpelling->count() - 1;
    }
    cmbSpelling->setCurrentIndex(chosen);
    // The row after the last control takes the spare height, so the rows stay packed at the top.
    grid->setRowStretch(row, 1);

    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    auto button = [this, bottom](const char* name, const char* caption, int width) {
        auto* b = new QPushButton(Tr(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(Tr(caption));
        b->setMinimumWidth(width);
        // No button is auto-default, so Enter in a field triggers only OK, which is made the
        // default below.
        b->setAutoDefault(false);
        bottom->addWidget(b);
        return b;
    };
    QPushButton* save = button("btnSavePreset", "Save preset...", 120);
    QPushButton* load = button("btnLoadPreset", "Load preset...", 120);
    bottom->addStretch(1);
    QPushButton* ok = button("btnOk", "OK", 90);
    QPushButton* cancel = button("btnCancel", "Cancel", 90);
    ok->setDefault(true);
    outer->addLayout(bottom);
    connect(save, &QPushButton::clicked, this, [this] { SavePresetClick(); });
    connect(load, &QPushButton::clicked, this, [this] { LoadPresetClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
    // Cancel rejects at once; OK goes through btnOkClick, which may keep the dialog open.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Large enough for every row at once on a common screen, never below 660 × 560.
    QSize size(660, 780);
    if (QScreen* screen = this->screen()) {
        QRect area = screen->availableGeometry();
        // A 1920×1040 area gives max(660, 480) = 660 by max(560, min(780, 780)) = 780. A 3840×2160
        // area gives 960 by 780. A 1366×728 area gives 660 by 560, since 546 is below the floor.
        size = QSize(std::max(660, area.width() / 4),
                     std::max(560, std::min(780, area.height() * 3 / 4)));
    }
    setMinimumSize(660, 560);
    resize(size);
}

void TfrmProjectSettings::SettingsToControls(const TProjectSettings& s) {
    TSettingsForm form = SettingsToForm(s);
    edProjTitle->setText(Q(form.title));
    SelectFontFamily(cmbFontName, Q(form.fontName));
    // A size that is not in the list leaves no item selected. Setting the index to -1 clears the
    // edit text, so the size is written into the edit text after either branch.
    if (!SelectText(cmbBodyFontSize, Q(form.bodySize))) cmbBodyFontSize->setCurrentIndex(-1);
    cmbBodyFontSize->setEditText(Q(form.bodySize));
    cbTextColor->SetColor(form.textColor);
    edLineSpacing->setText(Q(form.lineSpacing));
    cbPageBg->SetColor(form.pageBg);
    cbHeaderBg->SetColor(form.headerBg);
    cbTocTextColor->SetColor(form.tocTextColor);
    edTocTextSize->setText(Q(form.tocTextSize));
    chkCopyright->setChecked(form.copyright);
    edCopyrightText->setText(Q(form.copyrightText));
    cbLinkColor->SetColor(form.linkColor);
    // An unknown link style falls back to "solid". An unknown table border style falls back to
    // index 0, which is also "solid". The spelling list is not touched here, so loading a preset
    // leaves it as it is.
    if (!SelectText(cmbLinkStyle, Q(form.linkStyle)))
        SelectText(cmbLinkStyle, QStringLiteral("solid"));
    if (!SelectText(cmbTableBorderStyle, Q(form.tableBorderStyle)))
        cmbTableBorderStyle->setCurrentIndex(0);
    edTableBorderWidth->setText(Q(form.tableBorderWidth));
    cbTableBorderColor->SetColor(form.tableBorderColor);
    chkPdfContents->setChecked(form.pdfContents);
}

// Values pass through as text without any checks; FormToSettings does the validation. For the font
// size, currentText returns whatever was typed.
TSettingsForm TfrmProjectSettings::ControlsToForm() const {
    TSettingsForm form;
    form.title = S(edProjTitle->text());
    form.fontName = S(cmbFontName->currentText());
    form.bodySize = S(cmbBodyFontSize->currentText());
    form.textColor = cbTextColor->Color();
    form.lineSpacing = S(edLineSpacing->text());
    form.pageBg = cbPageBg->Color();
    form.headerBg = cbHeaderBg->Color();
    form.tocTextColor = cbTocTextColor->Color();
    form.tocTextSize = S(edTocTextSize->text());
    form.copyright = chkCopyright->isChecked();
    form.copyrightText = S(edCopyrightText->text());
    form.linkColor = cbLinkColor->Color();
    form.linkStyle = S(cmbLinkStyle->currentText());
    form.tableBorderStyle = S(cmbTableBorderStyle->currentText());
    form.tableBorderWidth = S(edTableBorderWidth->text());
    form.pdfContents = chkPdfContents->isChecked();
    form.tableBorderColor = cbTableBorderColor->Color();
    return form;
}

namespace {

// The message is a general line, then the translated field name, the word "Enter" and the
// translated problem. Each part is translated separately before they are joined.
QString ProblemText(const TFormProblem& problem) {
    return Tr("Some values are invalid. Please fix them.") + QStringLiteral("\n\n") +
           Tr(problem.field.c_str()) + QLatin1Char(' ') + Tr("Enter") + QLatin1Char(' ') +
           Tr(problem.problem.c_str()) + QLatin1Char('.');
}

}  // namespace

void TfrmProjectSettings::btnOkClick() {
    // FormToSettings writes into a copy, so a rejected form leaves FSettings exactly as it was.
    TProjectSettings edited = FSettings;
    TFormProblem problem = FormToSettings(ControlsToForm(), edited);
    if (!problem.ok()) {
        FPrompts.ShowError(ProblemText(problem));
        return;  // the dialog stays open on the values typed
    }
    FSettings = edited;
    const std::string spelling = SpellingChoice();
    // The user's spelling choice is written only when it differs from the value read in
    // BuildControls, and only after the settings have passed validation.
    if (spelling != FInitialSpelling) {
        try {
            SetSpellCheckChoice(spelling);
        } catch (const std::exception&) {
            // Not stored: the choice holds until the program ends; the project is unaffected.
        }
    }
    accept();
}

std::string TfrmProjectSettings::SpellingChoice() const {
    // Reads the data of the selected entry rather than its label, so a translated caption never
    // becomes the stored value.
    return S(cmbSpelling->currentData().toString());
}

void TfrmProjectSettings::SavePresetClick() {
    // The preset is written from the validated controls without changing FSettings, so cancelling
    // the dialog afterwards still discards the edits.
    TProjectSettings edited = FSettings;
    TFormProblem problem = FormToSettings(ControlsToForm(), edited);
    if (!problem.ok()) {
        FPrompts.ShowError(ProblemText(problem));
        return;
    }
    QString file = FPrompts.ChooseSaveFile(Tr("Save preset..."), Tr(kPresetFilter),
                                           QStringLiteral("preset.json"));
    if (file.isEmpty()) return;
    // A name without a suffix gets ".json": "mine" becomes "mine.json", while "mine.txt" is kept
    // as typed.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".json");
    try {
        edited.SavePreset(S(file));
        FPrompts.ShowInfo(Tr("Project Settings"), Tr("Preset saved."));
    } catch (const std::exception& e) {
        FPrompts.ShowError(Tr("Failed to save preset: ") + QString::fromUtf8(e.what()));
    }
}

void TfrmProjectSettings::LoadPresetClick() {
    QString file = FPrompts.ChooseOpenFile(Tr("Load preset..."), Tr(kPresetFilter));
    if (file.isEmpty()) return;
    try {
        // Into a copy: the dialog shows the preset, the settings change only on OK.
        TProjectSettings loaded = FSettings;
        if (!loaded.LoadPreset(S(file))) {
            FPrompts.ShowError(Tr("Preset file is invalid."));
            return;
        }
        FSettings = loaded;  // the dialog's own copy; the caller's settings change on OK
        SettingsToControls(loaded);
        FPrompts.ShowInfo(Tr("Project Settings"), Tr("Preset loaded."));
    } catch (const std::exception& e) {
        FPrompts.ShowError(Tr("Failed to load preset: ") + QString::fromUtf8(e.what()));
    }
}

bool TfrmProjectSettings::Execute(QWidget* owner, TProjectSettings& settings, TPrompts& prompts) {
    // The dialog lives on the stack for one modal run. The caller's settings are replaced only
    // when exec reports Accepted, and the shown code accepts only from btnOkClick after
    // validation.
    TfrmProjectSettings dialog(owner, settings, prompts);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings = dialog.Result();
    return true;
}

}  // namespace tw
