/*
 * Fills a combo box with named colours, each item carrying its packed RGB value as data, and keeps
 * "Custom..." last by inserting every later colour before it. SetColor selects or adds an entry
 * without emitting signals; only a choice of the user, through EntryActivated, emits colorChosen,
 * and a cancelled picker puts the earlier colour back.
 */
#include "app/mainwindow/uColorBox.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

#include "i18n/translation.h"

namespace tw {

namespace {

struct TNamedColor {
    const char* name;
    TColor color;
};

// The standard sixteen, then the extended ones.
const TNamedColor kColors[] = {
    {"Black", RgbColor(0, 0, 0)},
    {"Maroon", RgbColor(128, 0, 0)},
    {"Green", RgbColor(0, 128, 0)},
    {"Olive", RgbColor(128, 128, 0)},
    {"Navy", RgbColor(0, 0, 128)},
    {"Purple", RgbColor(128, 0, 128)},
    {"Teal", RgbColor(0, 128, 128)},
    {"Gray", RgbColor(128, 128, 128)},
    {"Silver", RgbColor(192, 192, 192)},
    {"Red", RgbColor(255, 0, 0)},
    {"Lime", RgbColor(0, 255, 0)},
    {"Yellow", RgbColor(255, 255, 0)},
    {"Blue", RgbColor(0, 0, 255)},
    {"Fuchsia", RgbColor(255, 0, 255)},
    {"Aqua", RgbColor(0, 255, 255)},
    {"White", RgbColor(255, 255, 255)},
    {"Money Green", RgbColor(192, 220, 192)},
    {"Sky Blue", RgbColor(166, 202, 240)},
    {"Cream", RgbColor(255, 251, 240)},
    {"Medium Gray", RgbColor(160, 160, 164)},
};

QColor ToQColor(TColor color) {
    TColor rgb = ColorToRgb(color);
    // ColorToRgb packs red in the low byte, green in the next one and blue above it.
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

QIcon Swatch(TColor color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(ToQColor(color));
    painter.drawRect(1, 1, 13, 13);
    return QIcon(pixmap);
}

}  // namespace

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
    // While FCustomIndex is still -1 these entries are appended; once "Custom..." exists,
    // AddColorEntry inserts before it and moves the index up.
    for (const auto& entry : kColors)
        AddColorEntry(QString::fromStdString(Translate(entry.name)), entry.color);
    addItem(QString::fromStdString(Translate("Custom...")));
    FCustomIndex = count() - 1;
    setCurrentIndex(0);
    PickCustom = [this](const QColor& initial) -> std::optional<QColor> {
        QColor chosen = QColorDialog::getColor(initial, this);
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    };
    // activated comes only from the user, not from setCurrentIndex, so SetColor never leads to
    // EntryActivated.
    connect(this, &QComboBox::activated, this, [this](int index) { EntryActivated(index); });
}

int TColorBox::AddColorEntry(const QString& name, TColor color) {
    int at = FCustomIndex < 0 ? count() : FCustomIndex;
    insertItem(at, Swatch(color), name, QVariant::fromValue<uint>(ColorToRgb(color)));
    if (FCustomIndex >= 0) ++FCustomIndex;
    return at;
}

void TColorBox::SetColor(TColor color) {
    QSignalBlocker block(this);
    FColor = ColorToRgb(color);
    // The lookup uses the packed value, so a colour of the list is found whatever name its entry
    // has.
    int index = findData(QVariant::fromValue<uint>(FColor));
    if (index < 0) index = AddColorEntry(QString::fromStdString(ColorToHex(FColor)), FColor);
    setCurrentIndex(index);
}

void TColorBox::EntryActivated(int index) {
    if (index == FCustomIndex) {
        std::optional<QColor> chosen = PickCustom ? PickCustom(ToQColor(FColor)) : std::nullopt;
        if (!chosen) {
            // The box now shows "Custom...", so the stored colour is selected again; nothing is
            // emitted.
            SetColor(FColor);  // back to the colour shown before
            return;
        }
        SetColor(RgbColor(chosen->red(), chosen->green(), chosen->blue()));
    } else {
        FColor = itemData(index).toUInt();
    }
    emit colorChosen(FColor);
}

}  // namespace tw
