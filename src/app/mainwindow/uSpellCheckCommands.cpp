// Spell checking in the editor: the dictionary follows the author's choice (Tools > Project
// Settings, remembered per user) or else the interface language; without a dictionary for
// that language checking stays off, quietly.
#include "app/editorview/uEditorWebView.h"
#include "app/mainwindow/uMain.h"
#include "app/uQtText.h"
#include "editor/uSpellCheck.h"
#include "i18n/translation.h"

namespace tw {

void TfrmMain::ApplySpellCheckLanguage() {
    FSpellCheckLanguage =
        SpellCheckDictionaryFor(SpellCheckChoice(), LanguageCode(),
                                AvailableSpellCheckDictionaries(SpellCheckDictionaryFolder()));
    if (!FEdge) return;
    FEdge->SetNoSuggestionsText(Tr("No spelling suggestions"));
    FEdge->SetSpellCheckLanguage(Q(FSpellCheckLanguage));
}

}  // namespace tw
