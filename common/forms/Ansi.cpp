/*
 * Converts between Windows-1252 bytes and QString, and keeps panel colours on widgets. FromAnsi
 * indexes kHigh by byte and ToAnsi searches it by character, so each of the 256 byte values
 * survives a round trip. SetPanelColor stores the colour as a property, which PanelColor reads
 * back.
 */
#include "common/forms/Ansi.h"

#include <QPalette>

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned codes, which map to
// the C1 control of the same value (as the platform's conversion does).
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

QString FromAnsi(const std::string& text)
{
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    // The unsigned type matters: as a signed char, bytes from 0x80 up would be negative and miss
    // the table.
    for (unsigned char c : text) {
        if (c >= 0x80 && c <= 0x9F)
            out.append(QChar(kHigh[c - 0x80]));
        else
            out.append(QChar(static_cast<char16_t>(c)));
    }
    return out;
}

std::string ToAnsi(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    // Works on UTF-16 units, so a character outside the basic plane becomes two question marks.
    for (QChar qc : text) {
        char16_t u = qc.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == u) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        out.push_back(mapped);
    }
    return out;
}

void SetPanelColor(QWidget* w, uint32_t bgr)
{
    if (!w)
        return;
    w->setProperty("Color", static_cast<uint>(bgr & 0xFFFFFF));
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ColorFromBgr(bgr));
    // Window colours labels and plain widgets, Base the text area of input widgets.
    p.setColor(QPalette::Base, ColorFromBgr(bgr));
    w->setPalette(p);
}

uint32_t PanelColor(const QWidget* w)
{
    return w ? w->property("Color").toUInt() : 0;
}
