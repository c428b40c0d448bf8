// The reusable content command: edit the variables, snippets and conditions in their dialog,
// save them to the project and insert the chosen token at the editor's caret.
#include <QMessageBox>

#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uReusableContentDialog.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "reuse/uReusableContent.h"

namespace tw {

void TfrmMain::btnVariablesConditionsSnippetsClick() {
    if (!FProject || FProject->RootPath().empty()) return;
    WaitForEditorHtml(500);
    TReusableProjectContent content;
    content.LoadFromProject(FProject.get());  // a damaged file ends the command with its reason

    TReusableContentDialog dialog(content, this);
    if (ReusableDialogOpened) ReusableDialogOpened(dialog);
    dialog.exec();
    const TReusableChoice choice = dialog.Choice();
    if (choice == TReusableChoice::Cancel) return;

    // The publish running now read the content when it started; the file may change under it.
    dialog.Content().SaveToProject(FProject.get());
    MarkProjectModified();
    WaitForEditorHtml(600);

    std::string token;
    switch (choice) {
        case TReusableChoice::InsertVariable:
        case TReusableChoice::InsertSnippet:
        case TReusableChoice::InsertBeginCondition: {
            const std::string name = dialog.SelectedName(choice);
            if (name.empty()) {
                const char* message = choice == TReusableChoice::InsertVariable
                                          ? "Select or enter a variable name first."
                                      : choice == TReusableChoice::InsertSnippet
                                          ? "Select or enter a snippet name first."
                                          : "Select or enter a condition name first.";
                FServices.prompts->ShowInfo(windowTitle(), Tr(message));
                return;
            }
            token = choice == TReusableChoice::InsertVariable  ? MakeVariableToken(name)
                    : choice == TReusableChoice::InsertSnippet ? MakeSnippetToken(name)
                                                               : MakeBeginConditionToken(name);
            break;
        }
        case TReusableChoice::InsertEndCondition:
            token = "{endcond}";
            break;
        default:
            return;
    }
    if (!FEditorReady || !FBridge) return;
    FBridge->ExecCommand("insertHTML", token);
    FocusEditorLater();
}

}  // namespace tw
