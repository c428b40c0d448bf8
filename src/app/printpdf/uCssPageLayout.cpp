#include "uCssPageLayout.h"

#include <QPageSize>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>
#include <optional>

namespace tw {

namespace {

constexpr double kMmPerInch = 25.4;

// A CSS length in millimetres; percentages are of `percentBase` (mm). "0" needs no unit.
std::optional<double> LengthMm(const QString& text, double percentBase) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([+-]?(?:\d+\.?\d*|\.\d+))(mm|cm|q|in|pt|pc|px|%)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2).toLower();
    if (unit.isEmpty()) return value == 0 ? std::optional<double>(0.0) : std::nullopt;
    if (unit == QLatin1String("mm")) return value;
    if (unit == QLatin1String("cm")) return value * 10;
    if (unit == QLatin1String("q")) return value / 4;
    if (unit == QLatin1String("in")) return value * kMmPerInch;
    if (unit == QLatin1String("pt")) return value * kMmPerInch / 72;
    if (unit == QLatin1String("pc")) return value * kMmPerInch / 6;
    if (unit == QLatin1String("px")) return value * kMmPerInch / 96;
    return value * percentBase / 100;  // %
}

// The named sizes of CSS, portrait, in millimetres.
std::optional<QSizeF> NamedSizeMm(const QString& name) {
    struct TNamed {
        const char* name;
        double width, height;
    };
    static const TNamed kSizes[] = {
        {"a5", 148, 210},         {"a4", 210, 297},         {"a3", 297, 420},
        {"b5", 176, 250},         {"b4", 250, 353},         {"jis-b5", 182, 257},
        {"jis-b4", 257, 364},     {"letter", 215.9, 279.4}, {"legal", 215.9, 355.6},
        {"ledger", 279.4, 431.8},
    };
    for (const TNamed& size : kSizes)
        if (name == QLatin1String(size.name)) return QSizeF(size.width, size.height);
    return std::nullopt;
}

// Page size in millimetres as the rule's "size" says, or nothing for "auto" or a value not
// understood. The orientation keyword alone turns the fallback.
std::optional<QSizeF> SizeMm(const QString& text, const QSizeF& fallbackPortraitMm) {
    const QStringList words = text.trimmed().toLower().split(
        QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty() || (words.size() == 1 && words[0] == QLatin1String("auto")))
        return std::nullopt;
    std::optional<QSizeF> named;
    std::optional<bool> orientation;  // true: landscape
    QList<double> lengths;
    for (const QString& word : words) {
        if (word == QLatin1String("portrait") || word == QLatin1String("landscape")) {
            if (orientation) return std::nullopt;
            orientation = word == QLatin1String("landscape");
        } else if (auto size = NamedSizeMm(word)) {
            if (named || !lengths.isEmpty()) return std::nullopt;
            named = size;
        } else if (auto length = LengthMm(word, 0); length && !word.endsWith(QLatin1Char('%'))) {
            if (named || orientation || *length <= 0) return std::nullopt;
            lengths << *length;
        } else {
            return std::nullopt;
        }
    }
    if (!lengths.isEmpty()) {
        if (lengths.size() > 2) return std::nullopt;
        return QSizeF(lengths[0], lengths.size() == 2 ? lengths[1] : lengths[0]);
    }
    QSizeF size = named.value_or(fallbackPortraitMm);
    if (orientation.value_or(false)) size.transpose();
    return size;
}

}  // namespace

QPageLayout DefaultPageLayout(const QLocale& locale) {
    // Qt reports US measures for the plain C locale (servers, CI); A4 is the better guess there.
    const bool usPaper =
        locale.language() != QLocale::C && locale.measurementSystem() == QLocale::ImperialUSSystem;
    return QPageLayout(QPageSize(usPaper ? QPageSize::Letter : QPageSize::A4),
                       QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

QPageLayout PageLayoutFromCss(const TCssPageRule& rule, const QPageLayout& fallback) {
    QSizeF fallbackPortrait = fallback.pageSize().size(QPageSize::Millimeter);
    if (fallbackPortrait.width() > fallbackPortrait.height()) fallbackPortrait.transpose();

    // The layout holds a portrait paper size and an orientation; sizes given as lengths are
    // kept as they are, so a wide one becomes a landscape paper.
    QSizeF pageMm = fallback.fullRect(QPageLayout::Millimeter).size();
    if (auto size = SizeMm(rule.size, fallbackPortrait)) pageMm = *size;
    const bool wide = pageMm.width() > pageMm.height();
    QSizeF paperMm = wide ? pageMm.transposed() : pageMm;

    const QMarginsF fallbackMargins = fallback.margins(QPageLayout::Millimeter);
    auto margin = [](const QString& text, double base, double otherwise) {
        if (text.trimmed().isEmpty()) return otherwise;
        const std::optional<double> mm = LengthMm(text, base);
        return mm && *mm >= 0 ? *mm : otherwise;
    };
    QMarginsF margins(margin(rule.marginLeft, pageMm.width(), fallbackMargins.left()),
                      margin(rule.marginTop, pageMm.height(), fallbackMargins.top()),
                      margin(rule.marginRight, pageMm.width(), fallbackMargins.right()),
                      margin(rule.marginBottom, pageMm.height(), fallbackMargins.bottom()));
    // Keep at least a tenth of the page for the content.
    const double across = margins.left() + margins.right(), down = margins.top() + margins.bottom();
    if (across > pageMm.width() * 0.9) {
        const double f = pageMm.width() * 0.9 / across;
        margins.setLeft(margins.left() * f), margins.setRight(margins.right() * f);
    }
    if (down > pageMm.height() * 0.9) {
        const double f = pageMm.height() * 0.9 / down;
        margins.setTop(margins.top() * f), margins.setBottom(margins.bottom() * f);
    }

    QPageLayout layout(QPageSize(paperMm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode);  // margins are ours to choose, not a printer's
    layout.setMargins(margins);
    return layout;
}

}  // namespace tw
