/*
 * The Qt implementations of the program's prompt and desktop services. TQtPrompts parents every
 * dialog to one widget, which SetParent can replace later.
 */
#pragma once
// The program's answers to TPrompts and TDesktop: Qt's message boxes, input dialogs, file
// dialogs and QDesktopServices.
#include "app/mainwindow/uAppServices.h"

namespace tw {

class TQtPrompts : public TPrompts {
  public:
    // A null parent is accepted; Qt then shows the dialogs as top-level windows.
    explicit TQtPrompts(QWidget* parent) : FParent(parent) {}
    void SetParent(QWidget* parent) { FParent = parent; }

    TAnswer AskYesNoCancel(const QString& title, const QString& text) override;
    bool AskYesNo(const QString& title, const QString& text) override;
    std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                   const QString& initial) override;
    QString ChooseOpenFile(const QString& caption, const QString& filter) override;
    QString ChooseSaveFile(const QString& caption, const QString& filter,
                           const QString& proposed) override;
    void ShowError(const QString& text) override;
    void ShowInfo(const QString& title, const QString& text) override;

  private:
    // Not owned; it must stay valid while any prompt is shown.
    QWidget* FParent;
};

// Holds no state, so one instance can serve every caller.
class TQtDesktop : public TDesktop {
  public:
    bool OpenUrl(const QUrl& url) override;
};

}  // namespace tw
