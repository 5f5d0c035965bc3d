// The title page.
#include "shell/forms/TitlePage.h"

#include "analysis/forms/ReportMemoryView.h"
#include "common/forms/Ansi.h"
#include "common/forms/GridColumns.h"
#include "common/StreamHelpers.h"
#include "device/link/Frames.h"
#include "shell/forms/FormR.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Paints the picture in code, so no image file is needed. The heights and font sizes are fixed in
// pixels, while the packet rows start from the middle of the given size.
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
        // For a height of 620 the rows start at 350 and lie 22 apart, the last one at 460.
        int y = size.height() / 2 + 40 + row * 22;
        // The remainder shifts the rows against each other: they start at x = 0, 37, 14, 51, 28
        // and 5. Packets 46 wide in steps of 60 leave gaps of 14.
        for (int x = (row * 37) % 60; x < size.width(); x += 60) {
            // Each fifth packet of a row is gold. Adding the row number moves the place: in row 0
            // it is at x = 0 and 300, in row 1 first at x = 277.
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

// The form is also the Qt parent, so it deletes this object.
TTitlePage::TTitlePage(TFormR* form) : QObject(form), form_(form)
{
    setObjectName("TitlePage");
}

void TTitlePage::Build(QWidget* page)
{
    // Image7 doubles as the mark that the page is built; a second call would add the controls
    // twice.
    if (Image7)
        return;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    Image7 = new QLabel(page);
    Image7->setObjectName("Image7");
    Image7->setAlignment(Qt::AlignCenter);
    Image7->setPixmap(TitlePicture(QSize(984, 620)));
    // A label with a pixmap otherwise asks for the pixmap's size as its minimum, and the window
    // could not be made smaller than 984 x 620.
    Image7->setMinimumSize(1, 1);
    Image7->setAutoFillBackground(true);
    QPalette pal = Image7->palette();
    // The same colour as the top of the gradient, seen around the picture when the page is larger
    // than it.
    pal.setColor(QPalette::Window, QColor(24, 52, 96));
    Image7->setPalette(pal);
    layout->addWidget(Image7);
    // The service panel is built the first time the developing mode shows it.
    sheet_ = page;
}

// Called once, from ShowDevelopingMode. Build must have run before, because the panel goes into
// the layout that Build gave the page.
void TTitlePage::BuildServicePanel(QWidget* page)
{
    Panel15 = new QFrame(page);
    // Hidden before it joins the layout; ShowDevelopingMode decides when it is seen.
    Panel15->hide();
    page->layout()->addWidget(Panel15);
    Panel15->setObjectName("Panel15");
    Panel15->setFrameShape(QFrame::StyledPanel);
    SetPanelColor(Panel15, 0x8E8C5B);
    auto* column = new QVBoxLayout(Panel15);

    auto* top = new QHBoxLayout;
    Label18 = new QLabel("Source:", Panel15);
    Label18->setObjectName("Label18");
    QFont bold = Label18->font();
    bold.setBold(true);
    Label18->setFont(bold);
    Label155 = new QLabel("Size of MemoryStream:", Panel15);
    Label155->setObjectName("Label155");
    top->addWidget(Label18);
    top->addSpacing(40);
    top->addWidget(Label155, 1);
    column->addLayout(top);

    TSreportStringGrid = new QTableView(Panel15);
    TSreportStringGrid->setObjectName("TSreportStringGrid");
    ReportMemory = new TReportMemoryModel(this);
    TSreportStringGrid->setModel(ReportMemory);
    TSreportStringGrid->horizontalHeader()->setDefaultSectionSize(55);
    TSreportStringGrid->verticalHeader()->setDefaultSectionSize(16);
    TSreportStringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Colour numbers here have blue in the highest byte, but a style sheet wants red first:
    // 0x4FA7FF becomes #ffa74f.
    TSreportStringGrid->horizontalHeader()->setStyleSheet(
        QString("QHeaderView::section { background-color: %1; }").arg(ColorFromBgr(0x4FA7FF).name()));
    TSreportStringGrid->verticalHeader()->setStyleSheet(
        QString("QHeaderView::section { background-color: %1; }").arg(ColorFromBgr(0x4FA7FF).name()));
    SetPanelColor(TSreportStringGrid, 0xAAECEC);
    TSreportStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    KeepGridColumnsFitted(TSreportStringGrid);
    column->addWidget(TSreportStringGrid, 1);

    auto* bottom = new QHBoxLayout;
    ProbaButtonDrawNewTS = new QPushButton("View  Constructed TS Data Base", Panel15);
    ProbaButtonDrawNewTS->setObjectName("ProbaButtonDrawNewTS");
    Proba13 = new QPushButton("View Table Report Data Base", Panel15);
    Proba13->setObjectName("Proba13");
    // No action is bound to it.
    Proba12 = new QPushButton("Write default Input IP Address List", Panel15);
    Proba12->setObjectName("Proba12");
    CheckBox11 = new QCheckBox("View Comments", Panel15);
    CheckBox11->setObjectName("CheckBox11");
    Label171 = new QLabel("Programmer Identifier: (0 ... 255)", Panel15);
    Label171->setObjectName("Label171");
    Edit13 = new QLineEdit("  0", Panel15);
    Edit13->setObjectName("Edit13");
    // "Tag" holds the last confirmed number, while the text may be a half-typed one. Both start at
    // 0, together with the program-wide ProgrammerIdentifier.
    Edit13->setProperty("Tag", 0);
    ProgrammerIdentifier = 0;
    Edit13->setMaximumWidth(60);
    SetPanelColor(Edit13, 0xFFFFFF);
    // The filter lets eventFilter see each key before the field does.
    Edit13->installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{ProbaButtonDrawNewTS, Proba13, Proba12, CheckBox11})
        bottom->addWidget(w);
    bottom->addStretch(1);
    bottom->addWidget(Label171);
    bottom->addWidget(Edit13);
    column->addLayout(bottom);

    connect(ProbaButtonDrawNewTS, &QPushButton::clicked, this, [this] { View_Constructed_TS_DataBaseButton(); });
    connect(Proba13, &QPushButton::clicked, this, [this] { View_TableReport_DataBaseButton(); });
}

// Does nothing until the service panel has been built. The comment box is read at the moment of
// filling, and both labels take their texts from the model, so they must be set after Show.
void TTitlePage::ShowReportMemory(const TMemoryStream& Stream, const AnsiString& Caption)
{
    if (!ReportMemory)
        return;
    ReportMemory->Show(Stream, Caption, CheckBox11 && CheckBox11->isChecked());
    Label18->setText(FromAnsi(ReportMemory->Grid().Caption()));
    Label155->setText(FromAnsi(ReportMemory->Grid().SizeText()));
}

void TTitlePage::View_Constructed_TS_DataBaseButton()
{
    const int32_t n = SelectedOutput;
    // The output number itself is the index into the streams, so a number outside 1 to 4 must not
    // get through. The call below goes to the program-wide function with the form, not to this
    // class's method.
    if (n < 1 || n > 4)
        return;
    ::ShowReportMemory(form_, QZnet.OutputTsStream[static_cast<size_t>(n)], "Constructed TS-" + std::to_string(n) + " Data Base");
}

void TTitlePage::View_TableReport_DataBaseButton()
{
    const int32_t n = SelectedOutput;
    if (n < 1 || n > 4)
        return;
    ::ShowReportMemory(form_, QZnet.TableReportStream[static_cast<size_t>(n)],
                       "Table Report - " + std::to_string(n) + "  Data Base");
}

void TTitlePage::Edit13KeyPress(int Key)
{
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter) {
        // Blue is the highest byte, so 0x00FFFF is yellow.
        SetPanelColor(Edit13, 0x00FFFF);
        return;
    }
    SetPanelColor(Edit13, 0xFFFFFF);
    // Keeps the low eight bits: 300 becomes 44. The text is then rewritten with the number really
    // taken, so the user sees the wrap.
    const int32_t value = FirstNumberInText(ToAnsi(Edit13->text())) & 0xFF;
    Edit13->setProperty("Tag", value);
    ProgrammerIdentifier = value;
    Edit13->setText(QString("  %1").arg(value));
}

bool TTitlePage::eventFilter(QObject* watched, QEvent* event)
{
    // Keys that type a character (as a key press is), the Enter key included.
    if (watched == Edit13 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keys without a text, such as the arrows or Shift, do not mark the entry as unconfirmed.
        if (enter || !key->text().isEmpty()) {
            Edit13KeyPress(key->key());
            // Enter stops here, as it has been dealt with; other keys go on to the field, which
            // types them.
            if (enter)
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Panel and picture are shown in turn, never together. Before Build has run there is no sheet and
// no picture, so the call changes nothing.
void TTitlePage::ShowDevelopingMode(bool On)
{
    // Switching the mode off does not build the panel just to hide it.
    if (On && !Panel15 && sheet_)
        BuildServicePanel(sheet_);
    if (Panel15)
        Panel15->setVisible(On);
    if (Image7)
        Image7->setVisible(!On);
}
