/*
 * Shows the product, type and version in a separate window while the main window is disabled.
 * About_1aClick disables the main window and brings up the box; the OK button and the close event
 * enable it again. A double click on the version label reaches VersionDblClick through the event
 * filter and flips the global DevelopingMode, which the main window then reflects. AboutBox starts
 * as null and has to be set before the menu item has an effect.
 */
#include "shell/forms/AboutBox.h"

#include "common/forms/Ansi.h"
#include "shell/forms/FormR.h"
#include "shell/forms/TitlePage.h"
#include "state/MainState.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TAboutBox* AboutBox = nullptr;

namespace {
const char* const VersionCaption = "Version Number :    V 1.05";

QPixmap ProgramIconPicture()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(24, 52, 96));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(2, 2, 60, 60, 10, 10);
    p.setBrush(QColor(240, 200, 80));
    // Four bars, each 11 pixels below the last and 8 narrower: tops at 12, 23, 34 and 45, widths
    // 44, 36, 28 and 20.
    for (int i = 0; i < 4; ++i)
        p.drawRect(10, 12 + i * 11, 44 - i * 8, 7);
    return pixmap;
}
} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName("AboutBox");
    setWindowTitle("About");
    auto* outer = new QVBoxLayout(this);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, ColorFromBgr(0x94C7C5));
    Panel1->setPalette(pal);
    auto* row = new QHBoxLayout(Panel1);
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setPixmap(ProgramIconPicture());
    row->addWidget(ProgramIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    ProductName = new QLabel("Product Name :      Corvantis", Panel1);
    ProductName->setObjectName("ProductName");
    Label6 = new QLabel("Type:                      SW-7602", Panel1);
    Label6->setObjectName("Label6");
    Version = new QLabel(VersionCaption, Panel1);
    Version->setObjectName("Version");
    // QLabel has no double-click signal, so the dialog watches the label's events itself.
    Version->installEventFilter(this);
    for (QLabel* l : {ProductName, Label6, Version})
        texts->addWidget(l);
    row->addLayout(texts);
    outer->addWidget(Panel1);
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    outer->addWidget(OKButton, 0, Qt::AlignHCenter);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    // The size must be settled before the move, because the centring uses rect().
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAboutBox::OKButtonClick()
{
    // close() leads to closeEvent, which enables the main window too; doing it twice has no
    // further effect.
    if (FormR)
        FormR->setEnabled(true);
    close();
}

// Covers closing by the window frame, where OKButtonClick does not run and the main window would
// stay disabled.
void TAboutBox::closeEvent(QCloseEvent* event)
{
    if (FormR)
        FormR->setEnabled(true);
    QDialog::closeEvent(event);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Version && event->type() == QEvent::MouseButtonDblClick) {
        VersionDblClick();
        // Returning true ends the handling, so the label does not see the double click.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The hidden switch of the developing mode: the service panel instead of the
// title picture, and the multiformat view item.
void TAboutBox::VersionDblClick()
{
    DevelopingMode = !DevelopingMode;
    // Built from the plain caption each time, so the suffix does not pile up over repeated
    // switching.
    Version->setText(DevelopingMode ? QString(VersionCaption) + " - Developing Mode" : QString(VersionCaption));
    // The mode and the caption have already changed here; without a main window only its display
    // is skipped.
    if (!FormR)
        return;
    FormR->TitlePage->ShowDevelopingMode(DevelopingMode);
    // Shown with the mode; hidden when it goes off (the selection stays).
    FormR->ViewQZ7206TSRemultiplexerController->setVisible(DevelopingMode);
}

void TFormR::About_1aClick()
{
    // Tested before disabling: without a box, nothing here would enable the main window again.
    if (!AboutBox)
        return;
    // The box is a window of its own, so it stays usable while the main
    // window is disabled.
    setEnabled(false);
    AboutBox->show();
    AboutBox->raise();
    AboutBox->activateWindow();
}
