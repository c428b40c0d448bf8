/*
 * Builds the font list for the toolbar and settings boxes from the font database, and selects a
 * family in such a box. A family the list lacks gets an italic placeholder entry at the top,
 * flagged under kMissingFamilyRole so the next call replaces it instead of piling up entries.
 */
#include "app/mainwindow/uFontFamilies.h"

#include <QFont>
#include <QFontDatabase>
#include <QRegularExpression>

#include "app/uQtText.h"

namespace tw {

namespace {

// Marks the entry that stands for a family not installed here.
constexpr int kMissingFamilyRole = Qt::UserRole + 1;

}  // namespace

QStringList InstalledFontFamilies() {
    // Strips a trailing bracketed foundry with its leading blanks, so "Name [Foundry]" becomes
    // "Name".
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    QStringList families;
    for (QString family : QFontDatabase::families()) {
        family.remove(foundry);
        if (!family.isEmpty()) families << family;
    }
    families.sort(Qt::CaseInsensitive);
    // Duplicates only sit next to each other once the list is sorted, and this comparison keeps
    // case, so "Arial" and "arial" both stay.
    families.removeDuplicates();
    return families;
}

void SelectFontFamily(QComboBox* box, const QString& family) {
    const QString wanted = family.trimmed();
    if (wanted.isEmpty()) return;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
            box->setCurrentIndex(i);
            return;
        }
    }
    // At most one placeholder exists: a flagged entry at index 0 is dropped before the new one
    // goes in.
    if (box->count() > 0 && box->itemData(0, kMissingFamilyRole).toBool()) box->removeItem(0);
    box->insertItem(0, wanted);
    box->setItemData(0, true, kMissingFamilyRole);
    QFont italic = box->font();
    italic.setItalic(true);
    box->setItemData(0, italic, Qt::FontRole);
    box->setItemData(0, Tr("Not installed on this computer"), Qt::ToolTipRole);
    box->setCurrentIndex(0);
}

}  // namespace tw
