// The Source Analyzer page: its controls, its builder and the File menu's
// commands on the TS file and the source report files.
#include "analysis/forms/SourceAnalyzerPage.h"
#include "analysis/forms/ReportMemoryView.h"

#include "analysis/forms/AnalyzerPanel.h"
#include "analysis/forms/SourceTreeView.h"
#include "analysis/ReportStore.h"
#include "analysis/SourceReportFiles.h"
#include "analysis/TsAnalysis.h"
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/GridColumns.h"
#include "common/forms/GridEditing.h"
#include "common/forms/Timer.h"
#include "common/Text.h"
#include "state/forms/Frame.h"
#include "state/LinkGate.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr uint32_t LedOffColor = 0xB0C0C0;
// The widest the input list grows for its names: the report beside it keeps
// the rest of the page.
constexpr int InputListMostWidth = 460;


// What the sample analysis shows, on the page of the newest main window.
class TSourceAnalyzerView final : public TAnalysisView {
public:
    // A QPointer turns null when the page is deleted, and this view lives as long as the program.
    // For that reason the callbacks test Page before they use it.
    QPointer<TSourceAnalyzerPage> Page;

    void AddLine(const AnsiString& Line) override
    {
        if (Page && Page->Memo1)
            Page->Memo1->appendPlainText(FromAnsi(Line));
    }
    void ClearLines() override
    {
        if (Page && Page->Memo1)
            Page->Memo1->clear();
    }
    // QProgressBar ignores a value outside its range, so the position is clamped to keep the bar
    // moving: with the range 0 to 100, a position of 130 shows as 100.
    void SetGauge(int32_t Position) override
    {
        if (Page && Page->Gauge1)
            Page->Gauge1->setValue(std::clamp(Position, Page->Gauge1->minimum(), Page->Gauge1->maximum()));
    }
    // The maximum is kept at 1 or more because a QProgressBar with minimum and maximum both 0
    // turns into a busy indicator without a position.
    void SetGaugeMaximum(int32_t Maximum) override
    {
        if (Page && Page->Gauge1)
            Page->Gauge1->setMaximum(std::max(1, Maximum));
    }
    void SetGaugeColor(uint32_t Color) override
    {
        // The leading :: picks the free function; without it the name would find this one-argument
        // member instead.
        if (Page)
            ::SetGaugeColor(Page->Gauge1, Color);
    }
    void SetLed(TTableLed Led, uint32_t Color) override
    {
        if (Page)
            SetPanelColor(Page->TableLed(Led), Color);
    }
    void SetComment(const AnsiString& Text) override
    {
        if (Page && Page->Form()->CommentLabel1)
            Page->Form()->CommentLabel1->setText(FromAnsi(Text));
    }
    void Repaint() override
    {
        // repaint() paints at once, while update() would wait for the event loop, so progress can
        // show while the caller still occupies the GUI thread.
        if (Page)
            Page->Form()->repaint();
    }
    bool StopRequested() override
    {
        // The stop request is polled from the button's checked state. Without a page, a panel or a
        // button the answer is false and the run goes on.
        QAbstractButton* stop = Page && Page->AnalyzerPanel ? Page->AnalyzerPanel->StopAutoSpeedButton : nullptr;
        return stop && stop->isChecked();
    }
    void StopGaugeTimer() override
    {
        if (TTimer* t = Page ? Page->Form()->GaugeTimer : nullptr)
            t->SetEnabled(false);
    }
    void SourceReportChanged() override
    {
        if (Page)
            Page->RedrawSourceReportTree();
        // The viewer is called even without a page, then with a null frame; its own check of the
        // developing mode decides whether anything is shown.
        ShowReportMemory(Page ? Page->Form() : nullptr, QZnet.SourceReportStream, "Analised TS - Only one Report !");
    }
};

// One view serves all pages of the process. Build and LoadTsFile point it at their page, so output
// goes to the page that did so last.
TSourceAnalyzerView PageView;

QLabel* MakeLed(QWidget* parent, const char* name, const char* caption)
{
    QLabel* led = MakeLamp(parent, name, caption, LedOffColor);
    led->setFrameShadow(QFrame::Sunken);
    led->setMinimumWidth(34);
    return led;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const char* title)
{
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A source picture: the input's path from its source into the analyzer.
QLabel* MakeSourcePicture(QWidget* parent, const char* name, const char* source, unsigned rgb)
{
    QPixmap pm(357, 72);
    pm.fill(QColor(0xE8, 0xEC, 0xEC));
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    // The colour is packed as 0xRRGGBB: 0x3090C0 gives red 0x30, green 0x90 and blue 0xC0.
    const QColor fill((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    g.setPen(QPen(fill.darker(150), 2));
    g.setBrush(fill);
    g.drawRoundedRect(QRectF(6, 16, 200, 40), 6, 6);
    g.setBrush(QColor(0x60, 0x80, 0xA0));
    g.drawRoundedRect(QRectF(247, 16, 104, 40), 6, 6);
    // The connector fills the gap between the boxes, from 6 + 200 = 206 to 247, at their middle
    // height 16 + 40 / 2 = 36. The two strokes that start at x 237 form the arrow head.
    g.drawLine(QPointF(206, 36), QPointF(247, 36));
    g.drawLine(QPointF(237, 30), QPointF(247, 36));
    g.drawLine(QPointF(237, 42), QPointF(247, 36));
    g.setPen(Qt::white);
    g.drawText(QRectF(6, 16, 200, 40), Qt::AlignCenter | Qt::TextWordWrap, QString::fromLatin1(source));
    g.drawText(QRectF(247, 16, 104, 40), Qt::AlignCenter, QStringLiteral("TS Analyzer"));
    // Painting must end before the pixmap is handed to the label; otherwise the painter would stay
    // active on it until the function returns.
    g.end();
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setPixmap(pm);
    label->setFixedWidth(357);
    return label;
}

std::string LocalPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

// The file chosen in one of the main window's dialogs, or an empty text for
// Cancel. The dialog keeps names in the file system's encoding.
QString ChooseFile(TFileDialog* dialog)
{
    // A missing dialog counts as Cancel; the commands recognise both by the empty name.
    if (!dialog || !dialog->Execute())
        return {};
    return QFile::decodeName(dialog->FileName.c_str());
}

} // namespace

// The frame is the QObject parent and deletes the page with itself, so form_ stays valid for the
// page's lifetime.
TSourceAnalyzerPage::TSourceAnalyzerPage(TFrame* form) : QObject(form), form_(form)
{
    setObjectName("SourceAnalyzerPage");
}

QLabel* TSourceAnalyzerPage::TableLed(TTableLed Led) const
{
    // There is no default label, so a compiler can warn when TTableLed gains a value without a
    // lamp here. Before Build the lamps themselves are still null.
    switch (Led) {
    case TTableLed::Pat: return PATLED;
    case TTableLed::Pmt: return PMTLED;
    case TTableLed::Sdt: return SDTLED;
    case TTableLed::Nit: return NITLED;
    case TTableLed::Eit: return EITLED;
    case TTableLed::Cat: return CATLED;
    case TTableLed::Tdt: return TDTLED;
    case TTableLed::Tot: return TOTLED;
    case TTableLed::Bat: return BATLED;
    }
    return nullptr;
}

void TSourceAnalyzerPage::Build(QWidget* page)
{
    // Memo1 doubles as the mark that the page is built: it is null until the first run creates it,
    // and a second call would otherwise add all controls and connections again.
    if (Memo1)
        return;
    // A widget takes only one layout. If the sheet already has one, pageLayout stays null and both
    // halves are added to the existing layout further down.
    auto* pageLayout = page->layout() ? static_cast<QBoxLayout*>(nullptr) : new QHBoxLayout(page);
    auto* left = new QWidget(page);
    left->setObjectName("SourceAnalyzerReport");
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);

    // Project and source report identifier.
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel("Project:", left));
    Edit1 = new QLineEdit(left);
    Edit1->setObjectName("Edit1");
    head->addWidget(Edit1, 1);
    head->addWidget(new QLabel("Source Report Identifier:", left));
    Edit3 = new QLineEdit(left);
    Edit3->setObjectName("Edit3");
    // SourceReportIdent reads this Tag and not the text of the field, so typing in the field does
    // not change the identifier of new reports.
    Edit3->setProperty("Tag", 0);
    Edit3->setMaximumWidth(110);
    head->addWidget(Edit3);
    column->addLayout(head);
    // textChanged also fires for setText, so loading a source report updates ProjectName through
    // this connection as well, not just typing.
    connect(Edit1, &QLineEdit::textChanged, this, [](const QString& text) { ProjectName = ToAnsi(text); });

    // The table LEDs and the progress gauge.
    auto* leds = new QHBoxLayout;
    PATLED = MakeLed(left, "PATLED", "PAT");
    PMTLED = MakeLed(left, "PMTLED", "PMT");
    SDTLED = MakeLed(left, "SDTLED", "SDT");
    NITLED = MakeLed(left, "NITLED", "NIT");
    CATLED = MakeLed(left, "CATLED", "CAT");
    TDTLED = MakeLed(left, "TDTLED", "TDT");
    TOTLED = MakeLed(left, "TOTLED", "TOT");
    BATLED = MakeLed(left, "BATLED", "BAT");
    EITLED = MakeLed(left, "EITLED", "EIT");
    for (QLabel* led : {PATLED, PMTLED, SDTLED, NITLED, CATLED, TDTLED, TOTLED, BATLED, EITLED})
        leds->addWidget(led);
    Gauge1 = new QProgressBar(left);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    leds->addWidget(Gauge1, 1);
    column->addLayout(leds);

    // The text report.
    Memo1 = new QPlainTextEdit(left);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab stops are set to the width of eight blanks in the memo's font.
    Memo1->setTabStopDistance(8 * Memo1->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    column->addWidget(Memo1, 1);

    // Panels of the analyzer runs and the input address list; their owners
    // fill them.
    auto* right = new QWidget(page);
    right->setObjectName("SourceAnalyzerInputs");
    auto* inputs = new QVBoxLayout(right);
    inputs->setContentsMargins(0, 0, 0, 0);
    Panel22 = MakeGroup(right, "Panel22", "ASI Inputs");
    auto* asiGrid = new QGridLayout(Panel22);
    // Captions count from 1 and object names from 2, four boxes to a row: i = 5 gives ASI-6, named
    // CheckBox7, in row 1, column 1, and is kept in AsiInputBoxes[5].
    for (int i = 0; i < 8; ++i) {
        auto* box = new QCheckBox(QStringLiteral("ASI-%1").arg(i + 1), Panel22);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 2));
        asiGrid->addWidget(box, i / 4, i % 4);
        AsiInputBoxes[static_cast<size_t>(i)] = box;
    }
    Panel23 = MakeGroup(right, "Panel23", "Automatic Analyzer");
    Panel24 = MakeGroup(right, "Panel24", "Manual Analyzer");
    Label7 = new QLabel("Input IP Address List", right);
    Label7->setObjectName("Label7");
    // The input list: the layout's row 0 is the grid's heading (its texts are
    // padded with blanks as drawn from the left), column 0 the row captions.
    const TGridLayout inputLayout = InputGridLayout();
    const int inputColumns = static_cast<int>(inputLayout.ColumnWidths.size());
    // One row more than the list holds, so that input n stands in table row n without an offset.
    // Row 0 is hidden below because its texts go into the horizontal header.
    InputGrid = new QTableWidget(InputListSize + 1, inputColumns, right);
    InputGrid->setObjectName("InputGrid");
    InputGrid->verticalHeader()->setVisible(false);
    QStringList headings;
    for (int c = 0; c < inputColumns; ++c)
        headings << FromAnsi(inputLayout.Cells.Cell(c, 0));
    InputGrid->setHorizontalHeaderLabels(headings);
    InputGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < inputColumns; ++c)
        InputGrid->setColumnWidth(c, inputLayout.ColumnWidths[static_cast<size_t>(c)]);
    InputGrid->setRowHidden(0, true); // rows 1..256 are the inputs of the list
    // The list shows its six columns side by side whatever names the inputs
    // carry: a longer name widens the list, the report beside it gives way.
    KeepAllColumnsShown(InputGrid, InputListMostWidth);
    Image2 = MakeSourcePicture(right, "Image2", "Multicast / Unicast Network", 0x3090C0);
    Image3 = MakeSourcePicture(right, "Image3", "QZ-760x IP Remultiplexer", 0x40A060);
    Image4 = MakeSourcePicture(right, "Image4", "QZ-720x ASI Remultiplexer", 0xC08030);
    Image3->hide();
    Image4->hide();
    Label38 = new QLabel(right);
    Label38->setObjectName("Label38");
    for (QWidget* w : std::initializer_list<QWidget*>{Panel22, Panel23, Panel24, Label7})
        inputs->addWidget(w);
    inputs->addWidget(InputGrid, 1);
    for (QLabel* picture : {Image2, Image3, Image4})
        inputs->addWidget(picture);
    inputs->addWidget(Label38);

    if (pageLayout) {
        pageLayout->addWidget(left, 3);
        pageLayout->addWidget(right, 2);
    } else {
        page->layout()->addWidget(left);
        page->layout()->addWidget(right);
    }

    // The newest page takes over the shared view. AnalyzerPanel is still null at this point, which
    // StopRequested allows for.
    PageView.Page = this;

    // The analyzer's run controls and the input list's handlers.
    AnalyzerPanel = new TAnalyzerPanel(form_, this);
    AnalyzerPanel->Build();

    // File menu items.
    const struct {
        QAction* action;
        void (TSourceAnalyzerPage::*handler)();
    } items[] = {
        {form_->Load_TSFile, &TSourceAnalyzerPage::Load_TSFileClick},
        {form_->Save_SourceReport, &TSourceAnalyzerPage::Save_SourceReportClick},
        {form_->File_NewSource, &TSourceAnalyzerPage::File_NewSourceClick},
        {form_->Load_SourceReport, &TSourceAnalyzerPage::Load_SourceReportClick},
        {form_->File_AddReportFile, &TSourceAnalyzerPage::File_AddReportFile_toReport},
    };
    // An action that is null here is skipped for good, as a second Build returns early; the
    // frame's menu actions must therefore exist before the page is built.
    for (const auto& item : items) {
        if (item.action) {
            // The lambda keeps its own copy of the member pointer, because the items array is gone
            // once Build returns. With the page as context object, the connection ends when the
            // page is deleted.
            auto handler = item.handler;
            connect(item.action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        }
    }
}

void TSourceAnalyzerPage::RedrawSourceReportTree()
{
    // The page draws no tree itself: whatever is connected to the frame's signal does the
    // redrawing.
    emit form_->SourceReportChanged();
}

void TSourceAnalyzerPage::CommitInputListEdit() { CommitCellEditor(InputGrid); }

int32_t TSourceAnalyzerPage::SourceReportIdent() const { return Edit3 ? Edit3->property("Tag").toInt() : 0; }

void TSourceAnalyzerPage::SetSourceReportIdent(int32_t Ident)
{
    // Before Build there is no field to hold the Tag, so the value is dropped and
    // SourceReportIdent goes on returning 0.
    if (Edit3)
        Edit3->setProperty("Tag", Ident);
}

bool TSourceAnalyzerPage::SourceReportFree()
{
    // Whoever holds the device link (a sample under way or waiting for the
    // dispatcher, a device exchange, a dialogue) owns the request state and
    // the sample: the source report stays as it is.
    if (LinkGate.Free())
        return true;
    // A refusal explains itself on the status line, so callers just return on false.
    form_->CommentLabel1->setText(FromAnsi(LinkGate.RefusalText()));
    return false;
}

void TSourceAnalyzerPage::Load_TSFileClick()
{
    // The link is checked before the dialog opens, so that nobody picks a file in vain. LoadTsFile
    // checks again, as the link may be taken while the dialog is open and as it can be called
    // directly.
    if (SourceReportFree())
        LoadTsFile(ChooseFile(form_->OpenDialog4));
}
// Saving does not ask for the link: only the commands that replace or extend the source report
// have to wait for it.
void TSourceAnalyzerPage::Save_SourceReportClick() { SaveSourceReport(ChooseFile(form_->SaveDialog3)); }
void TSourceAnalyzerPage::Load_SourceReportClick()
{
    if (SourceReportFree())
        LoadSourceReport(ChooseFile(form_->OpenDialog3));
}
void TSourceAnalyzerPage::File_AddReportFile_toReport()
{
    if (SourceReportFree())
        AddReportFile(ChooseFile(form_->OpenDialog3));
}

void TSourceAnalyzerPage::LoadTsFile(const QString& FileName)
{
    if (FileName.isEmpty()) {
        form_->CommentLabel1->setText("Load TS File from ...     - Cancel.");
        return;
    }
    if (!SourceReportFree())
        return;
    // Another page may have been built since this one; setting the view again brings the output to
    // the page whose command runs.
    PageView.Page = this;
    // Progress and results reach the controls through the callbacks of PageView, so nothing is
    // redrawn here.
    LoadTsFileSample(LocalPath(FileName), ToAnsi(FileName), PageView);
}

void TSourceAnalyzerPage::SaveSourceReport(const QString& FileName)
{
    if (FileName.isEmpty()) {
        form_->CommentLabel1->setText("TS Analyzer Source Report Save as ...     - Cancel.");
        return;
    }
    const TReportFileResult r = SaveSourceReportFile(QZnet.SourceReportStream, LocalPath(FileName), ToAnsi(FileName));
    // The comment of the result is shown for success and failure alike.
    form_->CommentLabel1->setText(FromAnsi(r.Comment));
}

void TSourceAnalyzerPage::File_NewSourceClick()
{
    if (!SourceReportFree())
        return;
    Memo1->clear();
    Memo1->appendPlainText(" ");
    // The new report takes its identifier from the Tag of Edit3. Listeners are told only after the
    // stream is initialised, so they find the new state.
    InitSourceReport(QZnet.SourceReportStream, SourceReportIdent());
    emit form_->SourceReportCleared();
}

void TSourceAnalyzerPage::LoadSourceReport(const QString& FileName)
{
    // Only a real file name needs the link. A cancel passes this test, reports itself below and
    // still redraws the tree.
    if (!FileName.isEmpty() && !SourceReportFree())
        return;
    if (FileName.isEmpty()) {
        form_->CommentLabel1->setText("Load Transport Stream Source Report from ...     - Cancel.");
    } else {
        // Tabs 0 and 1 stay in front; from a later one the window switches to tab 0.
        if (form_->PageControl1 && form_->PageControl1->currentIndex() > 1)
            form_->PageControl1->setCurrentIndex(0);
        Memo1->clear();
        const TReportFileResult r =
            LoadSourceReportFile(QZnet.SourceReportStream, LocalPath(FileName), ToAnsi(FileName));
        for (const AnsiString& line : r.MemoLines)
            Memo1->appendPlainText(FromAnsi(line));
        form_->CommentLabel1->setText(FromAnsi(r.Comment));
        // After a failed load the memo and the status line have changed, but the project name and
        // identifier fields keep their former texts.
        if (r.Ok) {
            Edit1->setText(FromAnsi(r.ProjectName));
            // Five blanks pad the number from the left edge of the field. Only the text changes
            // here, not the Tag.
            Edit3->setText(FromAnsi("     " + std::to_string(r.Ident)));
        }
    }
    // This also runs after a failed load, so the tree follows whatever the stream holds by then.
    RedrawSourceReportTree();
}

void TSourceAnalyzerPage::AddReportFile(const QString& FileName)
{
    if (FileName.isEmpty()) {
        form_->CommentLabel1->setText("Add TS Report File to the actual TS Report     - Cancel.");
        return;
    }
    if (!SourceReportFree())
        return;
    const TReportFileResult r =
        AddReportFileToSource(QZnet.SourceReportStream, QZnet.TsReportStream, LocalPath(FileName), ToAnsi(FileName));
    Memo1->clear();
    for (const AnsiString& line : r.MemoLines)
        Memo1->appendPlainText(FromAnsi(line));
    form_->CommentLabel1->setText(FromAnsi(r.Comment));
    // Unlike LoadSourceReport, a failed or cancelled addition leaves the tree as it is.
    if (r.Ok)
        RedrawSourceReportTree();
}
