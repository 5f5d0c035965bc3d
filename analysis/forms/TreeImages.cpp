#include "analysis/forms/TreeImages.h"

#include <QColor>
#include <QFont>
#include <QPainter>

namespace {

constexpr int ImageCount = 49;
constexpr int Side = 16;

// Shapes of the pictures.
enum Shape { Square, Circle, Folder, Page, Diamond };

struct Picture {
    Shape shape;
    unsigned rgb;
    const char* glyph;
};

// One picture per index. Tables carry their initial, the source kinds and the
// service and stream kinds a shape and colour of their own.
const Picture Pictures[ImageCount] = {
    {Circle, 0x9A9A9A, ""},    // 0 nothing / TS file line
    {Square, 0x40E020, "P"},   // 1 PAT
    {Square, 0xE08020, "M"},   // 2 PMT
    {Square, 0x20B0D0, "S"},   // 3 SDT
    {Square, 0x4040E0, "N"},   // 4 NIT
    {Square, 0xD040D0, "C"},   // 5 CAT
    {Square, 0x80A010, "D"},   // 6 TDT
    {Square, 0x808040, "O"},   // 7 TOT
    {Square, 0x9060A0, "B"},   // 8 BAT
    {Diamond, 0x2060E0, "T"},  // 9 television service
    {Diamond, 0x20A040, "R"},  // 10 radio service
    {Diamond, 0x806020, "D"},  // 11 data
    {Circle, 0x3070F0, "V"},   // 12 video
    {Circle, 0x30B050, "A"},   // 13 audio
    {Circle, 0xC0A000, "T"},   // 14 teletext
    {Folder, 0x1060A0, "Q"},   // 15 tree title
    {Page, 0xB0B0B0, "i"},     // 16 information
    {Page, 0x7090B0, "#"},     // 17 count / user defined
    {Folder, 0x2090E0, "I"},   // 18 IP source
    {Folder, 0xE09020, "A"},   // 19 ASI source
    {Folder, 0x30A0A0, "T"},   // 20 TS
    {Folder, 0xA03030, "O"},   // 21 output tree title
    {Square, 0x607080, "1"},   // 22
    {Square, 0x708060, "2"},   // 23
    {Square, 0x806070, "3"},   // 24
    {Folder, 0x909030, "F"},   // 25 TS file source
    {Square, 0x5050A0, "4"},   // 26
    {Folder, 0xC05050, "T"},   // 27 output TS
    {Circle, 0xE04080, "C"},   // 28 PCR PID
    {Folder, 0x6060C0, "E"},   // 29 PID group
    {Page, 0x40A0A0, "R"},     // 30 data rate
    {Square, 0xA0A060, "5"},   // 31
    {Circle, 0x9040C0, "P"},   // 32 private data
    {Circle, 0x808080, "?"},   // 33 other streams
    {Diamond, 0xC0C0C0, "-"},  // 34 service without name
    {Page, 0x40E020, "S"},     // 35 PAT entry
    {Square, 0x20E0F0, "E"},   // 36 EIT
    {Folder, 0xF0D040, "T"},   // 37 selected TS
    {Square, 0xF0D040, "*"},   // 38 selected table
    {Diamond, 0xF0D040, "*"},  // 39 selected service
    {Circle, 0xF0D040, "*"},   // 40 selected PID
    {Circle, 0x50A0E0, "p"},   // 41 PID
    {Square, 0xE0E0E0, "e"},   // 42 empty or user table
    {Square, 0x60C0C0, "6"},   // 43
    {Square, 0xE06060, "!"},   // 44 missing PMT
    {Square, 0xA0C060, "7"},   // 45
    {Circle, 0xE07030, "r"},   // 46 remapped PID
    {Square, 0xC06090, "8"},   // 47
    {Square, 0x60A0C0, "9"},   // 48
};

QPixmap Draw(const Picture& p)
{
    QPixmap pm(Side, Side);
    pm.fill(Qt::transparent);
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor fill(static_cast<int>((p.rgb >> 16) & 0xFF), static_cast<int>((p.rgb >> 8) & 0xFF),
                      static_cast<int>(p.rgb & 0xFF));
    g.setPen(QPen(fill.darker(160), 1));
    g.setBrush(fill);
    switch (p.shape) {
    case Square:
        g.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        break;
    case Circle:
        g.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        break;
    case Folder: {
        const QPointF pts[] = {{1.5, 3.5}, {6.5, 3.5}, {8, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}};
        g.drawPolygon(pts, 6);
        break;
    }
    case Page: {
        const QPointF pts[] = {{3.5, 1.5}, {10, 1.5}, {13.5, 5}, {13.5, 14.5}, {3.5, 14.5}};
        g.drawPolygon(pts, 5);
        break;
    }
    case Diamond: {
        const QPointF pts[] = {{8, 0.5}, {15.5, 8}, {8, 15.5}, {0.5, 8}};
        g.drawPolygon(pts, 4);
        break;
    }
    }
    if (*p.glyph) {
        QFont f;
        f.setPixelSize(9);
        f.setBold(true);
        g.setFont(f);
        g.setPen(fill.lightness() > 150 ? Qt::black : Qt::white);
        g.drawText(QRect(0, 1, Side, Side - 1), Qt::AlignCenter, QString::fromLatin1(p.glyph));
    }
    return pm;
}

} // namespace

const std::vector<QPixmap>& ImageList1()
{
    static const std::vector<QPixmap> images = [] {
        std::vector<QPixmap> v;
        v.reserve(ImageCount);
        for (const Picture& p : Pictures)
            v.push_back(Draw(p));
        return v;
    }();
    return images;
}

QIcon TreeLineIcon(int Image, int SelectedImage)
{
    const auto& list = ImageList1();
    const int n = static_cast<int>(list.size());
    QIcon icon;
    if (Image >= 0 && Image < n)
        icon.addPixmap(list[static_cast<size_t>(Image)], QIcon::Normal);
    if (SelectedImage >= 0 && SelectedImage < n)
        icon.addPixmap(list[static_cast<size_t>(SelectedImage)], QIcon::Selected);
    return icon;
}
