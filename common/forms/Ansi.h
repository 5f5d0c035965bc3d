#pragma once
// The one place where Windows-1252 texts of the core meet QString.
#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

QString FromAnsi(const std::string& text);
// Characters with no Windows-1252 code become '?'.
std::string ToAnsi(const QString& text);

// Colours are written $BBGGRR (blue in the high byte, red in the low byte).
inline QColor ColorFromBgr(uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}
inline uint32_t BgrFromColor(const QColor& c)
{
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

// A panel's colour ($BBGGRR): kept in the widget's "Color" property and shown
// as its background.
void SetPanelColor(QWidget* w, uint32_t bgr);
uint32_t PanelColor(const QWidget* w);
