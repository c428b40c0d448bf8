#pragma once
// Paper size and margins from a page's CSS @page rule. The browser engine takes the paper size
// from @page itself but always uses the margins it is given, so the printer reads the rule and
// hands the engine a page layout that says the same.
#include <QLocale>
#include <QPageLayout>
#include <QString>

namespace tw {

// The declarations of the page's @page rules (the last one wins for each property), as the
// CSS object model gives them back ("A5 landscape", "20mm", "0px"); empty when not set.
struct TCssPageRule {
    QString size;
    QString marginTop, marginRight, marginBottom, marginLeft;
};

// A4 portrait (Letter in locales that use US paper) with 10 mm margins.
QPageLayout DefaultPageLayout(const QLocale& locale = QLocale::system());

// The layout the rule asks for; what it does not say, or says in a form not understood, comes
// from the fallback. Margins that would leave almost no room are scaled down.
QPageLayout PageLayoutFromCss(const TCssPageRule& rule, const QPageLayout& fallback);

}  // namespace tw
