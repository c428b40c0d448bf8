/*
 * Implements the prompt and desktop services on top of Qt's dialogs, each parented to FParent so
 * it opens over the owning window. Qt's results are mapped into the plain types TPrompts declares.
 * A cancelled dialog comes back as Cancel, as nullopt or as an empty string, depending on the
 * method.
 */
#include "app/mainwindow/uQtServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tw {

// Yes is the default button, so Return confirms. Closing the box counts as Cancel, like any result
// other than Yes or No.
TAnswer TQtPrompts::AskYesNoCancel(const QString& title, const QString& text) {
    auto answer = QMessageBox::question(FParent, title, text,
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                        QMessageBox::Yes);
    if (answer == QMessageBox::Yes) return TAnswer::Yes;
    if (answer == QMessageBox::No) return TAnswer::No;
    return TAnswer::Cancel;
}

// This is a warning with No as the default, so Return alone declines. Only an explicit Yes returns
// true.
bool TQtPrompts::AskYesNo(const QString& title, const QString& text) {
    return QMessageBox::warning(FParent, title, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

// An accepted empty entry returns an empty string, while a cancelled dialog returns nullopt.
std::optional<QString> TQtPrompts::AskText(const QString& caption, const QString& prompt,
                                           const QString& initial) {
    bool ok = false;
    QString text = QInputDialog::getText(FParent, caption, prompt, QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return text;
}

// An empty string means the dialog was cancelled.
QString TQtPrompts::ChooseOpenFile(const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(FParent, caption, QString(), filter);
}

// A dialog object is used here so a default suffix can be set: a name typed without an extension
// gets .twp added. Cancelling returns an empty string.
QString TQtPrompts::ChooseSaveFile(const QString& caption, const QString& filter,
                                   const QString& proposed) {
    QFileDialog dialog(FParent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("twp"));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

void TQtPrompts::ShowError(const QString& text) {
    // The application's display name serves as the title, so callers pass only the message.
    QMessageBox::critical(FParent, QApplication::applicationDisplayName(), text);
}

void TQtPrompts::ShowInfo(const QString& title, const QString& text) {
    QMessageBox::information(FParent, title, text);
}

bool TQtDesktop::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace tw
