#include "shell/forms/AboutBox.h"

#include "common/forms/Ansi.h"
#include "shell/forms/FormR.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox* AboutBox = nullptr;

namespace {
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
    auto* type = new QLabel("Type:                      SW-7602", Panel1);
    type->setObjectName("ProductType");
    Version = new QLabel("Version Number :    V 1.05", Panel1);
    Version->setObjectName("Version");
    Copyright = new QLabel("Tovernalis Ltd.", Panel1);
    Copyright->setObjectName("Copyright");
    for (QLabel* l : {ProductName, type, Version, Copyright})
        texts->addWidget(l);
    row->addLayout(texts);
    outer->addWidget(Panel1);
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    outer->addWidget(OKButton, 0, Qt::AlignHCenter);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormR::About_1aClick()
{
    if (AboutBox) {
        AboutBox->show();
        AboutBox->raise();
    }
}
