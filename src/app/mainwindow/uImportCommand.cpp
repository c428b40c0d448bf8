// Add HTML...: an existing web page (its style sheets, body and the files it uses) inserted at
// the caret of the current topic. The page is cleaned of anything that could run and its files
// are copied into the project; the topic file is written at the next save, like any edit.
#include <QFileInfo>

#include "app/mainwindow/uMain.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "import/uHtmlImport.h"
#include "model/uTextUtils.h"

namespace tw {

void TfrmMain::btnImportHTMLClick() {
    if (FProject->RootPath().empty() || FCurrentTopicID.empty()) {
        FServices.prompts->ShowInfo(
            Tr("Add HTML..."), Tr("Please open or create a project and select a topic first."));
        return;
    }
    if (!FEditorReady || !FBridge) {
        FServices.prompts->ShowInfo(Tr("Add HTML..."), Tr("The editor is not ready yet."));
        return;
    }
    QString file = FServices.prompts->ChooseOpenFile(
        Tr("Add HTML..."), Tr("HTML files") + QStringLiteral(" (*.html *.htm);;") +
                               Tr("All files") + QStringLiteral(" (*)"));
    if (file.isEmpty()) return;
    THtmlImportResult imported =
        ImportHtmlFileAsTopicHtml(FProject->RootPath(), file.toStdString());
    if (Trim(imported.html).empty()) {
        FServices.prompts->ShowInfo(Tr("Add HTML..."), Tr(kNoImportableContent));
        return;
    }
    FBridge->ExecCommand("insertHTML", imported.html);
    MarkProjectModified();
    QString status = Tr("Inserted HTML: ") + QFileInfo(file).fileName();
    if (!imported.leftOut.empty())
        status += QStringLiteral(" (") + QString::number(imported.leftOut.size()) +
                  Tr(" references to files outside the page's folder or missing were left out") +
                  QStringLiteral(")");
    ShowStatus(status);
    FocusEditorLater();
}

}  // namespace tw
