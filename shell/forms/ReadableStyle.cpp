/*
 * Keeps text legible by recolouring it at paint time whenever its WCAG contrast with the fill
 * behind it is too low. Labels pass through drawItemText and item view cells through drawControl;
 * both pick a fill, then ask ReadableText or ReadableDisabledText for the ink. The selection works
 * the other way round: the palette polish shifts the highlight fill and leaves its text alone.
 * UseReadableStyle installs the style for the whole application.
 */
#include "shell/forms/ReadableStyle.h"

#include <QApplication>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

namespace {

constexpr double ReadableContrast = 4.5;
constexpr double DisabledContrast = 3.5;
// The selection keeps a margin above the least: its text is often thin digits.
constexpr double SelectionContrast = 5.0;

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(const QColor& c)
{
    // Undoes the sRGB gamma, since the weights below hold only for linear light.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // Sorting the two makes argument order irrelevant, and the 0.05 keeps the divisor above zero:
    // black on white gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Blend(const QColor& from, const QColor& to, double share)
{
    // A share of 0 gives from and 1 gives to; alpha is not carried over, so the result is opaque.
    auto mix = [share](double a, double b) { return a + (b - a) * share; };
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())),
                            static_cast<float>(mix(from.greenF(), to.greenF())),
                            static_cast<float>(mix(from.blueF(), to.blueF())));
}

// Black or white, whichever stands out more on fill (any fill keeps more than
// 4.5:1 with one of them).
QColor Outstanding(const QColor& fill)
{
    return Contrast(Qt::black, fill) >= Contrast(Qt::white, fill) ? QColor(Qt::black) : QColor(Qt::white);
}

// from, moved towards target in tenths until it keeps least:1 against other.
QColor Towards(const QColor& from, const QColor& target, const QColor& other, double least)
{
    // Each step blends from the original colour, not the last result, so the steps stay even and
    // the tenth lands on target. If target itself misses least, it is returned all the same.
    QColor c = from;
    for (int step = 1; step <= 10 && Contrast(c, other) < least; ++step)
        c = Blend(from, target, step / 10.0);
    return c;
}

// The fill behind a text drawn in role.
QPalette::ColorRole FillOf(QPalette::ColorRole textRole)
{
    switch (textRole) {
    case QPalette::ButtonText: return QPalette::Button;
    case QPalette::Text: return QPalette::Base;
    case QPalette::HighlightedText: return QPalette::Highlight;
    default: return QPalette::Window;
    }
}

} // namespace

QColor ReadableText(const QColor& fill, const QColor& wanted)
{
    // Yellow (255, 255, 0) on white has a ratio of about 1.07, so it turns black.
    return Contrast(wanted, fill) >= ReadableContrast ? wanted : Outstanding(fill);
}

QColor ReadableDisabledText(const QColor& fill, const QColor& wanted)
{
    // Moves only as far as needed, so disabled text stays dimmer than a jump to black or white
    // would leave it.
    return Towards(wanted, Outstanding(fill), fill, DisabledContrast);
}

TReadableStyle::TReadableStyle() = default;

void TReadableStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                                  const QString& text, QPalette::ColorRole textRole) const
{
    auto readable = [enabled](const QColor& fill, const QColor& wanted) {
        return enabled ? ReadableText(fill, wanted) : ReadableDisabledText(fill, wanted);
    };
    if (textRole == QPalette::NoRole) {
        // Drawn with the painter's pen (a group box's title).
        const QPen pen = painter->pen();
        // Only the colour changes, and the caller's pen is put back after drawing so that later
        // painting is unaffected.
        QPen ink = pen;
        ink.setColor(readable(pal.color(QPalette::Window), pen.color()));
        painter->setPen(ink);
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
        painter->setPen(pen);
        return;
    }
    QPalette p = pal;
    // Written to the current colour group, the same one both colours are read from.
    p.setColor(p.currentColorGroup(), textRole, readable(pal.color(FillOf(textRole)), pal.color(textRole)));
    QProxyStyle::drawItemText(painter, rect, flags, p, enabled, text, textRole);
}

void TReadableStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    // Null for other elements, and also when the option is not a view item; both go to the base
    // style unchanged.
    const auto* item = element == CE_ItemViewItem ? qstyleoption_cast<const QStyleOptionViewItem*>(option) : nullptr;
    if (!item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A grid's cell: its text against the cell's own colour.
    QStyleOptionViewItem o(*item);
    // The colour group the cell is drawn from.
    const bool enabled = item->state & State_Enabled;
    const QPalette::ColorGroup group = !enabled                     ? QPalette::Disabled
                                       : (item->state & State_Active) ? QPalette::Active
                                                                      : QPalette::Inactive;
    const bool selected = item->state & State_Selected;
    const QPalette::ColorRole role = selected ? QPalette::HighlightedText : QPalette::Text;
    // The highlight covers a selected cell, so its own background brush counts only while it is
    // unselected.
    const QColor fill = selected                                        ? item->palette.color(group, QPalette::Highlight)
                        : item->backgroundBrush.style() != Qt::NoBrush ? item->backgroundBrush.color()
                                                                        : item->palette.color(group, QPalette::Base);
    const QColor wanted = item->palette.color(group, role);
    // The ink goes into a copy of the option, under the group and role chosen above; the caller's
    // option stays as it was.
    o.palette.setColor(group, role, enabled ? ReadableText(fill, wanted) : ReadableDisabledText(fill, wanted));
    QProxyStyle::drawControl(element, &o, painter, widget);
}

void TReadableStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (auto* gauge = qobject_cast<QProgressBar*>(widget))
        gauge->setAlignment(Qt::AlignCenter);
}

void TReadableStyle::polish(QPalette& palette)
{
    QProxyStyle::polish(palette);
    // The selection darkened (or lightened) until its text reads on it.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = palette.color(g, QPalette::HighlightedText);
        const QColor fill = palette.color(g, QPalette::Highlight);
        // The fill moves away from the text's brightness. White text on (0, 120, 215) has about
        // 4.5:1, so one step towards black, a tenth off each channel, brings about 5.4:1.
        const QColor away = Luminance(text) > Luminance(fill) ? QColor(Qt::black) : QColor(Qt::white);
        palette.setColor(g, QPalette::Highlight, Towards(fill, away, text, SelectionContrast));
    }
}

void UseReadableStyle()
{
    // The check makes repeated calls harmless; QApplication takes ownership of the new style.
    if (!dynamic_cast<TReadableStyle*>(QApplication::style()))
        QApplication::setStyle(new TReadableStyle);
}
