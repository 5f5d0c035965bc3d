#include "shell/forms/ReadableStyle.h"

#include <QApplication>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

namespace {

constexpr double ReadableContrast = 3.5;

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Blend(const QColor& from, const QColor& to, double share)
{
    auto mix = [share](double a, double b) { return a + (b - a) * share; };
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())),
                            static_cast<float>(mix(from.greenF(), to.greenF())),
                            static_cast<float>(mix(from.blueF(), to.blueF())));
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

QColor ReadableDisabledText(const QColor& fill, const QColor& wanted)
{
    if (Contrast(wanted, fill) >= ReadableContrast)
        return wanted;
    const QColor towards = Contrast(Qt::black, fill) >= Contrast(Qt::white, fill) ? QColor(Qt::black) : QColor(Qt::white);
    QColor c = wanted;
    for (int step = 1; step <= 10 && Contrast(c, fill) < ReadableContrast; ++step)
        c = Blend(wanted, towards, step / 10.0);
    return c;
}

TReadableStyle::TReadableStyle() = default;

void TReadableStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                                  const QString& text, QPalette::ColorRole textRole) const
{
    if (enabled) {
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
        return;
    }
    if (textRole == QPalette::NoRole) {
        // Drawn with the painter's pen (a group box's title).
        const QPen pen = painter->pen();
        QPen readable = pen;
        readable.setColor(ReadableDisabledText(pal.color(QPalette::Window), pen.color()));
        painter->setPen(readable);
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
        painter->setPen(pen);
        return;
    }
    QPalette p = pal;
    p.setColor(p.currentColorGroup(), textRole, ReadableDisabledText(pal.color(FillOf(textRole)), pal.color(textRole)));
    QProxyStyle::drawItemText(painter, rect, flags, p, enabled, text, textRole);
}

void TReadableStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    const auto* item = element == CE_ItemViewItem ? qstyleoption_cast<const QStyleOptionViewItem*>(option) : nullptr;
    if (!item || (item->state & State_Enabled)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A disabled grid's cell: its text against the cell's own colour.
    QStyleOptionViewItem o(*item);
    const bool selected = item->state & State_Selected;
    const QPalette::ColorRole role = selected ? QPalette::HighlightedText : QPalette::Text;
    const QColor fill = selected                                        ? item->palette.color(QPalette::Highlight)
                        : item->backgroundBrush.style() != Qt::NoBrush ? item->backgroundBrush.color()
                                                                        : item->palette.color(QPalette::Base);
    o.palette.setColor(o.palette.currentColorGroup(), role, ReadableDisabledText(fill, item->palette.color(role)));
    QProxyStyle::drawControl(element, &o, painter, widget);
}

void TReadableStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (auto* gauge = qobject_cast<QProgressBar*>(widget))
        gauge->setAlignment(Qt::AlignCenter);
}

void UseReadableStyle()
{
    if (!dynamic_cast<TReadableStyle*>(QApplication::style()))
        QApplication::setStyle(new TReadableStyle);
}
