#pragma once
// The program's widget style: the platform's style, with disabled text drawn
// in a grey that keeps a contrast of at least 3.5:1 against the fill it is
// drawn on (a coloured panel, a grid cell's colour, a button), so a control
// that cannot be used now can still be read; and gauges that write their
// percentage in their middle (also those coloured by a style sheet, which
// would write it in their top left corner).
#include <QProxyStyle>

class TReadableStyle : public QProxyStyle {
public:
    TReadableStyle();

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};

// The colour for disabled text on fill: wanted when it is readable there,
// else wanted moved towards black or white (whichever stands out more on fill)
// until it is.
QColor ReadableDisabledText(const QColor& fill, const QColor& wanted);
// Makes the program's style the application's (once).
void UseReadableStyle();
