/*
 * Wires the background update check to the main window: the check is owned by the window and, on
 * any decision other than None, a modal dialog is shown whose answer may close the window and
 * quit.
 */
#include "app/update/uUpdateStartup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "app/update/uFrmNewVersion.h"
#include "app/update/uNewVersionClient.h"

namespace tw {

void StartUpdateCheckAfterShow(QWidget* window) {
    auto* check = new TNewVersionCheck(LoadUpdateConfig(), window);
    // The dialog runs its own event loop, during which the window may be destroyed; guard turns
    // null then.
    QPointer<QWidget> guard(window);
    QObject::connect(check, &TNewVersionCheck::finished, window,
                     [check, guard](const TUpdateDecision& decision) {
                         const TUpdateEndpoints endpoints = check->config().endpoints;
                         check->deleteLater();
                         if (decision.kind == TUpdateKind::None || !guard) return;
                         TfrmNewVersion dialog(decision, endpoints, guard);
                         dialog.exec();
                         if (!dialog.continueStartUp()) {
                             if (guard) guard->close();
                             QCoreApplication::quit();
                         }
                     });
    check->start();
}

}  // namespace tw
