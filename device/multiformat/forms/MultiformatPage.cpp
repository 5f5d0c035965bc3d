// The multiformat remultiplexer's programmer panel (Panel39): its controls,
// its settings commands and the hand-over between the programming machine
// (TAsi6Programmer, toolkit-free) and ASI6PgmTimer, the device link and the
// panel's controls.
#include "device/multiformat/forms/MultiformatPage.h"

#include "common/DateCodec.h"
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/GridEditing.h"
#include "common/forms/RadioGroupBox.h"
#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "construction/EditorGrids.h"
#include "construction/forms/EditorWidgets.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/ProgramGridModels.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/ip/IpProgramTables.h"
#include "device/link/forms/FormRd.h"
#include "device/link/Frames.h"
#include "device/link/LinkTiming.h"
#include "device/multiformat/Asi6Diagnostics.h"
#include "device/multiformat/MultiformatPrograms.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The colours go to helpers that name the parameter bgr, so blue is the high byte and red the low
// one. In LampSent, 0x20E080, blue is 0x20, green 0xE0 and red 0x80.
constexpr uint32_t LampChanged = 0xB0D0D0;
constexpr uint32_t LampSent = 0x20E080;
constexpr uint32_t EditTyping = 0x00F0F0;
constexpr uint32_t EditDone = 0xD0E0E0;
constexpr uint32_t GaugeApplied = 0x719197;
constexpr uint32_t InserterToProgram = 0xFF6060;
constexpr uint32_t InserterKept = 0x90A0A0;
// The menu action list in ConnectWindow is written out with twelve entries and is indexed up to
// this count, so a larger count needs that list extended as well.
constexpr int InserterRows = InserterCount;


// The minimum and maximum size are the same, so the layout can neither stretch nor squeeze a lamp
// and a colour change moves nothing around it.
QLabel* PanelLamp(QWidget* parent, const QString& name, uint32_t colour = LampChanged)
{
    QLabel* l = MakeLamp(parent, name.toLatin1().constData(), "", colour);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumSize(18, 16);
    l->setMaximumSize(18, 16);
    return l;
}

// The PID filter grid's commands: one of them down at a time.
QToolButton* GridCommandButton(QWidget* parent, const char* name, const char* caption)
{
    QToolButton* b = MakeSpeedButton(parent, name, caption, true);
    // Qt makes auto-exclusive buttons of the same parent widget one group, so the three commands
    // have to share their parent, and no other auto-exclusive button may be put directly under it.
    b->setAutoExclusive(true);
    b->setMinimumWidth(90);
    return b;
}

// The gauge's colour, set only when it changes (the machine sets it every tick).
void SetGaugeColour(QProgressBar* g, uint32_t bgr)
{
    // The colour last set is read back from the gauge's own property, where a missing property
    // counts as 0. A null gauge is skipped.
    if (g && g->property("ForeColor").toUInt() != bgr)
        SetGaugeColor(g, bgr);
}

// A radio group's items in rows of perRow, so the group stays low.
void ArrangeItems(TRadioGroupBox* box, int perRow)
{
    // A widget takes only one layout, so the old one has to go before the new grid can be
    // installed. Deleting a layout leaves its widgets alive. With perRow 3, item 7 of RadioGroup7
    // ("In-6") lands in row 2, column 1.
    delete box->layout();
    auto* l = new QGridLayout(box);
    l->setContentsMargins(4, 2, 4, 2);
    l->setSpacing(2);
    for (size_t i = 0; i < box->Items.size(); ++i)
        l->addWidget(box->Items[i], static_cast<int>(i) / perRow, static_cast<int>(i) % perRow);
}

void Compact(QLayout* l)
{
    l->setContentsMargins(4, 2, 4, 2);
    l->setSpacing(2);
}

// Shortens an interval by the configured percentage and never lengthens it, since the percentage
// is held to 1 .. 100. The product is taken in 64 bits so a long interval cannot overflow. 250 ms
// at 10 percent gives 25 ms; 50 ms at 1 percent would round down to 0 and is raised to 1 ms.
int32_t Scaled(int32_t ms)
{
    const int64_t percent = std::clamp(LinkTiming.StepIntervalPercent, 1, 100);
    return static_cast<int32_t>(std::max<int64_t>(1, int64_t(ms) * percent / 100));
}

// The callers here pass the fixed indexes 79, 86, 91 and 93, each the wording of a yes/no
// question, so reordering the text table changes what the user is asked.
const AnsiString& Text(int i) { return LanguageTexts[static_cast<size_t>(i)]; }

// Inserters are counted from 1: 1 to 4 have names of their own, and 5 gives "Output Inserter - 5".
// The empty entry at 0 only keeps the index equal to the number; n must not be negative.
AnsiString InserterCaption(int n)
{
    static const char* const names[] = {"", "PAT-PMT", "SDT", "NIT", "TDT-TOT"};
    return n <= 4 ? AnsiString(names[n]) : "Output Inserter - " + std::to_string(n);
}

} // namespace

// Gives the machine its callbacks, through which it reaches the link and the controls without
// knowing the toolkit. The callbacks capture this page, which owns the machine, so they cannot
// outlive it. The controls do not exist yet at this point; Build creates them.
TMultiformatPage::TMultiformatPage(TFrame* form) : QObject(form), Machine(QZnet), form_(form)
{
    Machine.Send = [this](const std::string& frame, int32_t answerTimer) { Send(frame, answerTimer); };
    // The same arranging call that Apply and the arranger group make, with the machine's key in
    // place of the item chosen in RadioGroup9.
    Machine.Arrange = [](TMemoryStream& program, int32_t key) {
        ArrangePidFilterProgram(program, key, QZnet.TsPortOffset, true);
    };
    // The stream handed over is not used: the grid's model was made on QZnet.PidFilterStream[1]
    // and reloads from there.
    Machine.ShowPidFilter = [this](TMemoryStream&) { ShowAsi6PidFilterProgram(); };
    Machine.ShowPsiEditor = [this](const TMemoryStream&) {
        // The read-back program (InserterProgramStream) in the PSI editor's grid.
        if (TIpProgrammerPage* ip = form_->IpProgrammerPage)
            ip->ShowPsiEditorProgram();
    };
    // An inserter of the selected output that gets the empty program is
    // switched off: its "Switched On" box follows when the boxes show that
    // output (they are built with the page).
    Machine.InserterSwitchedOff = [this](int32_t m) {
        // The range test comes before the array access because m counts from 1 and the array from
        // 0. setChecked does not emit clicked, so ASI6_PSI_CheckBoxs_Click does not run and the
        // inserter entries are not rewritten from here.
        if (SafeSelectedOutput() == 1 && m >= 1 && m <= InserterRows && CheckBox82to93[static_cast<size_t>(m - 1)])
            CheckBox82to93[static_cast<size_t>(m - 1)]->setChecked(false);
    };
    // Returns false and leaves the file name untouched when there is no dialog or the user
    // cancels. The inserter number is not needed, since the title already comes from the machine.
    Machine.ChooseUserProgram = [this](int32_t, const AnsiString& title, std::string& file) {
        TFileDialog* d = form_->OpenDialog7;
        if (!d)
            return false;
        d->Title = title;
        if (!d->Execute())
            return false;
        file = d->FileName;
        return true;
    };
}

TMultiformatPage::~TMultiformatPage() = default;

// Creates the panel inside the given sheet, column by column from left to right. The handlers are
// connected only after all three columns exist, because connecting needs the control pointers that
// the builders fill in.
void TMultiformatPage::Build(QWidget* sheet)
{
    // A sheet that already has a layout of another kind gives null here; the panel is then still a
    // child of the sheet but is not placed in its layout.
    auto* sheetLayout = sheet->layout() ? qobject_cast<QVBoxLayout*>(sheet->layout()) : new QVBoxLayout(sheet);
    Panel39 = new QGroupBox(sheet);
    Panel39->setObjectName("Panel39");
    if (sheetLayout)
        sheetLayout->addWidget(Panel39);
    auto* columns = new QHBoxLayout(Panel39);
    columns->setContentsMargins(4, 4, 4, 4);
    columns->setSpacing(4);
    BuildSettingsColumn(columns);
    BuildPidFilterColumn(columns);
    BuildPsiInserterColumn(columns);

    // The QZ-720x panel is the one shown at start.
    Panel39->hide();

    ConnectControls();
    ConnectWindow();
}

// Column 1: general settings, PCR corrector, general filter.
void TMultiformatPage::BuildSettingsColumn(QHBoxLayout* columns)
{
    QWidget* body = Panel39;
    auto* col1 = new QVBoxLayout;
    columns->addLayout(col1);

    auto* general = new QGroupBox(QStringLiteral("General Settings"), body);
    auto* g = new QGridLayout(general);
    Compact(g);
    Edit14 = new QLineEdit(QStringLiteral("  5000000 Hz"), general);
    Edit14->setObjectName("Edit14");
    // The tag holds the frequency as a plain number and the text shows it with its unit.
    // Asi6NcoPllKey rewrites the two together after Enter, so the starting values have to agree
    // too.
    Edit14->setProperty("Tag", 5000000);
    Edit15 = new QLineEdit(QStringLiteral("  4000000 Hz"), general);
    Edit15->setObjectName("Edit15");
    Edit15->setProperty("Tag", 4000000);
    g->addWidget(MakeLabel(general, nullptr, "NCO Frequency"), 0, 0);
    g->addWidget(Edit14, 0, 1);
    g->addWidget(MakeLabel(general, nullptr, "PLL Frequency"), 1, 0);
    g->addWidget(Edit15, 1, 1);
    RadioGroup6 = new TRadioGroupBox(QStringLiteral("  Packet Format  "), {"188", "204"}, "RadioGroup6", general);
    RadioGroup6->SetItemIndex(0);
    ArrangeItems(RadioGroup6, 2);
    // The position of an item is its clock source number: ASI6LoadNCOFormat_ButtonClick passes the
    // index straight to Asi6OutputFlags. Reordering the list would therefore send the device
    // another source. "In-1" is 2 and "Ext" is 8.
    RadioGroup7 = new TRadioGroupBox(QStringLiteral("  TS Clock Source  "),
                                     {"NCO", "PLL", "In-1", "In-2", "In-3", "In-4", "In-5", "In-6", "Ext"},
                                     "RadioGroup7", general);
    RadioGroup7->SetItemIndex(0);
    ArrangeItems(RadioGroup7, 3);
    g->addWidget(RadioGroup6, 2, 0, 1, 2);
    g->addWidget(RadioGroup7, 3, 0, 1, 2);
    PSIpriorityASICheckBox = new QCheckBox(QStringLiteral("High PSI Inserter Priority"), general);
    PSIpriorityASICheckBox->setObjectName("PSIpriorityASICheckBox");
    g->addWidget(PSIpriorityASICheckBox, 4, 0, 1, 2);
    ASI6LoadNCOFormat_Button = MakeButton(general, "ASI6LoadNCOFormat_Button", "Load DRate and Format");
    Panel89 = PanelLamp(general, "Panel89");
    g->addWidget(ASI6LoadNCOFormat_Button, 5, 0);
    g->addWidget(Panel89, 5, 1);
    col1->addWidget(general);

    auto* pcr = new QGroupBox(QStringLiteral("PCR Corrector"), body);
    auto* p = new QGridLayout(pcr);
    Compact(p);
    // "Off" has to stay the first item, because any index other than 0 is sent as on.
    RadioGroup8 = new TRadioGroupBox(QStringLiteral("  PCR Corrector  "), {"Off", "On"}, "RadioGroup8", pcr);
    RadioGroup8->SetItemIndex(1);
    ArrangeItems(RadioGroup8, 2);
    Button18 = MakeButton(pcr, "Button18", "Set PCR Corrector");
    Panel90 = PanelLamp(pcr, "Panel90");
    p->addWidget(RadioGroup8, 0, 0, 1, 2);
    p->addWidget(Button18, 1, 0);
    p->addWidget(Panel90, 1, 1);
    col1->addWidget(pcr);

    auto* filter = new QGroupBox(QStringLiteral("General Filter"), body);
    filter->setObjectName("GroupBox3");
    GroupBox3 = filter;
    auto* f = new QGridLayout(filter);
    Compact(f);
    // One row per input. The control numbers run on from 18, 24 and 76, so input 3 has CheckBox20,
    // CheckBox26 and CheckBox78. SetASIGeneralFilterButtonClick turns the same index into bit
    // positions.
    for (int i = 0; i < 6; ++i) {
        const std::string enabled = "Input-" + std::to_string(i + 1) + " Enabled";
        CheckBox18to23[static_cast<size_t>(i)] = MakeBox(filter, 18 + i, enabled.c_str());
        CheckBox24to29[static_cast<size_t>(i)] = MakeBox(filter, 24 + i, "Remover");
        CheckBox76to81[static_cast<size_t>(i)] = MakeBox(filter, 76 + i, "Filter");
        f->addWidget(CheckBox18to23[static_cast<size_t>(i)], i, 0);
        f->addWidget(CheckBox24to29[static_cast<size_t>(i)], i, 1);
        f->addWidget(CheckBox76to81[static_cast<size_t>(i)], i, 2);
    }
    SetASIGeneralFilterButton = MakeButton(filter, "SetASIGeneralFilterButton", "Load Genaral Filter Program");
    Panel104 = PanelLamp(filter, "Panel104");
    f->addWidget(SetASIGeneralFilterButton, 6, 0, 1, 2);
    f->addWidget(Panel104, 6, 2);
    col1->addWidget(filter);
}

// Column 2: the PID filter programmer and the device status.
void TMultiformatPage::BuildPidFilterColumn(QHBoxLayout* columns)
{
    QWidget* body = Panel39;
    auto* pid = new QGroupBox(QStringLiteral("PID Filter Programmer"), body);
    auto* pl = new QVBoxLayout(pid);
    Compact(pl);
    // Reload takes no argument later on, so the stream given here, that of output 1, is the one
    // the grid keeps showing. The model is parented to the page, not to the view.
    pidFilterModel_ = MakeAsi6PidFilterModel(QZnet.PidFilterStream[1], this);
    StringGrid8 = MakeGridView(pid, "StringGrid8", pidFilterModel_,
                               std::vector<int>(std::begin(StringGrid8ColumnWidths), std::end(StringGrid8ColumnWidths)));
    StringGrid8->setMinimumSize(270, 200);
    pl->addWidget(StringGrid8);
    auto* edit = new QHBoxLayout;
    SpeedButton1 = GridCommandButton(pid, "SpeedButton1", "Modify");
    SpeedButton2 = GridCommandButton(pid, "SpeedButton2", "Apply and Close");
    SpeedButton3 = GridCommandButton(pid, "SpeedButton3", "Redraw");
    // Redraw is the button held down at the start. setChecked does not emit clicked, so no command
    // runs while the panel is still being built.
    SpeedButton3->setChecked(true);
    edit->addWidget(SpeedButton1);
    edit->addWidget(SpeedButton2);
    edit->addWidget(SpeedButton3);
    pl->addLayout(edit);
    // The item index is used directly as the sort key of ArrangePidFilterProgram, so the order of
    // these captions must match the keys that function takes.
    RadioGroup9 = new TRadioGroupBox(QStringLiteral("  Data Arranger Mode  "),
                                     {"Input PID", "Output PID", "Input Number"}, "RadioGroup9", pid);
    RadioGroup9->SetItemIndex(0);
    ArrangeItems(RadioGroup9, 2);
    pl->addWidget(RadioGroup9);
    LoadASI6_PIDfilterPgmButton = MakeButton(pid, "LoadASI6_PIDfilterPgmButton", "Load PID Filter program to Device");
    pl->addWidget(LoadASI6_PIDfilterPgmButton);
    auto* col2 = new QVBoxLayout;
    columns->addLayout(col2);
    col2->addWidget(pid);

    auto* status = new QGroupBox(QStringLiteral("Device Status"), body);
    auto* s = new QGridLayout(status);
    Compact(s);
    Query_ASI6_Button = MakeButton(status, "Query_ASI6_Button", "Query");
    Panel87 = PanelLamp(status, "Panel87");
    Panel99 = PanelLamp(status, "Panel99");
    Panel100 = PanelLamp(status, "Panel100");
    Panel103 = PanelLamp(status, "Panel103");
    s->addWidget(Query_ASI6_Button, 0, 0);
    s->addWidget(Panel87, 0, 1);
    s->addWidget(Panel99, 0, 2);
    s->addWidget(Panel100, 0, 3);
    s->addWidget(Panel103, 0, 4);
    Label189 = MakeLabel(status, "Label189", "PID Filter State:");
    Label190 = MakeLabel(status, "Label190", "PSI Inserter State:");
    s->addWidget(Label189, 1, 0, 1, 5);
    s->addWidget(Label190, 2, 0, 1, 5);
    Gauge10 = new QProgressBar(status);
    Gauge10->setObjectName("Gauge10");
    // This range only serves until the first SyncMachine, which puts the machine's own maximum in
    // its place.
    Gauge10->setRange(0, 100);
    Gauge10->setValue(0);
    s->addWidget(Gauge10, 3, 0, 1, 5);
    Memo9 = new QPlainTextEdit(status);
    Memo9->setObjectName("Memo9");
    Memo9->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo9->setMinimumHeight(90);
    s->addWidget(Memo9, 4, 0, 1, 5);
    col2->addWidget(status);
}

// Column 3: the PSI inserter programmer.
void TMultiformatPage::BuildPsiInserterColumn(QHBoxLayout* columns)
{
    QWidget* body = Panel39;
    auto* psi = new QGroupBox(QStringLiteral("PSI Inserter Programmer"), body);
    auto* il = new QGridLayout(psi);
    Compact(il);
    // The inserter number m counts from 1, the arrays from 0 and the object names from their own
    // bases. For m = 5 the boxes are CheckBox86, CheckBox98 and CheckBox110, the lamp is Panel111,
    // the caption is Label200 at index 1 of its array, and the grid rows are 8 and 9. The first
    // three captions get no object name and are not kept.
    for (int m = 1; m <= InserterRows; ++m) {
        const size_t i = static_cast<size_t>(m - 1);
        QLabel* name = MakeLabel(psi, nullptr, InserterCaption(m).c_str());
        if (m >= 4) {
            name->setObjectName(QStringLiteral("Label%1").arg(199 + m - 4));
            Label199to207[static_cast<size_t>(m - 4)] = name;
        }
        CheckBox82to93[i] = MakeBox(psi, 82 + m - 1, "Switched On");
        CheckBox94to105[i] = MakeBox(psi, 94 + m - 1, "Reprogramming");
        CheckBox106to117[i] = MakeBox(psi, 106 + m - 1, "User Defined pgm");
        Panel107to118[i] = PanelLamp(psi, QStringLiteral("Panel%1").arg(107 + m - 1), InserterKept);
        // Two lines per inserter: its name, Switched On and its lamp; then
        // Reprogramming and User Defined pgm.
        const int row = 2 * (m - 1);
        il->addWidget(Panel107to118[i], row, 0);
        il->addWidget(name, row, 1);
        il->addWidget(CheckBox82to93[i], row, 2);
        il->addWidget(CheckBox94to105[i], row + 1, 1);
        il->addWidget(CheckBox106to117[i], row + 1, 2);
    }
    Load_ASI6_PSIpgm_Button = MakeButton(psi, "Load_ASI6_PSIpgm_Button", "Load PSI Inserter program to Device");
    il->addWidget(Load_ASI6_PSIpgm_Button, 2 * InserterRows, 0, 1, 3);
    // The empty row below the button takes up all spare height, so the inserter rows stay close
    // together when the window grows.
    il->setRowStretch(2 * InserterRows + 1, 1);
    columns->addWidget(psi);
}

// The page's own controls to their handlers.
void TMultiformatPage::ConnectControls()
{
    connect(Query_ASI6_Button, &QPushButton::clicked, this, [this] { Query_ASI6_ButtonClick(); });
    for (QLineEdit* e : {Edit14, Edit15}) {
        // textEdited is emitted for the user's typing but not for setText, so writing the
        // corrected value back after Enter does not mark the edits as being typed again.
        connect(e, &QLineEdit::textEdited, this, [this] {
            Asi6NcoPllKey(false);
            SetPanelColor(Panel89, LampChanged);
        });
        connect(e, &QLineEdit::returnPressed, this, [this] {
            Asi6NcoPllKey(true);
            SetPanelColor(Panel89, LampChanged);
        });
    }
    connect(RadioGroup6, &TRadioGroupBox::clicked, this, [this] { SettingChanged(Panel89); });
    connect(RadioGroup7, &TRadioGroupBox::clicked, this, [this] { SettingChanged(Panel89); });
    connect(PSIpriorityASICheckBox, &QCheckBox::clicked, this, [this] { SettingChanged(Panel89); });
    connect(RadioGroup8, &TRadioGroupBox::clicked, this, [this] { SettingChanged(Panel90); });
    connect(ASI6LoadNCOFormat_Button, &QPushButton::clicked, this, [this] { ASI6LoadNCOFormat_ButtonClick(); });
    connect(Button18, &QPushButton::clicked, this, [this] { SetASI6PCRcorrectorButton(); });
    connect(SetASIGeneralFilterButton, &QPushButton::clicked, this, [this] { SetASIGeneralFilterButtonClick(); });
    for (int i = 0; i < 6; ++i)
        for (QCheckBox* b : {CheckBox18to23[static_cast<size_t>(i)], CheckBox24to29[static_cast<size_t>(i)],
                             CheckBox76to81[static_cast<size_t>(i)]})
            connect(b, &QCheckBox::clicked, this, [this] { SettingChanged(Panel104); });
    connect(LoadASI6_PIDfilterPgmButton, &QPushButton::clicked, this, [this] { LoadASI6_PIDfilterPgmButtonClick(); });
    // The button is captured by value because the loop variable is gone by the time of a click;
    // the handler tells the three commands apart by this pointer.
    for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3})
        connect(b, &QToolButton::clicked, this, [this, b] { ASI6_Modify_Apply_Redraw(b); });
    connect(RadioGroup9, &TRadioGroupBox::clicked, this, [this] { ASI6_ArrangerRadioGroup9Click(); });
    for (size_t i = 0; i < static_cast<size_t>(InserterRows); ++i)
        for (QCheckBox* b : {CheckBox82to93[i], CheckBox94to105[i], CheckBox106to117[i]})
            connect(b, &QCheckBox::clicked, this, [this] { ASI6_PSI_CheckBoxs_Click(); });
    connect(Load_ASI6_PSIpgm_Button, &QPushButton::clicked, this, [this] { Load_ASI6_PSIpgm_ButtonClick(); });
}

// The window's timer, hook and menu items this page serves.
void TMultiformatPage::ConnectWindow()
{
    // Assigning OnTimer replaces whatever handler was there, so this page is the timer's single
    // receiver.
    if (TTimer* t = form_->ASI6PgmTimer)
        t->OnTimer = [this] { ASI6PgmTimerTimer(); };
    // The Read back menu's items while the multiformat view is chosen.
    QAction* readback[] = {form_->Readback_IP_PSI_1, form_->Readback_IP_PSI_2,  form_->Readback_IP_PSI_3,
                           form_->Readback_IP_PSI_4, form_->Readback_IP_PSI_5,  form_->Readback_IP_PSI_6,
                           form_->Readback_IP_PSI_7, form_->Readback_IP_PSI_8,  form_->Readback_IP_PSI_9,
                           form_->Readback_IP_PSI_10, form_->Readback_IP_PSI_11, form_->Readback_IP_PSI_12};
    // The chosen view is tested when the item is triggered and not when it is connected, because
    // the user can switch views at any time after the window is built.
    for (int k = 1; k <= InserterRows; ++k)
        if (QAction* a = readback[k - 1])
            connect(a, &QAction::triggered, this, [this, k] {
                if (MultiformatSelected)
                    ReadBackInserter(k);
            });
    // The File menu's PID filter program items: the QZ-720x branches are the
    // ASI page's.
    if (QAction* a = form_->LoadASIPIDFilterPGM)
        connect(a, &QAction::triggered, this, [this] {
            if (MultiformatSelected)
                LoadPidFilterFile();
        });
    if (QAction* a = form_->SavePIDFilterpgmasQZ720x1)
        connect(a, &QAction::triggered, this, [this] {
            if (MultiformatSelected)
                SavePidFilterFile();
        });
    if (QAction* a = form_->ReadbackASIPIDFilterprogram1)
        connect(a, &QAction::triggered, this, [this] {
            // Tested before the question so the user is not asked in vain. The link may still be
            // taken while the question is open, which is why ReadBackPidFilter acquires it
            // afterwards and can still give up.
            if (!MultiformatSelected || !Idle())
                return;
            if (ConfirmYesNo(QStringLiteral("Are you sure you would like to read back PID Filter program from device ?"),
                             QPoint(20, 200)))
                ReadBackPidFilter();
        });
}

// ---- the machine and the link ------------------------------------------------------

bool TMultiformatPage::Idle() { return LinkFreeForCommand(); }

// Called as the last step before a dialogue starts, after any question. On false the reason is
// already shown, and the caller has to return without starting the machine, which would otherwise
// send over a link that another holder is using.
bool TMultiformatPage::AcquireLink()
{
    // The machine's dialogue holds the device link from its first request to
    // its end (SyncMachine gives it back).
    if (LinkGate.TryAcquire(TLinkHolder::Multiformat))
        return true;
    SetCaption(form_->CommentLabel1, LinkGate.RefusalText());
    return false;
}

// Runs inside a step of the machine. A refused send is therefore only noted in a flag; reporting
// it from here would call back into the machine before its current step has finished. SyncMachine
// delivers it afterwards. A missing FormRd counts as a refusal.
void TMultiformatPage::Send(const std::string&, int32_t answerTimer)
{
    // The machine has put its frame into CommandFrame and set RequestState.
    form_->AnswerTimer->SetInterval(Scaled(answerTimer));
    if (!FormRd || !FormRd->StartSendTo(QZnet.DeviceIp, TLinkHolder::Multiformat))
        sendRefused_ = true;
}

// Carries the machine's state to the timer, the gauge, the texts and the lamps. It has to follow
// every call that moves the machine on, or a newly armed timer would never start and the link
// would not be given back. The refused send is handled first, because the machine's reaction to it
// may change everything that is copied below.
void TMultiformatPage::SyncMachine()
{
    if (sendRefused_) {
        // Nothing went out: the machine learns it as a failed exchange, never
        // as an answer.
        sendRefused_ = false;
        // The flag is cleared before this call, so a new refusal caused by the machine's reaction
        // stays set and is handled by the next SyncMachine.
        Machine.Answered(-1);
    }
    if (TTimer* t = form_->ASI6PgmTimer) {
        t->Tag = Machine.Tag;
        // The count and not the interval shows that the timer was armed again, so arming it twice
        // with the same interval still restarts it. With an unchanged count a running timer is
        // left alone; setting it again on every pass would keep pushing its tick back.
        if (Machine.ArmCount != armSeen_) {
            armSeen_ = Machine.ArmCount;
            t->SetEnabled(false);
            t->SetInterval(Scaled(Machine.TimerInterval));
            t->SetEnabled(Machine.TimerEnabled);
        } else if (!Machine.TimerEnabled) {
            t->SetEnabled(false);
        }
    }
    if (Gauge10) {
        // The maximum is at least 1 because Qt shows a busy animation for a range of 0 to 0. It is
        // set before the value, which is held within it: a maximum of 0 with progress 5 shows as 1
        // of 1.
        Gauge10->setMaximum(std::max(Machine.GaugeMax, 1));
        Gauge10->setValue(std::clamp(Machine.GaugeProgress, 0, Gauge10->maximum()));
        SetGaugeColour(Gauge10, Machine.GaugeColour);
    }
    // Texts are taken once each: what the machine wrote since the last look.
    if (!Machine.Comment.empty()) {
        SetCaption(form_->CommentLabel1, Machine.Comment);
        // Empty means nothing new. Without the clearing, the next pass would write the old text
        // over a message shown in the meantime by something else.
        Machine.Comment.clear();
    }
    if (!Machine.PidFilterState.empty()) {
        SetCaption(Label189, Machine.PidFilterState);
        Machine.PidFilterState.clear();
    }
    if (!Machine.PsiInserterState.empty()) {
        SetCaption(Label190, Machine.PsiInserterState);
        Machine.PsiInserterState.clear();
    }
    if (!Machine.Memo9.empty() && Memo9) {
        Memo9->clear();
        for (const AnsiString& line : Machine.Memo9)
            Memo9->appendPlainText(FromAnsi(line));
        Machine.Memo9.clear();
    }
    for (int n = 1; n <= InserterRows; ++n) {
        // Taken by reference so that the reset below reaches the machine. The value 0 stands for
        // no change, so a lamp keeps its colour until the machine asks for another. Element 0 of
        // the array is not looked at, as inserters count from 1.
        uint32_t& lamp = Machine.Lamp[static_cast<size_t>(n)];
        if (lamp != 0) {
            SetPanelColor(Panel107to118[static_cast<size_t>(n - 1)], lamp);
            lamp = 0;
        }
    }
    // The end of a dialogue gives the link back (after the result of an
    // exchange still out).
    if (Machine.Stopped())
        LinkGate.Release(TLinkHolder::Multiformat);
}

void TMultiformatPage::ASI6PgmTimerTimer()
{
    // Makes each tick a single shot. The timer runs again only if Tick arms it anew, which
    // SyncMachine sees by the changed count; a slow step can therefore not be overtaken by the
    // next tick.
    if (TTimer* t = form_->ASI6PgmTimer)
        t->SetEnabled(false);
    Machine.Tick();
    SyncMachine();
}

// Hands the result of a finished exchange to the machine unchanged. The value -1 is also what
// SyncMachine reports for a send that never started. The sync afterwards may release the link if
// this answer ended the dialogue.
void TMultiformatPage::ExchangeEnded(int32_t AnswerStatus)
{
    Machine.Answered(AnswerStatus);
    SyncMachine();
}

// ---- status and settings ------------------------------------------------------------

void TMultiformatPage::Query_ASI6_ButtonClick()
{
    if (!Idle())
        return;
    // The lamps go back to the changed colour before the query is sent, so they no longer claim an
    // earlier result, even if the query then cannot start.
    for (QLabel* l : {Panel89, Panel90, Panel99, Panel100, Panel103, Panel104})
        SetPanelColor(l, LampChanged);
    SendSetting(rsAsi6StatusQuery, Asi6StatusQueryFrame(), Panel87);
}

// Shared end of the single-frame commands. The lamp takes the sent colour only once the command
// has really started; after a refusal it keeps the colour it had.
void TMultiformatPage::SendSetting(int32_t state, const std::string& frame, QLabel* lamp)
{
    // A question's event loop may have let another exchange start; the
    // dispatcher sends the status query for this command.
    if (!StartLinkCommand(TLinkHolder::Command, state, &frame, &TFormRd::StartSendTo))
        return;
    SetPanelColor(lamp, LampSent);
}

// While typing, only the colours change, and on both edits, since Enter evaluates the two
// together. On Enter each text gives its first number, and the corrected values are written back
// as tag and text: 500 entered as NCO comes back as 1000 and "  1000 Hz".
void TMultiformatPage::Asi6NcoPllKey(bool enter)
{
    if (!enter) {
        SetPanelColor(Edit14, EditTyping);
        SetPanelColor(Edit15, EditTyping);
        return;
    }
    SetPanelColor(Edit14, EditDone);
    SetPanelColor(Edit15, EditDone);
    const TAsi6Clock c =
        Asi6NcoPll(FirstNumberInText(ToAnsi(Edit14->text())), FirstNumberInText(ToAnsi(Edit15->text())));
    SetTag(Edit14, c.Nco);
    SetCaption(Edit14, "  " + std::to_string(c.Nco) + " Hz");
    // In this case c.Pll holds the fallback of 5,000,000 Hz, which the lines below put into the
    // edit in place of the number entered.
    if (!c.PllFound)
        SetCaption(form_->CommentLabel1, "PLL Frequency Error !");
    SetTag(Edit15, c.Pll);
    SetCaption(Edit15, "  " + std::to_string(c.Pll) + " Hz");
}

void TMultiformatPage::SettingChanged(QLabel* lamp) { SetPanelColor(lamp, LampChanged); }

void TMultiformatPage::ASI6LoadNCOFormat_ButtonClick()
{
    if (!Idle())
        return;
    // The edits as after Enter; the search for the PLL frequency entered
    // decides whether the synthesiser block goes with the settings.
    const TAsi6Clock entered =
        Asi6NcoPll(FirstNumberInText(ToAnsi(Edit14->text())), FirstNumberInText(ToAnsi(Edit15->text())));
    // This overwrites the edits, so the entered numbers had to be evaluated before it. After a
    // failed search Edit15 shows the fallback frequency, and a search made from that text would no
    // longer tell that the entered one was not found.
    Asi6NcoPllKey(true);
    TAsi6Clock clock = entered;
    if (clock.PllFound)
        clock = Asi6NcoPll(entered.Nco, TagOf(Edit15)); // the frequency the device will produce
    // PLL as clock source with high priority and 188-byte packets gives 0x01 + 0x20 + 0x80 = 0xA1.
    // The packet format is tested against item 0, the "188" entry.
    const uint8_t F =
        Asi6OutputFlags(RadioGroup7->ItemIndex(), PSIpriorityASICheckBox->isChecked(), RadioGroup6->ItemIndex() == 0);
    std::string stamp;
    // Each command has its own stamp number: 1 for these settings, 2 for the PCR corrector, 3 for
    // the general filter and 4 for the PID filter program.
    BuildProgrammingStamp(1, stamp);
    // The frame is finished before the question is asked, so what goes out is the state of the
    // controls at the moment of the click.
    const std::string frame = Asi6GeneralSettingsFrame(F, stamp, clock);
    if (!ConfirmYesNo(FromAnsi(Text(91)), QPoint(450, 260)))
        return;
    SendSetting(rsAsi6GeneralSettings, frame, Panel89);
}

void TMultiformatPage::SetASI6PCRcorrectorButton()
{
    if (!Idle())
        return;
    std::string stamp;
    BuildProgrammingStamp(2, stamp);
    SendSetting(rsAsi6PcrCorrector, Asi6PcrCorrectorFrame(RadioGroup8->ItemIndex() != 0, stamp), Panel90);
}

void TMultiformatPage::SetASIGeneralFilterButtonClick()
{
    if (!Idle())
        return;
    if (!ConfirmYesNo(FromAnsi(Text(93)), QPoint(460, 480)))
        return;
    // Packs the boxes into one word: enabled inputs in bits 0..5, removers in 16..21, filters in
    // 24..29, the rest zero. Input 1 enabled with its remover, plus the filter of input 2, gives
    // 0x00000001 + 0x00010000 + 0x02000000 = 0x02010001.
    uint32_t filter = 0;
    for (int i = 0; i < 6; ++i) {
        const size_t k = static_cast<size_t>(i);
        filter |= (IsChecked(CheckBox18to23[k]) ? 1u : 0u) << i;
        filter |= (IsChecked(CheckBox24to29[k]) ? 1u : 0u) << (16 + i);
        filter |= (IsChecked(CheckBox76to81[k]) ? 1u : 0u) << (24 + i);
    }
    // Bit 29 is the highest in use, so the value stays positive as a signed number. It is stored
    // before the send and so does not depend on the command being started.
    Asi6GeneralFilter = static_cast<int32_t>(filter);
    std::string stamp;
    BuildProgrammingStamp(3, stamp);
    SendSetting(rsAsi6GeneralFilter, Asi6GeneralFilterFrame(filter, stamp), Panel104);
}

// ---- PID filter program -------------------------------------------------------------

void TMultiformatPage::ShowAsi6PidFilterProgram()
{
    // An editing still open would write its text into the redrawn grid.
    CommitCellEditor(StringGrid8);
    // Reads the stream again. Cell edits reach the stream only through "Apply and Close", so a
    // redraw shows the program as last applied, loaded or read back.
    if (pidFilterModel_)
        pidFilterModel_->Reload();
}

// Modify opens the grid for editing and returns without a redraw; the other two commands close it
// again. The open cell is committed first in every case, so that its text counts as part of the
// grid when Apply reads the rows.
void TMultiformatPage::ASI6_Modify_Apply_Redraw(QToolButton* button)
{
    CommitCellEditor(StringGrid8);
    if (button == SpeedButton1) {
        StringGrid8->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
        return;
    }
    StringGrid8->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (button == SpeedButton2) {
        SetGaugeColour(Gauge10, GaugeApplied);
        // The order matters: the grid's rows go into the stream, the stream is sorted, and only
        // then is the grid redrawn from it. Redrawing first would replace the edits before they
        // were stored.
        PfGridToProgram(GridRowsOf(*pidFilterModel_), QZnet.PidFilterStream[1]);
        ArrangePidFilterProgram(QZnet.PidFilterStream[1], RadioGroup9->ItemIndex(), QZnet.TsPortOffset, true);
    }
    ShowAsi6PidFilterProgram();
}

void TMultiformatPage::ASI6_ArrangerRadioGroup9Click()
{
    // Sorts the stored program itself, not just its display, so the chosen order is also the order
    // a later save or load to the device works from.
    ArrangePidFilterProgram(QZnet.PidFilterStream[1], RadioGroup9->ItemIndex(), QZnet.TsPortOffset, true);
    ShowAsi6PidFilterProgram();
}

void TMultiformatPage::LoadASI6_PIDfilterPgmButtonClick()
{
    CommitCellEditor(StringGrid8);
    if (!Idle())
        return;
    // Redrawn before the question, so the user confirms with the stored program in view and not
    // with edits that were never applied.
    ShowAsi6PidFilterProgram();
    if (!ConfirmYesNo(FromAnsi(Text(86)), QPoint(20, 370))) {
        SetCaption(form_->CommentLabel1, "Load PID Filter Program ...   Cancel !");
        return;
    }
    if (!AcquireLink())
        return; // the link was taken while the question was open
    // File name and sort key are set before the start, because StartPidFilterLoad is given nothing
    // but the stamp.
    Machine.PidFilterFile = JoinPath(QZnet.ProgramDir, "\\ASI_PGM\\PIDfilt.dpi");
    Machine.SortKey = RadioGroup9->ItemIndex();
    std::string stamp;
    BuildProgrammingStamp(4, stamp);
    Machine.StartPidFilterLoad(stamp);
    SyncMachine();
}

// The caller has already asked the user. The sort key is taken from the panel now, so changing
// RadioGroup9 during the dialogue does not alter the key the machine was given.
void TMultiformatPage::ReadBackPidFilter()
{
    if (!AcquireLink())
        return;
    Machine.SortKey = RadioGroup9->ItemIndex();
    Machine.StartPidFilterReadBack();
    SyncMachine();
}

void TMultiformatPage::LoadPidFilterFile()
{
    TFileDialog* d = form_->OpenDialog9;
    if (!d)
        return;
    d->Title = "Load ASI PID Filter Program File from ...";
    d->DefaultExt = "dpi";
    d->Filter = "PID Filter PGM Files (*.dpi)|*.dpi|All files (*.*)|*.*";
    d->InitialDir = JoinPath(QZnet.ProgramDir, "\\ASI_PGM");
    if (!d->Execute()) {
        SetCaption(form_->CommentLabel1, "Load ASI PID Filter Program File from ...     Cancel.");
        return;
    }
    AnsiString comment;
    // The comment is filled on success and on failure, so it is shown before the result is tested.
    // A file of 316 bytes gives (316 - 256) div 6 = 10 entries.
    const bool loaded = LoadAsi6PidFilterFile(d->FileName, QZnet.PidFilterStream[1], comment);
    SetCaption(form_->CommentLabel1, comment);
    if (!loaded)
        return; // the program and the grid stay as they were
    // A file may hold its entries in any order, so they are brought into the order chosen on the
    // panel before they are shown.
    ArrangePidFilterProgram(QZnet.PidFilterStream[1], RadioGroup9->ItemIndex(), QZnet.TsPortOffset, true);
    ShowAsi6PidFilterProgram();
}

void TMultiformatPage::SavePidFilterFile()
{
    TFileDialog* d = form_->SaveDialog9;
    if (!d)
        return;
    d->Title = "Save ASI PID Filter Program as ...";
    d->DefaultExt = "dpi";
    d->Filter = "PID Filter PGM files (*.dpi)|*.dpi|All files (*.*)|*.*";
    d->InitialDir = JoinPath(QZnet.ProgramDir, "\\ASI_PGM");
    if (!d->Execute()) {
        SetCaption(form_->CommentLabel1, "Save ASI PID Filter Program as ...     Cancel.");
        return;
    }
    const AnsiString project = form_->ProjectName();
    AnsiString comment;
    // The stream is passed as writable because its head receives the ident, the project name and
    // the moment, so saving also changes the program in memory. The result is not needed here, as
    // the comment already tells success from failure.
    SaveAsi6PidFilterFile(QZnet.PidFilterStream[1], d->FileName, project, NowDayCount(), comment);
    SetCaption(form_->CommentLabel1, comment);
}

// ---- PSI inserters ------------------------------------------------------------------

void TMultiformatPage::ASI6_PSI_CheckBoxs_Click()
{
    // The page refresh sets the boxes with the IP page's CheckBox32 tagged.
    if (TIpProgrammerPage* ip = form_->IpProgrammerPage.IfBuilt(); ip && TagOf(ip->SwitchedOn[1]) != 0)
        return;
    // One click copies the boxes of all inserters, not only the one clicked. The entries belong to
    // output 1, the only output this panel programs.
    for (int m = 1; m <= InserterRows; ++m) {
        const size_t i = static_cast<size_t>(m - 1);
        TInserterEntry& e = PsiInserters[1][static_cast<size_t>(m)];
        e.Enabled = IsChecked(CheckBox82to93[i]);
        e.Reprogram = IsChecked(CheckBox94to105[i]);
        e.LoadUserPgm = IsChecked(CheckBox106to117[i]);
    }
}

void TMultiformatPage::Load_ASI6_PSIpgm_ButtonClick()
{
    if (!Idle())
        return;
    // Set just for the time the question is open and cleared right after it, before the answer is
    // looked at, so neither way out leaves it set.
    QZnet.UserBreak = true;
    int count = 0;
    for (int m = 1; m <= InserterRows; ++m) {
        // The mark is read from the inserter entries, which ASI6_PSI_CheckBoxs_Click keeps, and
        // not from the boxes. With inserters 2 and 5 marked, their two lamps take the to-program
        // colour and the caption ends in 2.
        const bool reprogram = PsiInserters[1][static_cast<size_t>(m)].Reprogram;
        count += reprogram ? 1 : 0;
        SetPanelColor(Panel107to118[static_cast<size_t>(m - 1)], reprogram ? InserterToProgram : InserterKept);
    }
    const AnsiString comment = "Load PSI Inserter program ...";
    SetCaption(form_->CommentLabel1, comment + "      Number of modules to reprogram: " + std::to_string(count));
    const bool yes = ConfirmYesNo(FromAnsi(Text(79)), QPoint(300, 340));
    QZnet.UserBreak = false;
    if (!yes) {
        SetCaption(form_->CommentLabel1, "Load PSI Inserter program ...   - Cancel.");
        return;
    }
    if (!AcquireLink())
        return; // the link was taken while the question was open
    // StartPsiLoad takes no arguments, so the project name has to be in place before it is called.
    Machine.ProjectName = form_->ProjectName();
    Machine.StartPsiLoad();
    SyncMachine();
}

// k is the inserter number counted from 1, as in the menu. No question is asked first; if the link
// is held elsewhere, the refusal is shown and the machine stays as it was.
void TMultiformatPage::ReadBackInserter(int k)
{
    if (!AcquireLink())
        return;
    Machine.ProjectName = form_->ProjectName();
    Machine.StartPsiReadBack(k);
    SyncMachine();
}

// ---- shown for the Diagnostics page -------------------------------------------------

void TMultiformatPage::SetQueryLamp(uint32_t bgr) { SetPanelColor(Panel87, bgr); }

// Shows what the device reported without sending anything. The radio groups are tested for null
// because they exist only after Build. Of the two edits only the texts are set here, and that is
// enough for a later load, since ASI6LoadNCOFormat_ButtonClick reads its numbers from the texts.
void TMultiformatPage::ShowReportedSettings(const TAsi6ReportEffects& e)
{
    if (RadioGroup6)
        RadioGroup6->SetItemIndex(e.PacketFormatItem);
    if (RadioGroup7)
        RadioGroup7->SetItemIndex(e.ClockSourceItem);
    if (RadioGroup8)
        RadioGroup8->SetItemIndex(e.PcrCorrectorItem);
    SetCaption(Edit14, e.NcoEditText);
    SetCaption(Edit15, e.PllEditText);
}
