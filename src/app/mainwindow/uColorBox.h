#pragma once
// A drop-down of colours: each entry a swatch and a readable name (the standard and extended
// colours), the colours chosen before, and "Custom..." which opens the colour picker.
#include <QColor>
#include <QComboBox>
#include <functional>
#include <optional>

#include "settings/uProjectSettings.h"

namespace tw {

class TColorBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TColorBox(QWidget* parent = nullptr);

    TColor Color() const { return FColor; }
    // Selects the colour's entry, adding one named by its "#RRGGBB" text when it has none.
    // Emits nothing.
    void SetColor(TColor color);

    // Asks the user for a colour (starting at the given one); nothing when cancelled. The
    // colour picker by default; tests answer in its place.
    std::function<std::optional<QColor>(const QColor& initial)> PickCustom;

  signals:
    // The user chose a colour (from the list or the picker).
    void colorChosen(tw::TColor color);

  private:
    int AddColorEntry(const QString& name, TColor color);
    void EntryActivated(int index);

    TColor FColor = 0;
    int FCustomIndex = -1;  // the "Custom..." entry (always last)
};

}  // namespace tw
