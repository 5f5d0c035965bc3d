// The title page.
#include "shell/forms/TitlePage.h"

#include "shell/forms/FormR.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

QPixmap TitlePicture(QSize size)
{
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(24, 52, 96));
    g.setColorAt(1, QColor(120, 160, 200));
    p.fillRect(pixmap.rect(), g);
    // A stylised transport stream: rows of packets running across.
    for (int row = 0; row < 6; ++row) {
        int y = size.height() / 2 + 40 + row * 22;
        for (int x = (row * 37) % 60; x < size.width(); x += 60) {
            QColor c = (x / 60 + row) % 5 == 0 ? QColor(240, 200, 80) : QColor(200, 220, 240, 160);
            p.fillRect(x, y, 46, 12, c);
        }
    }
    p.setPen(Qt::white);
    QFont big("Sans", 54, QFont::Bold);
    p.setFont(big);
    p.drawText(QRect(0, 60, size.width(), 90), Qt::AlignHCenter, "SW-7602");
    QFont mid("Sans", 30);
    p.setFont(mid);
    p.drawText(QRect(0, 160, size.width(), 50), Qt::AlignHCenter, "Corvantis");
    QFont small("Sans", 14);
    p.setFont(small);
    p.drawText(QRect(0, 215, size.width(), 30), Qt::AlignHCenter,
               "IP Remultiplexer and Streamer Controller    V 1.05");
    p.drawText(QRect(0, size.height() - 40, size.width() - 20, 30), Qt::AlignRight, "Tovernalis Ltd.");
    return pixmap;
}

} // namespace

TTitlePage::TTitlePage(TFormR* form) : QObject(form)
{
    setObjectName("TitlePage");
}

void TTitlePage::Build(QWidget* page)
{
    if (Image7)
        return;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    Image7 = new QLabel(page);
    Image7->setObjectName("Image7");
    Image7->setAlignment(Qt::AlignCenter);
    Image7->setPixmap(TitlePicture(QSize(984, 620)));
    Image7->setMinimumSize(1, 1);
    Image7->setAutoFillBackground(true);
    QPalette pal = Image7->palette();
    pal.setColor(QPalette::Window, QColor(24, 52, 96));
    Image7->setPalette(pal);
    layout->addWidget(Image7);
    Panel15 = new QFrame(page);
    Panel15->setObjectName("Panel15");
    Panel15->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(Panel15);
    Panel15->hide();
}

void TTitlePage::ShowDevelopingMode(bool On)
{
    if (Panel15)
        Panel15->setVisible(On);
    if (Image7)
        Image7->setVisible(!On);
}
