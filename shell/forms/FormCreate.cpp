// Creation of the main window's run-time parts: start values of the state,
// placement, the start page and the pictures drawn by code.
#include "common/forms/Ansi.h"
#include "device/QZnet.h"
#include "shell/MainState.h"
#include "shell/WindowArt.h"
#include "shell/forms/ChartPlaceholdersForm.h"
#include "shell/forms/FormR.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

template <typename T>
T* Find(QObject* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Draws a page background row by row in the colour the given rule names.
void PaintRows(QLabel* image, int width, int height, uint32_t (*color)(int))
{
    if (!image || width <= 0 || height <= 0)
        return;
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    for (int y = 0; y <= height; ++y) {
        p.setPen(QPen(ColorFromBgr(color(y)), 1));
        p.drawLine(0, y, width, y);
    }
    p.end();
    image->setFixedSize(width, height);
    image->setPixmap(pixmap);
}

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

void TFormR::BuildTitlePage(QWidget* page)
{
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

void TFormR::FormCreate()
{
    // Developing mode off: the title picture instead of the service panel, the
    // QZ-720x panel instead of the QZ-7206 panel.
    DevelopingMode = false;
    if (Panel15)
        Panel15->hide();
    if (Image7)
        Image7->show();
    if (auto* w = Find<QWidget>(this, "Panel39"))
        w->hide();
    if (auto* w = Find<QWidget>(this, "Panel9"))
        w->show();

    MultiformatSelected = true;
    ViewQZ7206TSRemultiplexerController->setVisible(true);

    // Top-left of the screen, client area 992 x 676.
    move(0, 0);
    resize(992, 676 + MainMenu1->sizeHint().height());

    // The file dialogs were set up with the program folder when the window was
    // built (the pages connect to them while they are built).

    PageControl1->setCurrentIndex(8);
    QZnet.UserBreak = false;
    ViewOutputInserter1121->setEnabled(false);
    SelectedInputItem = 0;
    SelectedOutputItem = 0;

    // Start values of controls that the pages own, where the pages have them.
    if (auto* c = Find<QComboBox>(this, "ComboBox5"); c && c->count() > 0)
        c->setCurrentIndex(0);
    for (const char* name : {"Image2", "Image3", "Image4"})
        if (auto* w = Find<QWidget>(this, name))
            w->setFixedWidth(357);
    for (const char* name : {"Panel67", "Panel68", "Panel93"})
        if (auto* w = Find<QWidget>(this, name)) {
            w->move(0, 0);
            w->resize(w->width(), 621);
            w->setVisible(QLatin1String(name) == QLatin1String("Panel67"));
        }
    ApplyChartPlaceholders(this);
    if (auto* panel = Find<QWidget>(this, "Panel5"))
        PaintRows(Find<QLabel>(this, "Image8"), panel->width() - 4, panel->height() - 4, PatPmtBackgroundColor);
    if (auto* panel = Find<QWidget>(this, "Panel19"))
        PaintRows(Find<QLabel>(this, "Image9"), panel->width() - 4, panel->height() - 4, SdtNitBackgroundColor);
    for (const char* name : {"Button9", "ClearPSI_Button"})
        if (auto* b = Find<QAbstractButton>(this, name))
            b->setText("Clear PSI Editor and\nset Full Auto Mode");
}
