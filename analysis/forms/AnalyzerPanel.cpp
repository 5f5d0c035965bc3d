// The analyzer controls of the Source Analyzer page and their handlers.
#include "analysis/forms/AnalyzerPanel.h"
#include "analysis/forms/ReportMemoryView.h"

#include "analysis/forms/SourceAnalyzerPage.h"
#include "common/forms/Ansi.h"
#include "common/forms/Controls.h"
#include "common/forms/GridEditing.h"
#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "state/forms/Frame.h"
#include "state/LinkGate.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Colours here are written blue, green, red from the high byte down, the order MakeLamp and
// ColorFromBgr take: 0x20F0F0 is blue 0x20 with green and red 0xF0, a strong yellow, not cyan.
constexpr uint32_t TableLedStartColor = 0xB0C0C0;
constexpr uint32_t SelectedCellColor = 0x20F0F0;
constexpr uint32_t UnicastCellColor = 0xB0F0F0;
constexpr uint32_t AsiGridColor = 0xB0D0D0;
constexpr int GridColumns = 6; // 0 number, 1 address, 2 port, 3 state, 4 U/M, 5 name

// Set by Build, not by the constructor, so AnalyzerPanel() gives null until the controls exist.
// The QPointer clears itself when the panel is destroyed with its page.
QPointer<TAnalyzerPanel> CurrentPanel;

// InputGrid's texts that are not the list's (headings, row captions).
const TGridLayout& InputGridTexts()
{
    // Built on the first call and kept, so redrawing the grid does not lay the texts out again for
    // each cell.
    static const TGridLayout layout = InputGridLayout();
    return layout;
}

// Text number index of the loaded language. An index outside the table or an empty entry falls
// back to def, so a caption is not left blank by an incomplete language table.
AnsiString Language(int index, const char* def)
{
    if (index >= 0 && index < LanguageTextCount && !LanguageTexts[static_cast<size_t>(index)].empty())
        return LanguageTexts[static_cast<size_t>(index)];
    return def;
}

QToolButton* SpeedButton(QWidget* parent, const char* name, const char* caption)
{
    QToolButton* b = MakeSpeedButton(parent, name, caption, true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QLabel* Lamp(QWidget* parent, const char* name, uint32_t bgr, const char* caption = "")
{
    QLabel* l = MakeLamp(parent, name, caption, bgr);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(24);
    return l;
}

// Finds a box layout to append controls to, whatever layout the host already has. An existing box
// is shared, so its present contents stay above the new ones; a host without a layout gets a
// vertical box, which Qt then owns through the host.
QBoxLayout* BoxOf(QWidget* host)
{
    if (auto* l = qobject_cast<QBoxLayout*>(host->layout()))
        return l;
    if (host->layout()) {
        // Another kind of layout: nest ours in a widget of its own.
        auto* inner = new QWidget(host);
        host->layout()->addWidget(inner);
        return new QVBoxLayout(inner);
    }
    return new QVBoxLayout(host);
}

} // namespace

TAnalyzerPanel* AnalyzerPanel()
{
    return CurrentPanel.data();
}

// ---- building --------------------------------------------------------------------------

TAnalyzerPanel::TAnalyzerPanel(TFrame* form, TSourceAnalyzerPage* page) : QObject(page), form_(form), page_(page)
{
    setObjectName("AnalyzerPanel");
}

// Maps input 1 .. 8 to array index 0 .. 7. Other numbers give null, and an entry in range may be
// null too, so callers check the result.
QCheckBox* TAnalyzerPanel::AsiInputBox(int input) const
{
    return input >= 1 && input <= 8 ? page_->AsiInputBoxes[static_cast<size_t>(input - 1)] : nullptr;
}

void TAnalyzerPanel::Build()
{
    // Panel4 doubles as the mark that the controls exist. A second pass would add every control
    // again and connect each handler twice.
    if (Panel4)
        return;
    TAnalyzerPanel* p = this;
    TSourceAnalyzerPage* Page = page_;
    CurrentPanel = p;

    // Automatic analyzer: the modes, Start / Stop and the run lamp.
    QWidget* autoHost = Page->Panel23;
    QBoxLayout* autoBox = BoxOf(autoHost);
    p->Panel4 = new QWidget(autoHost);
    p->Panel4->setObjectName("Panel4");
    auto* modes = new QHBoxLayout(p->Panel4);
    modes->setContentsMargins(0, 0, 0, 0);
    p->SpeedButton14 = SpeedButton(p->Panel4, "SpeedButton14", "Manual");
    p->SpeedButton11 = SpeedButton(p->Panel4, "SpeedButton11", "Auto - Fast");
    p->SpeedButton12 = SpeedButton(p->Panel4, "SpeedButton12", "Auto - Normal");
    p->SpeedButton13 = SpeedButton(p->Panel4, "SpeedButton13", "Auto - Deep");
    // A QButtonGroup is exclusive by default, so one mode is checked at a time. The handlers rely
    // on this: when neither Manual, Deep nor Normal is checked they take the mode as Fast.
    auto* modeGroup = new QButtonGroup(p);
    for (QToolButton* b : {p->SpeedButton14, p->SpeedButton11, p->SpeedButton12, p->SpeedButton13}) {
        modeGroup->addButton(b);
        modes->addWidget(b);
        // The clicked signal comes from the operator, not from setChecked. Code can therefore move
        // the buttons, as below for Normal, without running the handler.
        QObject::connect(b, &QToolButton::clicked, p, [p] { p->AnalyzerMode_SpeedButton(); });
    }
    p->SpeedButton12->setChecked(true); // Normal when the page is created
    autoBox->addWidget(p->Panel4);

    auto* run = new QHBoxLayout;
    p->StartAutoSpeedButton = SpeedButton(autoHost, "StartAutoSpeedButton", "Start Analyzes");
    p->StopAutoSpeedButton = SpeedButton(autoHost, "StopAutoSpeedButton", "Stop");
    // Start and Stop form a second exclusive pair that works as a latch: pressing one releases the
    // other. StopRequested reads the checked state of Stop, so the pair is part of the run's state
    // and not just its display.
    auto* runGroup = new QButtonGroup(p);
    runGroup->addButton(p->StartAutoSpeedButton);
    runGroup->addButton(p->StopAutoSpeedButton);
    p->StopAutoSpeedButton->setChecked(true);
    p->AutoManPanel = Lamp(autoHost, "AutoManPanel", AutoManOffColor, "Switched Off");
    p->AutoManPanel->setMinimumWidth(90);
    run->addWidget(p->StartAutoSpeedButton);
    run->addWidget(p->StopAutoSpeedButton);
    run->addWidget(p->AutoManPanel, 1);
    autoBox->addLayout(run);
    QObject::connect(p->StartAutoSpeedButton, &QToolButton::clicked, p, [p] { p->StartAutoSpeedButtonClick(); });
    QObject::connect(p->StopAutoSpeedButton, &QToolButton::clicked, p, [p] { p->StopAutoSpeedButtonClick(); });

    // Manual analyzer: Get Sample, the sample size and the ASI input.
    QWidget* manualHost = Page->Panel24;
    QBoxLayout* manualBox = BoxOf(manualHost);
    auto* get = new QHBoxLayout;
    p->GetSampleButton = new QPushButton("Get Sample", manualHost);
    p->GetSampleButton->setObjectName("GetSampleButton");
    p->GetSampleLED = Lamp(manualHost, "GetSampleLED", GetSampleLedOffColor);
    get->addWidget(p->GetSampleButton);
    get->addWidget(p->GetSampleLED);
    p->SampleSizeUD = new QSpinBox(manualHost);
    p->SampleSizeUD->setObjectName("SampleSizeUD");
    // The value is set before valueChanged is connected, so the caption needs the explicit
    // SampleSizeUDClick call below to get its first text.
    p->SampleSizeUD->setRange(1, 50);
    p->SampleSizeUD->setValue(10);
    p->SampleSizeLabel = new QLabel(manualHost);
    p->SampleSizeLabel->setObjectName("SampleSizeLabel");
    get->addWidget(p->SampleSizeUD);
    get->addWidget(p->SampleSizeLabel, 1);
    manualBox->addLayout(get);
    p->ComboBox1 = new QComboBox(manualHost);
    p->ComboBox1->setObjectName("ComboBox1");
    for (int i = 1; i <= 8; ++i)
        p->ComboBox1->addItem(QStringLiteral("  ASI Input %1").arg(i));
    manualBox->addWidget(p->ComboBox1);
    p->Edit2 = new QLineEdit(manualHost);
    p->Edit2->setObjectName("Edit2");
    p->Edit2->setReadOnly(true);
    manualBox->addWidget(p->Edit2);
    QObject::connect(p->GetSampleButton, &QPushButton::clicked, p, [p] { p->GetSampleButtonClick(); });
    QObject::connect(p->SampleSizeUD, &QSpinBox::valueChanged, p, [p] { p->SampleSizeUDClick(); });
    p->SampleSizeUDClick();
    // Normal mode: Get Sample waits for the Manual mode.
    p->GetSampleButton->setEnabled(false);

    // The ASI input boxes.
    for (size_t i = 0; i < Page->AsiInputBoxes.size(); ++i)
        if (QCheckBox* box = Page->AsiInputBoxes[i]) {
            box->setText(QStringLiteral("ASI Input %1").arg(i + 1));
            QObject::connect(box, &QCheckBox::toggled, p, [p] { p->ASI_Input_Click(); });
        }

    // The source report identifier.
    if (Page->Edit3) {
        // textEdited reports typing but not setText. When Edit3KeyPress(true) writes the cleaned
        // number back, the field is therefore not marked as edited again.
        QObject::connect(Page->Edit3, &QLineEdit::returnPressed, p, [p] { p->Edit3KeyPress(true); });
        QObject::connect(Page->Edit3, &QLineEdit::textEdited, p, [p] { p->Edit3KeyPress(false); });
    }

    // The input address list.
    if (QTableWidget* grid = Page->InputGrid) {
        grid->setColumnCount(GridColumns);
        // Row 0 exists but stays hidden, so a grid row number is directly the index into InGrid, 1
        // .. InputListSize, without an offset.
        grid->setRowCount(InputListSize + 1);
        grid->setRowHidden(0, true);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
        OnSelectCell(grid, [p](int c, int r) { p->InputGridSelectCell(r, c); });
        // itemChanged also fires when the program writes a cell. Without the Refreshing test, the
        // redraw at the end of InputGridKeyPress would be taken for an edit and start the handler
        // again, without end.
        QObject::connect(grid, &QTableWidget::itemChanged, p, [p](QTableWidgetItem* item) {
            if (p->Refreshing() || !item)
                return;
            // The changed item says which cell was edited; the selection may stand elsewhere when
            // the editor commits. InputGridKeyPress reads both values, so they are set before the
            // call.
            SelectedIp = std::clamp(item->row(), 1, InputListSize);
            p->SelectedInputColumn = item->column();
            p->InputGridKeyPress(true);
        });
        p->RefreshInputGrid();
        // A newly loaded input address list is shown at once.
        QObject::connect(form_, &TFrame::InputListChanged, p, [p] { p->RefreshInputGrid(); });
    }

    // The gauge timer is the frame's.
    p->GaugeTimer = form_->GaugeTimer;
    // The frame must have created its timer before Build runs, since the pointer is used here
    // without a check.
    p->GaugeTimer->OnTimer = [p] { p->GaugeTimerTimer(); };
}

// ---- handlers ----------------------------------------------------------------------------

bool TAnalyzerPanel::AnalyzerBusy() const
{
    // The run holds the device link from its start over each capture (and the
    // query of an ASI run) until a result starts nothing more.
    return LinkGate.HeldBy(TLinkHolder::Analyzer);
}

bool TAnalyzerPanel::StartRun(bool manual)
{
    // One exchange at a time on the device link: a capture shares its request
    // state, answer and local port. The run takes the link for its whole run.
    if (!LinkGate.TryAcquire(TLinkHolder::Analyzer)) {
        // The link is asked for before anything on the page changes, so a refused start leaves the
        // report, the lamps and the buttons of the present run as they were.
        SetComment(LinkGate.RefusalText());
        return false;
    }
    // A cell still open in the editor is committed first, so the run works with the address or
    // port the operator sees.
    page_->CommitInputListEdit();
    for (int i = 0; i < TableLedCount; ++i)
        SetPanelColor(page_->TableLed(static_cast<TTableLed>(i)), TableLedStartColor);
    // A manual run checks Stop, so StopRequested answers true throughout it. setChecked does not
    // emit clicked, so the stop handler does not run.
    if (manual) {
        SetPanelColor(GetSampleLED, GetSampleLedOnColor);
        StopAutoSpeedButton->setChecked(true);
    }
    SetPanelColor(AutoManPanel, AutoManOnColor);
    SetCaption(AutoManPanel, manual ? "Manual" : "Switched On");
    // The mode is locked while the run is on; StopAutoSpeedButtonClick, ShowAutoRunEnded and
    // ShowManualRunEnded unlock it.
    Panel4->setEnabled(false);
    GetSampleButton->setEnabled(false);
    // Drops a promise left by an earlier stop. Otherwise NextInput could enable Start in the
    // middle of this new run.
    enableStartAfterCapture_ = false;
    runOn_ = true;
    SetGauge(0);
    ClearLines();
    AddLine(" ");
    AddLine("                    Report of the Input Transport Streams");
    AddLine(" ");
    // Types 0 and 1 have IP inputs and start sampling at once. Type 2 has ASI inputs and first
    // queries the device; its run begins in StartAsiRun, when the answer is in.
    if (ControllerType == 0 || ControllerType == 1) {
        StartIpAutoAnalyzer(*this, SampleSizeUD->value());
    } else if (ControllerType == 2) {
        // The pending mark and the request state are set before the query goes out, so they
        // already describe it when an answer or a timeout comes.
        QZnet.AnalyzerPending = true;
        QZnet.RequestState = rsDeviceQuery;
        if (form_->AnswerTimer)
            form_->AnswerTimer->SetInterval(300);
        form_->StartAnalyzerQuery();
    }
    // A run whose first request did not go out has ended: the link goes back.
    LinkGate.Settle();
    return true;
}

void TAnalyzerPanel::GetSampleButtonClick() { StartRun(true); }
// When the click arrives, the exclusive pair has already checked Start and released Stop. After a
// refusal with no run on, Stop must be checked again, or StopRequested would report a run that
// never began. With a run on, Start rightly stays checked.
void TAnalyzerPanel::StartAutoSpeedButtonClick()
{
    // Refused: a run that is on goes on; a stopped one stays stopped.
    if (!StartRun(false) && !runOn_)
        StopAutoSpeedButton->setChecked(true);
}

void TAnalyzerPanel::StartAsiRun()
{
    // The sample size is read when the query is answered, so a change made while waiting for the
    // device still counts.
    StartAsiAutoAnalyzer(*this, SampleSizeUD->value());
}

// Ends the run for the operator without breaking off a capture. The click itself has checked Stop,
// which StopRequested reports to the sequencing code.
void TAnalyzerPanel::StopAutoSpeedButtonClick()
{
    runOn_ = false;
    QZnet.AnalyzerPending = false;
    StopGaugeTimer();
    SetPanelColor(AutoManPanel, AutoManOffColor);
    SetCaption(AutoManPanel, "Switched Off");
    Panel4->setEnabled(true);
    // A capture under way finishes first; Start comes back after it.
    const bool startAllowed = !SpeedButton14->isChecked();
    // Stopping Normal mode during a capture gives startAllowed true and AnalyzerBusy true: Start
    // is disabled and the flag makes NextInput enable it later. With the link already free, Start
    // is enabled at once. In Manual mode the flag stays false and Start disabled.
    enableStartAfterCapture_ = startAllowed && AnalyzerBusy();
    StartAutoSpeedButton->setEnabled(startAllowed && !enableStartAfterCapture_);
    SetComment("User Stop !");
}

// Replaces the report with a description of the chosen mode. It only writes text: the figures
// shown here do not set the size or time of a capture.
void TAnalyzerPanel::ModeLines()
{
    ClearLines();
    AddLine(" ");
    if (SpeedButton14->isChecked()) {
        for (const char* l : {" Quaventor Mode\tManual", " ", " Select the Source and Sample Size and get sample",
                              " to analyze TS !", " ", " To select the source",
                              "   in IP versions  -  click on the Input IP Address List,",
                              "   in ASI version  -  use the Combo Box."})
            AddLine(l);
        return;
    }
    // Both choices test the buttons in the same order, so name and size belong together: Deep 50,
    // Normal 20, Fast 5. Change them as a pair.
    const char* mode = SpeedButton13->isChecked() ? "Deep" : SpeedButton12->isChecked() ? "Normal" : "Fast";
    const char* size = SpeedButton13->isChecked() ? "50" : SpeedButton12->isChecked() ? "20" : "5";
    AddLine(" Quaventor Mode\tAuto");
    AddLine(" ");
    AddLine(std::string(" Working Mode \t\t\t") + mode);
    AddLine(std::string(" Sample Size   \t\t\t") + size + " Mbyte/TS");
    AddLine(std::string(" Sample Time   \t\t\tmax ") + size + " sec");
    AddLine(" ");
    AddLine(" Select the Sources and press Start Analyzes button !");
    if (SpeedButton13->isChecked()) {
        AddLine(" ");
        AddLine(" The Deep Mode use >100 Mbyte RAM");
    } else if (SpeedButton11->isChecked()) {
        AddLine(" ");
        AddLine(" Use Fast Mode to see the preview result !");
    }
}

void TAnalyzerPanel::AnalyzerMode_SpeedButton()
{
    ModeLines();
    if (SpeedButton14->isChecked()) {
        QZnet.AnalyzerMode = amManual;
        // Modes can be switched after a stop while the last capture still holds the link. The busy
        // test keeps Get Sample, and Start below, from offering a run that would be refused.
        GetSampleButton->setEnabled(!AnalyzerBusy());
        StartAutoSpeedButton->setEnabled(false);
        return;
    }
    QZnet.AnalyzerMode = SpeedButton13->isChecked() ? amDeep : SpeedButton12->isChecked() ? amNormal : amFast;
    GetSampleButton->setEnabled(false);
    StartAutoSpeedButton->setEnabled(!AnalyzerBusy());
}

void TAnalyzerPanel::SampleSizeUDClick()
{
    SampleSizeLabel->setText(
        FromAnsi(Language(41, "Sample Size:") + " " + std::to_string(SampleSizeUD->value()) + " MByte"));
}

void TAnalyzerPanel::GaugeTimerTimer()
{
    // The sum may pass the end of the scale, because SetGauge limits it: at position 98 of 100 a
    // step of 5 gives 103 and the gauge stops at 100.
    SetGauge(GaugePosition() + gaugeStep_);
}

// Packs the checked boxes into SelectedAsi, one bit per input with input 1 in bit 0: inputs 1 and
// 3 give 1 + 4 = 5. The mask is rebuilt from all boxes on each change, and a missing box counts as
// not checked.
void TAnalyzerPanel::ASI_Input_Click()
{
    int32_t selected = 0;
    for (size_t i = 0; i < page_->AsiInputBoxes.size(); ++i)
        if (QCheckBox* box = page_->AsiInputBoxes[i]; box && box->isChecked())
            selected += 1 << i;
    SelectedAsi = selected;
}

void TAnalyzerPanel::Edit3KeyPress(bool Enter)
{
    QLineEdit* e = page_->Edit3;
    if (!e)
        return;
    // Typing changes only the colour, to show that the entry is not applied yet. The number in the
    // Tag property stays the old one until Enter.
    if (!Enter) {
        SetPanelColor(e, 0x80F0F0);
        return;
    }
    SetPanelColor(e, 0xE0F0F0);
    // The field is rewritten from the parsed number, so what it shows and what Tag holds agree: an
    // id of 12 is stored as 12 and shown as three spaces and 12.
    const int32_t id = FirstNumberInText(ToAnsi(e->text()));
    e->setProperty("Tag", id);
    e->setText(FromAnsi("   " + std::to_string(id)));
}

void TAnalyzerPanel::InputGridSelectCell(int Row, int Column)
{
    // The row becomes SelectedIp and an index into InGrid, so the hidden heading row and anything
    // past the list is ignored.
    if (Row < 1 || Row > InputListSize)
        return;
    SelectedInputColumn = Column;
    SelectedIp = Row;
    // The selected column also switches the input: columns 0 .. 3 enable it, columns 4 and 5
    // disable it. The value is assigned, not combined, so any other flag of the row is cleared
    // too.
    InGrid[Row].Flags = Column <= 3 ? InputEnabledFlag : 0;
    if (Edit2)
        Edit2->setText(FromAnsi(" Selected IP: " + InGrid[Row].Address + "   Port: " + IntToStrSpaced(InGrid[Row].Port)));
    RefreshInputGrid();
}

void TAnalyzerPanel::InputGridKeyPress(bool Enter)
{
    QTableWidget* grid = page_->InputGrid;
    // SelectedIp is shared state that may not name a list row yet; the clamp keeps the access to
    // InGrid within 1 .. InputListSize.
    const int row = std::clamp<int>(SelectedIp, 1, InputListSize);
    if (!grid)
        return;
    // An unfinished edit is drawn with RedrawInputGrid. RefreshInputGrid would set the colour from
    // the flags again and wipe out the edited mark.
    if (!Enter) {
        InGrid[row].Color = InputEditedColor;
        RedrawInputGrid();
        return;
    }
    QTableWidgetItem* item = grid->item(row, SelectedInputColumn);
    const AnsiString text = item ? ToAnsi(item->text()) : AnsiString();
    TInGrid& in = InGrid[row];
    switch (SelectedInputColumn) {
    case 1:
        in.Address = AddressFromText(text);
        break;
    case 2: {
        const int32_t port = PortFromText(text);
        // A port used twice is reported but still stored. If row 3 gets 5000 while Input 1 has it,
        // the report names Input 1 and row 3 keeps 5000. Rows start at 1, so 0 can mean that no
        // other row was found.
        if (const int other = RowWithPort(InGrid, port, row)) {
            ClearLines();
            AddLine(" ");
            AddLine(" Error found !");
            AddLine(" The Port Number = " + IntToStrSpaced(port) + " is used at Input " + std::to_string(other) + " !");
        }
        in.Port = port;
        break;
    }
    case 5:
        in.Name = text;
        break;
    default:
        break;
    }
    // Redraws from InGrid, so the cell shows the value that was stored rather than the typed text,
    // and the edited colour goes away.
    RefreshInputGrid();
}

void TAnalyzerPanel::RefreshInputGrid()
{
    // Derives each row's colour from its enabled flag alone; a colour set by InputGridKeyPress
    // lasts until the next call.
    for (int i = 1; i <= InputListSize; ++i)
        InGrid[i].Color = (InGrid[i].Flags & InputEnabledFlag) ? InputEnabledColor : InputDisabledColor;
    RedrawInputGrid();
}

void TAnalyzerPanel::RedrawInputGrid()
{
    QTableWidget* grid = page_->InputGrid;
    if (!grid)
        return;
    // Must stay set over the whole loop: setText and setBackground both raise itemChanged, which
    // the handler made in Build would otherwise store as edits.
    refreshing_ = true;
    const bool ipList = ControllerType == 0 || ControllerType == 1;
    const int selected = std::clamp<int>(SelectedIp, 1, InputListSize);
    for (int i = 1; i <= InputListSize; ++i) {
        const TInGrid& in = InGrid[i];
        const bool multicast = IsMulticastText(in.Address);
        const QString texts[GridColumns] = {
            FromAnsi(InputGridTexts().Cells.Cell(0, i)),
            FromAnsi(" " + in.Address),
            FromAnsi(" " + std::to_string(in.Port)),
            (in.Flags & InputEnabledFlag) ? QStringLiteral(" Enabled") : QStringLiteral(" Disabled"),
            multicast ? QStringLiteral("  M") : QStringLiteral("  U"),
            FromAnsi(" " + in.Name),
        };
        for (int c = 0; c < GridColumns; ++c) {
            QTableWidgetItem* item = grid->item(i, c);
            // Items are made on the first drawing and reused later. Number, state and U/M are made
            // read-only, since InputGridKeyPress has no value to store for them.
            if (!item) {
                item = new QTableWidgetItem;
                if (c == 0 || c == 3 || c == 4)
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                grid->setItem(i, c, item);
            }
            item->setText(texts[c]);
            // The first matching case wins. An ASI controller gives every cell one colour;
            // otherwise a selected, enabled unicast row 2 shows columns 1 and 2 in
            // SelectedCellColor, column 4 in UnicastCellColor and the rest in the row's own
            // colour.
            uint32_t color = in.Color;
            if (!ipList)
                color = AsiGridColor;
            else if (in.Flags != 0 && i == selected && (c == 1 || c == 2))
                color = SelectedCellColor;
            else if (in.Flags != 0 && c == 4 && !multicast)
                color = UnicastCellColor;
            // With an IP list the number column keeps the background it has; only the ASI drawing
            // colours it.
            if (c > 0 || !ipList)
                item->setBackground(ColorFromBgr(color));
        }
    }
    refreshing_ = false;
    grid->viewport()->update();
}

// ---- the dispatcher's analyzer steps ---------------------------------------------------------

void TAnalyzerPanel::NextInput(bool asi)
{
    // The sequencing step goes first because it may start another capture. The test below must see
    // that one, or Start would come back while the link is in use.
    if (asi)
        NextAsiAnalyzerInput(*this);
    else
        NextIpAnalyzerInput(*this);
    // A run stopped during its capture gets Start back now (the dispatcher
    // has taken that capture's result: one still outstanding is a new one).
    if (enableStartAfterCapture_ && !form_->CaptureOutstanding()) {
        enableStartAfterCapture_ = false;
        StartAutoSpeedButton->setEnabled(!SpeedButton14->isChecked());
    }
}

// ---- the view ---------------------------------------------------------------------------------

void TAnalyzerPanel::AddLine(const AnsiString& Line)
{
    // appendPlainText begins a new paragraph for each call, so Line needs no line break of its
    // own.
    if (page_->Memo1)
        page_->Memo1->appendPlainText(FromAnsi(Line));
}

void TAnalyzerPanel::ClearLines()
{
    if (page_->Memo1)
        page_->Memo1->clear();
}

void TAnalyzerPanel::SetGauge(int32_t Position)
{
    if (QProgressBar* g = page_->Gauge1)
        g->setValue(std::clamp(Position, g->minimum(), g->maximum()));
}

void TAnalyzerPanel::SetGaugeMaximum(int32_t Maximum)
{
    // At least 1, because a QProgressBar whose minimum and maximum are both 0 shows a moving busy
    // bar instead of a position.
    if (page_->Gauge1)
        page_->Gauge1->setMaximum(std::max(1, Maximum));
}

// The leading :: reaches the free function of the same name, which this method hides.
void TAnalyzerPanel::SetGaugeColor(uint32_t Color)
{
    ::SetGaugeColor(page_->Gauge1, Color);
}

void TAnalyzerPanel::SetLed(TTableLed Led, uint32_t Color)
{
    SetPanelColor(page_->TableLed(Led), Color);
}

void TAnalyzerPanel::SetComment(const AnsiString& Text)
{
    if (form_->CommentLabel1)
        form_->CommentLabel1->setText(FromAnsi(Text));
}

void TAnalyzerPanel::Repaint()
{
    // repaint paints before it returns, while update would wait for the event loop. Progress
    // therefore shows even during a long step.
    form_->repaint();
}

bool TAnalyzerPanel::StopRequested()
{
    // No separate stop flag exists. The answer stays true from a stop, a manual start or the end
    // of an automatic run until Start is pressed.
    return StopAutoSpeedButton->isChecked();
}

void TAnalyzerPanel::StopGaugeTimer()
{
    GaugeTimer->SetEnabled(false);
}

void TAnalyzerPanel::SourceReportChanged()
{
    // The tree is redrawn in every case; the memory view below does nothing unless DevelopingMode
    // is on.
    page_->RedrawSourceReportTree();
    ShowReportMemory(form_, QZnet.SourceReportStream, "Analised TS - Only one Report !");
}

int32_t TAnalyzerPanel::GaugePosition()
{
    return page_->Gauge1 ? page_->Gauge1->value() : 0;
}

void TAnalyzerPanel::FillGauge()
{
    if (page_->Gauge1)
        page_->Gauge1->setValue(page_->Gauge1->maximum());
}

void TAnalyzerPanel::StartGaugeTimer(int32_t Step)
{
    // The step is stored before the timer is enabled, so the first tick already moves the gauge by
    // the new amount.
    gaugeStep_ = Step;
    GaugeTimer->SetEnabled(true);
}

void TAnalyzerPanel::SetStartAutoEnabled(bool On)
{
    StartAutoSpeedButton->setEnabled(On);
}

// Puts the controls back after a run that ended by itself. Checking Stop from code does not run
// its click handler, so the status line keeps its last text instead of showing the user stop.
void TAnalyzerPanel::ShowAutoRunEnded()
{
    runOn_ = false;
    SetPanelColor(AutoManPanel, AutoManOffColor);
    SetCaption(AutoManPanel, "Switched Off");
    Panel4->setEnabled(true);
    StartAutoSpeedButton->setEnabled(true);
    StopAutoSpeedButton->setChecked(true);
    GetSampleButton->setEnabled(SpeedButton14->isChecked());
}

// Get Sample can be enabled without a mode test, since the mode buttons were locked during the
// manual run. Start is left as it was.
void TAnalyzerPanel::ShowManualRunEnded()
{
    runOn_ = false;
    Panel4->setEnabled(true);
    SetPanelColor(GetSampleLED, GetSampleLedOffColor);
    GetSampleButton->setEnabled(true);
}

int32_t TAnalyzerPanel::SourceReportId()
{
    return page_->SourceReportIdent();
}

int32_t TAnalyzerPanel::ManualAsiInput()
{
    // The list counts from 0 and the inputs from 1, so the first entry gives input 1.
    return ComboBox1->currentIndex() + 1;
}

bool TAnalyzerPanel::StartGetSample()
{
    return form_->StartSampleCapture(false);
}

bool TAnalyzerPanel::StartGetSample2()
{
    return form_->StartSampleCapture(true);
}
