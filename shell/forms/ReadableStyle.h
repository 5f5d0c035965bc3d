#pragma once
// The program's widget style: the platform's style, with every text drawn in
// an ink that reads on the fill it is drawn on (a coloured panel, a grid
// cell's colour, a button, the selection, the colour that a page's background
// picture shows behind a label): a text whose own colour keeps less than
// 4.5:1 there is drawn in black or white, whichever stands out more; disabled
// text in a grey that keeps at least 3.5:1, so a control that cannot be used
// now can still be read; the selection dark enough for its text. Gauges write their percentage in their
// middle (also those coloured by a style sheet, which would write it in their
// top left corner).
#include <QProxyStyle>

class TReadableStyle : public QProxyStyle {
public:
    TReadableStyle();

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    void polish(QPalette& palette) override;
    using QProxyStyle::polish;
};

// The colour for a text on fill: wanted when it keeps 4.5:1 there, else black
// or white, whichever stands out more on fill.
QColor ReadableText(const QColor& fill, const QColor& wanted);
// The colour for disabled text on fill: wanted when it keeps 3.5:1 there, else
// wanted moved towards black or white (whichever stands out more on fill)
// until it does.
QColor ReadableDisabledText(const QColor& fill, const QColor& wanted);
// Makes the program's style the application's (once).
void UseReadableStyle();
