// The ASI Remultiplexer Programmer page (QZ-720x).
#include "device/asi/forms/AsiProgrammerPage.h"

#include "common/forms/GridColumns.h"

#include "common/DateCodec.h"
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/MemoText.h"
#include "common/forms/RadioGroupBox.h"
#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "construction/forms/EditorWidgets.h"
#include "device/asi/AsiDiagnostics.h"
#include "device/asi/AsiOutputSettings.h"
#include "device/asi/AsiProgramFiles.h"
#include "device/asi/AsiProgramGrids.h"
#include "device/asi/AsiProgrammingMachine.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/forms/ProgramGridModels.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/forms/FormRd.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

constexpr uint32_t GridColour = 0xDAD9BC;
constexpr uint32_t FixedColour = 0x817E4E;
// The same value as AsiGaugeWorking, so the gauge looks the same before the first dialogue as
// during a load. SetGauge reads it as blue-green-red: 0x65633F is blue 0x65, green 0x63, red 0x3F.
constexpr uint32_t GaugeDesigned = 0x65633F;
constexpr uint32_t EditIdle = 0xD0E0E0;
constexpr uint32_t EditTyping = 0x00F0F0;
constexpr uint32_t PanelChanged = 0xA0B0B0;
constexpr uint32_t PanelSent = 0x00FFFF;
constexpr uint32_t PanelPcrSent = 0x00F0F0;
constexpr uint32_t PanelDesigned = 0xB0D0D0;
// Behind the captions of a clock and format choice not yet sent.
constexpr uint32_t PendingBacking = 0x505850;
// AnswerTimer interval for the NCO and PCR corrector commands. The programming dialogue brings its
// own interval with each exchange, so both commands set this one again before they start.
constexpr int32_t SettingsAnswerMs = 300;
// Put into QZnet.LoadWaitTime before a PID filter load starts. SendExchange overwrites it with the
// WaitMs of each Load exchange.
constexpr int32_t PidLoadWaitMs = 12000;

const char* const PidFileFilter = "PID Filter PGM Files (*.dpf)|*.dpf|All files (*.*)|*.*";
const char* const PidSaveFilter = "PID Filter PGM files (*.dpf)|*.dpf|All files (*.*)|*.*";
const char* const PsiLoadFilter =
    "PSI Info Files (*.dat)|*.dat|PSI Program Files (*.da)|*.da|All files (*.*)|*.*";
const char* const PsiSaveFilter = "PSI Inserter PGM files (*.da)|*.da|All files (*.*)|*.*";

// A language text, or the built-in one while the language table has none.
AnsiString TextOf(int index, const char* builtIn)
{
    // The index is not checked here, so callers must pass one that exists in the table. An empty
    // entry counts as no translation; the result is a copy, so the caller does not depend on the
    // table afterwards.
    const AnsiString& t = LanguageTexts[static_cast<size_t>(index)];
    return t.empty() ? AnsiString(builtIn) : t;
}

// The two program grids: drawn from their images as they are scrolled.
QTableView* MakeProgramGrid(QWidget* parent, const char* name, TGridModel* model, int defaultWidth,
                            const int* widths, int widthCount)
{
    QTableView* g = MakeGridView(parent, name, model, {});
    g->horizontalHeader()->setDefaultSectionSize(defaultWidth);
    // widthCount must not exceed the length of widths, which arrives as a bare pointer. Columns
    // past widthCount keep defaultWidth.
    for (int c = 0; c < widthCount; ++c)
        g->setColumnWidth(c, widths[c]);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    g->setProperty("GridColour", GridColour);
    g->setProperty("Color", GridColour);
    g->setProperty("FixedColor", FixedColour);
    return g;
}

std::string AsiPgmFolder() { return JoinPath(QZnet.ProgramDir, "\\ASI_PGM"); }

// The page's file commands share OpenDialog9 and SaveDialog9 between PID filter and PSI files.
// Each command therefore sets all four fields before Execute; a field left out would still show
// what the previous command put there.
void PrepareDialog(TFileDialog* d, const char* title, const char* ext, const char* filter)
{
    d->Title = title;
    d->DefaultExt = ext;
    d->Filter = filter;
    d->InitialDir = AsiPgmFolder();
}

} // namespace

// The machine works on the global QZnet and reaches the page only through three callbacks. They
// capture this, which holds because the page owns the machine and both end together.
TAsiProgrammerPage::TAsiProgrammerPage(TFrame* form)
    : QObject(form), form_(form), machine_(std::make_unique<TAsiProgrammer>(QZnet))
{
    setObjectName("AsiProgrammerPage");
    machine_->Send = [this](const TAsiExchange& e) { SendExchange(e); };
    // ViewInput is read when the machine calls, not when the callback is set, so the grid follows
    // the input BeforeDialogue copied from RadioGroup3 last.
    machine_->ShowPidFilter = [this] { ShowAsiPidFilterProgram(machine_->ViewInput); };
    machine_->ShowPsi = [this] { ShowAsiPsiProgram(); };
}

// The page goes with the main window, together with the timer and the hook
// that call it.
TAsiProgrammerPage::~TAsiProgrammerPage() = default;

// ---- building ------------------------------------------------------------------------

void TAsiProgrammerPage::Build(QWidget* sheet)
{
    // A sheet that already has a layout of another kind gives a null pointer here; Panel9 is then
    // a child of the sheet but is not placed by any layout.
    auto* outer = sheet->layout() ? qobject_cast<QVBoxLayout*>(sheet->layout()) : new QVBoxLayout(sheet);
    Panel9 = new QGroupBox(sheet);
    Panel9->setObjectName("Panel9");
    if (outer)
        outer->addWidget(Panel9);
    auto* row = new QHBoxLayout(Panel9);
    auto* pid = new QWidget(Panel9);
    auto* psi = new QWidget(Panel9);
    auto* settings = new QWidget(Panel9);
    // The PID filter grid and the settings as wide as they need; the PSI
    // grid, whose packets are wider than any window, takes the rest.
    row->addWidget(pid);
    row->addWidget(psi, 1);
    row->addWidget(settings);
    BuildPidFilterPanel(pid);
    BuildPsiPanel(psi);
    BuildSettingsPanel(settings);
    // Must follow the three panel builders, since it connects the widgets they create.
    ConnectCommands();

    // Start values: the QZ-720x panel shown, both programs drawn.
    Panel9->show();
    ShowAsiPidFilterProgram(0);
    ShowAsiPsiProgram();
    // The PID filter grid shows its four columns whole, as wide as the
    // program drawn makes them.
    ShowAllColumns(AsiPdfGrid);
}

void TAsiProgrammerPage::BuildPidFilterPanel(QWidget* parent)
{
    auto* l = new QGridLayout(parent);
    // The model is made with pdfInput_, the input number that ShowAsiPidFilterProgram changes
    // before it asks for a reload.
    pdfModel_ = MakeAsiPidFilterModel(QZnet.AsiPidFilterStream, pdfInput_, this);
    AsiPdfGrid = MakeProgramGrid(parent, "AsiPdfGrid", pdfModel_, 58, AsiPdfGridColumnWidths, 4);
    RadioGroup3 = new TRadioGroupBox("  View  ", {"ASI-1", "ASI-2", "ASI-3", "ASI-4", "ASI-5", "ASI-6", "ASI-7", "ASI-8"},
                                     "RadioGroup3", parent);
    RadioGroup3->SetItemIndex(0);
    LoadASI_PID_Filterpgm_Button = MakeButton(parent, "LoadASI_PID_Filterpgm_Button", "Load PID Filter program to Device");
    GroupBox1 = new QGroupBox("  Load program into  ", parent);
    GroupBox1->setObjectName("GroupBox1");
    auto* boxes = new QGridLayout(GroupBox1);
    const char* names[] = {"CheckBox60", "CheckBox61", "CheckBox62", "CheckBox63"};
    const char* captions[] = {"PID Filter 1 - 2", "PID Filter 3 - 4", "PID Filter 5 - 6", "PID Filter 7 - 8"};
    // Addresses of the member pointers, so that one loop can create the boxes and fill the
    // members. The order matters: box i stands for pair i in PairTicked and in ShowPidFilterPairs.
    QCheckBox** members[] = {&CheckBox60, &CheckBox61, &CheckBox62, &CheckBox63};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QCheckBox(QString::fromLatin1(captions[i]), GroupBox1);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setChecked(true);
        // Fills column by column: i = 0 and 1 go to rows 0 and 1 of column 0, i = 2 and 3 to rows
        // 0 and 1 of column 1.
        boxes->addWidget(b, i % 2, i / 2);
        *members[i] = b;
    }
    Enable_All_ASI_PIDsButton = MakeButton(parent, "Enable_All_ASI_PIDsButton", "Enable All PIDs");
    // The grid above its choices, so the PSI grid beside it keeps room.
    RadioGroup3->SetColumns(4);
    l->addWidget(AsiPdfGrid, 0, 0, 1, 2);
    l->addWidget(RadioGroup3, 1, 0, 1, 2);
    l->addWidget(GroupBox1, 2, 0, 1, 2);
    l->addWidget(Enable_All_ASI_PIDsButton, 3, 0);
    l->addWidget(LoadASI_PID_Filterpgm_Button, 4, 0, 1, 2);
    l->setRowStretch(0, 1);
    l->setColumnStretch(1, 1);
}

void TAsiProgrammerPage::BuildPsiPanel(QWidget* parent)
{
    auto* l = new QVBoxLayout(parent);
    psiModel_ = MakeAsiPsiProgramModel(QZnet.PsiPgmStream, this);
    AsiPsiGrid = MakeProgramGrid(parent, "AsiPsiGrid", psiModel_, 35, AsiPsiGridColumnWidths, 8);
    LoadASI_PSI_Button = MakeButton(parent, "LoadASI_PSI_Button", "Load PSI Inserter program to Device");
    ClearASI_PSI_Button = MakeButton(parent, "ClearASI_PSI_Button", "Clear PSI Program");
    l->addWidget(AsiPsiGrid, 1);
    l->addWidget(LoadASI_PSI_Button);
    l->addWidget(ClearASI_PSI_Button);
}

void TAsiProgrammerPage::BuildSettingsPanel(QWidget* parent)
{
    auto* l = new QVBoxLayout(parent);
    auto* box = new QGroupBox(parent);
    box->setObjectName("AsiGeneralSettings");
    auto* g = new QGridLayout(box);
    Label121 = MakeLabel(box, "Label121", "General Settings");
    // The Tag takes the settings byte when ShowReadBackSettings receives one from the device.
    Label121->setProperty("Tag", 0);
    Label122 = MakeLabel(box, "Label122", "NCO Data Rate");
    Label123 = MakeLabel(box, "Label123", "bit/sec");
    // A rate in bit/s with two leading blanks, the same form ShowReadBackSettings writes. The Tag
    // set below holds the NCO value instead, which is an eighth of the rate.
    Edit6 = new QLineEdit("  38014000", box);
    Edit6->setObjectName("Edit6");
    Edit6->setProperty("Tag", 0);
    SetPanelColor(Edit6, EditIdle);
    Edit6->setMaximumWidth(100); // a data rate of nine digits; the PSI grid beside keeps the room
    RadioButton22 = new QRadioButton("Use Clock and Format from Primary Stream", box);
    RadioButton22->setObjectName("RadioButton22");
    RadioButton22->setProperty("Tag", 0);
    RadioButton23 = new QRadioButton("Use NCO and 188 Byte/packet", box);
    RadioButton23->setObjectName("RadioButton23");
    RadioButton24 = new QRadioButton("Use NCO and 204 Byte/packet", box);
    RadioButton24->setObjectName("RadioButton24");
    RadioButton23->setChecked(true);
    Button4 = MakeButton(box, "Button4", "Set NCO and Format");
    Button3 = MakeButton(box, "Button3", "Read back Settings");
    Label127 = MakeLabel(box, "Label127", "Output Clock and Packet Format");
    Label128 = MakeLabel(box, "Label128", "PCR Corrector");
    SpeedButton45 = new QToolButton(box);
    SpeedButton45->setObjectName("SpeedButton45");
    SpeedButton45->setText("Switched On");
    // The Tag carries the bits from which the corrector frame is built. ASI_pCR_Corrector_Button
    // sets it from the button's state before using it, so the button state is what counts.
    SpeedButton45->setProperty("Tag", 0);
    SpeedButton46 = new QToolButton(box);
    SpeedButton46->setObjectName("SpeedButton46");
    SpeedButton46->setText("Switched Off");
    auto* pcrGroup = new QButtonGroup(box);
    for (QToolButton* b : {SpeedButton45, SpeedButton46}) {
        b->setCheckable(true);
        pcrGroup->addButton(b);
    }
    // In an exclusive group checking one button raises the other. ShowReadBackSettings relies on
    // this: to show the corrector as off it checks SpeedButton46 rather than unchecking
    // SpeedButton45.
    pcrGroup->setExclusive(true);
    SpeedButton45->setChecked(true);
    Panel81 = new QLabel(box);
    Panel81->setObjectName("Panel81");
    Panel81->setFixedHeight(6);
    SetPanelColor(Panel81, PanelDesigned);

    // r moves on only with the last widget of a row. Label122 and Edit6 are added with plain r and
    // Label123 with r++, so the three share row 1 and the next label starts row 2.
    int r = 0;
    g->addWidget(Label121, r++, 0, 1, 3);
    g->addWidget(Label122, r, 0);
    g->addWidget(Edit6, r, 1);
    g->addWidget(Label123, r++, 2);
    g->addWidget(Label127, r++, 0, 1, 3);
    g->addWidget(RadioButton22, r++, 0, 1, 3);
    g->addWidget(RadioButton23, r++, 0, 1, 3);
    g->addWidget(RadioButton24, r++, 0, 1, 3);
    g->addWidget(Button4, r, 0);
    g->addWidget(Button3, r++, 1, 1, 2);
    g->addWidget(Label128, r, 0);
    g->addWidget(SpeedButton45, r, 1);
    g->addWidget(SpeedButton46, r++, 2);
    g->addWidget(Panel81, r++, 0, 1, 3);

    Gauge7 = new QProgressBar(parent);
    Gauge7->setObjectName("Gauge7");
    // The same 100 and 20 the machine starts with, so page and machine agree before the first
    // dialogue.
    SetGauge(100, 20, GaugeDesigned);
    Memo5 = new QPlainTextEdit(parent);
    Memo5->setObjectName("Memo5");
    Memo5->setReadOnly(true);
    Memo5->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo5->setPlainText(" Comment:");
    l->addWidget(box);
    l->addWidget(Gauge7);
    l->addWidget(Memo5, 1);
}

void TAsiProgrammerPage::ConnectCommands()
{
    connect(RadioGroup3, &TRadioGroupBox::clicked, this, [this] { RadioGroup3Click(); });
    connect(LoadASI_PID_Filterpgm_Button, &QPushButton::clicked, this, [this] { LoadASI_PID_Filterpgm_ButtonClick(); });
    connect(Enable_All_ASI_PIDsButton, &QPushButton::clicked, this, [this] { Enable_All_ASI_PIDsButtonClick(); });
    connect(LoadASI_PSI_Button, &QPushButton::clicked, this, [this] { LoadASI_PSI_ButtonClick(); });
    connect(ClearASI_PSI_Button, &QPushButton::clicked, this, [this] { ClearASI_PSI_ButtonClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { ASI_SetNCOandFormat(); });
    // DiagnosticsPage is looked up at the click, not while connecting. The values read come back
    // to this page through ShowReadBackSettings.
    connect(Button3, &QPushButton::clicked, this, [this] { form_->DiagnosticsPage->ASI_Diagnostics_Button(); });
    for (QToolButton* b : {SpeedButton45, SpeedButton46})
        connect(b, &QToolButton::clicked, this, [this] { ASI_pCR_Corrector_Button(); });
    // Qt emits clicked for a user's action but not for setChecked. A choice read back from the
    // device can therefore be checked by code without being marked as pending again.
    for (QRadioButton* b : {RadioButton22, RadioButton23, RadioButton24})
        connect(b, &QRadioButton::clicked, this, [this] { ASI_Format_RadioButton(); });
    // Return takes the rate over, other edits only mark it as being typed. textEdited is not
    // emitted when code sets the text, so the rewriting in RateEntry does not bring the typing
    // colour back.
    connect(Edit6, &QLineEdit::returnPressed, this, [this] { Edit6KeyPress(true); });
    connect(Edit6, &QLineEdit::textEdited, this, [this] { Edit6KeyPress(false); });

    // The menu commands: the QZ-720x branches (the QZ-7206 panel has its own
    // branches of the PID filter commands).
    auto menu = [this](QAction* a, void (TAsiProgrammerPage::*handler)(), bool qz720xOnly) {
        // An action that does not exist is skipped. MultiformatSelected is tested inside the
        // handler, at each trigger, so switching panels later takes effect without connecting
        // anew.
        if (a)
            connect(a, &QAction::triggered, this, [this, handler, qz720xOnly] {
                if (!qz720xOnly || !MultiformatSelected)
                    (this->*handler)();
            });
    };
    menu(form_->LoadASIPIDFilterPGM, &TAsiProgrammerPage::LoadASIPIDFilterPGMClick, true);
    menu(form_->SavePIDFilterpgmasQZ720x1, &TAsiProgrammerPage::SavePIDFilterpgmasQZ720x1Click, true);
    menu(form_->ReadbackASIPIDFilterprogram1, &TAsiProgrammerPage::ReadbackASIPIDFilterprogram1Click, true);
    menu(form_->LoadASIPSIPGMPSIinfodatfromASIversion1,
         &TAsiProgrammerPage::LoadASIPSIPGMPSIinfodatfromASIversion1Click, false);
    menu(form_->SavePSIpgmasQZ720x1, &TAsiProgrammerPage::SavePSIpgmasQZ720x1Click, false);
    menu(form_->ReadbackASIPSIprogram1, &TAsiProgrammerPage::ReadbackASIPSIprogram1Click, false);
    menu(form_->StopReadback1, &TAsiProgrammerPage::StopReadback1Click, false);

    // The timer belongs to the form; the page only hooks its tick. AfterDialogue sets its Tag,
    // interval and state from the machine.
    if (form_->ASI_pgm_Timer)
        form_->ASI_pgm_Timer->OnTimer = [this] { ASI_pgm_TimerTimer(); };
}

// ---- views ------------------------------------------------------------------------------

void TAsiProgrammerPage::ShowAsiPidFilterProgram(int Input)
{
    // The model is null until Build has made the panels.
    if (!pdfModel_)
        return;
    // Keeps the input inside the eight the group offers: -1, as for no choice, becomes 0, and 9
    // would become 7.
    pdfInput_ = std::clamp(Input, 0, 7);
    pdfModel_->Reload();
}

void TAsiProgrammerPage::ShowAsiPsiProgram()
{
    if (psiModel_)
        psiModel_->Reload();
}

void TAsiProgrammerPage::RadioGroup3Click() { ShowAsiPidFilterProgram(RadioGroup3->ItemIndex()); }

// ---- the programming dialogue --------------------------------------------------------------

void TAsiProgrammerPage::SetGauge(int32_t max, int32_t progress, uint32_t bgr)
{
    // The maximum is raised to at least 1 because Qt shows a bar with the range 0 to 0 as a busy
    // indicator.
    Gauge7->setRange(0, std::max(1, max));
    // QProgressBar ignores a value outside its range and would keep the old one, so the value is
    // clamped: 120 of 100 shows as 100. The Progress property keeps the number as it was given.
    Gauge7->setValue(std::clamp(progress, 0, std::max(1, max)));
    Gauge7->setProperty("Progress", progress);
    Gauge7->setProperty("Color", static_cast<uint>(bgr & 0xFFFFFF));
    QPalette p = Gauge7->palette();
    p.setColor(QPalette::Highlight, ColorFromBgr(bgr));
    Gauge7->setPalette(p);
}

void TAsiProgrammerPage::SetComment(const std::string& ansiText) { SetCaption(form_->CommentLabel1, ansiText); }

// The quick test a command makes before it changes anything on the page. It does not reserve the
// link, so the programming commands call AcquireLink once the question has been answered.
bool TAsiProgrammerPage::LinkFree() { return LinkFreeForCommand(); }

bool TAsiProgrammerPage::AcquireLink()
{
    // The dialogue holds the device link from its first request to its end.
    if (LinkGate.TryAcquire(TLinkHolder::AsiProgramming))
        return true;
    SetComment(LinkGate.RefusalText());
    return false;
}

// The armed timer alone is not enough: a dialogue can have ended while its last exchange is still
// out. AfterDialogue uses the same two conditions to decide when the link is given back.
bool TAsiProgrammerPage::DialogueRunning() const { return machine_->Running() || machine_->ExchangeOpen(); }

// Called by the machine from inside a step, so it runs between BeforeDialogue and AfterDialogue.
// It reports only whether the exchange started; its result arrives later through ExchangeEnded.
void TAsiProgrammerPage::SendExchange(const TAsiExchange& e)
{
    // Set before the start, so the interval is in force when the exchange ends.
    form_->AnswerTimer->SetInterval(e.AnswerTimerInterval);
    bool started = false;
    if (FormRd) {
        if (e.Worker == TAsiWorker::Load) {
            // Only a Load exchange uses this wait. It must be set before StartLoad, which takes no
            // wait of its own.
            QZnet.LoadWaitTime = e.WaitMs;
            started = FormRd->StartLoad(QZnet.DeviceIp, TLinkHolder::AsiProgramming);
        } else {
            started = FormRd->StartSendTo(QZnet.DeviceIp, TLinkHolder::AsiProgramming);
        }
    }
    // Not sent: no answer of another exchange may pass for this one; the
    // dialogue's own time-out ends it.
    if (!started)
        machine_->ExchangeRefused();
}

// Copies the widgets into the machine. It must run before each entry into the machine, with
// AfterDialogue following, because the machine works on its own copies of the controls and would
// otherwise decide on old ticks or an old input.
void TAsiProgrammerPage::BeforeDialogue()
{
    TAsiProgrammer& m = *machine_;
    QCheckBox* boxes[] = {CheckBox60, CheckBox61, CheckBox62, CheckBox63};
    for (size_t i = 0; i < 4; ++i)
        m.PairTicked[i] = boxes[i]->isChecked();
    // The group may have no choice, given as -1; the machine then shows the first input.
    m.ViewInput = std::max(0, RadioGroup3->ItemIndex());
    // Kept for comparison. AfterDialogue writes the comment line only if the machine changed the
    // text, so an unchanged caption is not set again.
    commentBefore_ = ToAnsi(form_->CommentLabel1->text());
    // isHidden tells whether the label itself was hidden. isVisible would also be false while a
    // parent is not shown, and the label would be taken for switched off.
    commentVisibleBefore_ = !form_->CommentLabel1->isHidden();
    m.Comment = commentBefore_;
    m.CommentVisible = commentVisibleBefore_;
}

// Copies the machine's state back into the widgets, then the timer, and last the link. It runs
// after each call into the machine, including calls that changed nothing, so every part must stand
// being repeated.
void TAsiProgrammerPage::AfterDialogue()
{
    TAsiProgrammer& m = *machine_;
    QCheckBox* boxes[] = {CheckBox60, CheckBox61, CheckBox62, CheckBox63};
    for (size_t i = 0; i < 4; ++i)
        boxes[i]->setChecked(m.PairTicked[i]);
    for (; memoShown_ < m.Memo.size(); ++memoShown_)
        AddMemoLine(Memo5, m.Memo[memoShown_]);
    if (m.Comment != commentBefore_)
        SetComment(m.Comment);
    if (m.CommentVisible != commentVisibleBefore_)
        form_->CommentLabel1->setVisible(m.CommentVisible);
    // DeviceType 0 means no type has been read. The panel is asked for with IfBuilt, so a panel
    // not yet built is left alone.
    if (TDevicePanel* panel = form_->DevicePanel.IfBuilt(); m.DeviceType != 0 && panel)
        SetTag(panel->Label2, m.DeviceType);
    SetGauge(m.GaugeMax, m.GaugeProgress, m.GaugeColour);
    // Three cases: the machine's timer is off, so the form's goes off; it was armed anew, so it
    // restarts; or it is still on with the same ArmCount, and then the running interval is left
    // alone. Restarting in the last case would let answers that change nothing push the time-out
    // back.
    if (TTimer* t = form_->ASI_pgm_Timer) {
        t->Tag = m.Tag;
        if (!m.TimerEnabled) {
            t->SetEnabled(false);
        } else if (m.ArmCount != armCount_) {
            // Switched off and on again so that a full interval counts from now, even if the timer
            // was already running.
            t->SetEnabled(false);
            t->SetInterval(m.TimerInterval);
            t->SetEnabled(true);
        }
    }
    armCount_ = m.ArmCount;
    // The end of the dialogue gives the link back (after the result of an
    // exchange still out).
    if (!m.Running() && !m.ExchangeOpen())
        LinkGate.Release(TLinkHolder::AsiProgramming);
}

void TAsiProgrammerPage::ASI_pgm_TimerTimer()
{
    // Makes the tick a single shot: the timer stays off while the step runs, and only a step that
    // arms the machine's timer again starts it in AfterDialogue.
    if (TTimer* t = form_->ASI_pgm_Timer)
        t->SetEnabled(false);
    BeforeDialogue();
    machine_->Tick();
    AfterDialogue();
}

// The result of Answered is not needed here. AfterDialogue runs for a dropped answer too, since
// the end of a late exchange can be the moment the link is given back.
void TAsiProgrammerPage::ExchangeEnded(int32_t AnswerStatus)
{
    BeforeDialogue();
    machine_->Answered(AnswerStatus);
    AfterDialogue();
}

// ---- the four start commands -------------------------------------------------------------

void TAsiProgrammerPage::LoadASI_PID_Filterpgm_ButtonClick()
{
    // Tested before the timer and the memo are touched, so a command refused here leaves a running
    // dialogue undisturbed.
    if (!LinkFree())
        return;
    form_->ASI_pgm_Timer->SetEnabled(false);
    // The machine's flag goes off with the form's timer. Left on, DialogueRunning would report a
    // dialogue while the question is still open.
    machine_->TimerEnabled = false;
    Memo5->clear();
    AddMemoLine(Memo5, " Load PID Filter program to Device");
    AddMemoLine(Memo5, " ");
    SetComment("PID Filter Programmer switched on.");
    QZnet.RequestState = rsAsiProgrammingStep;
    SetGauge(100, 1, AsiGaugeWorking);
    form_->ASI_pgm_Timer->Tag = apPidLoadNoDevice;
    if (!ConfirmYesNo(FromAnsi(TextOf(86, "Are you sure you would like to reprogram the PID Filter ?")), QPoint(10, 350))) {
        SetComment("Load PID Filter program to Device ...    Cancel.");
        return;
    }
    // The link is taken only after Yes, so an open question does not block other commands. From
    // here on each early return must release it.
    if (!AcquireLink())
        return; // taken while the question was open
    TMemoryStream& image = QZnet.AsiPidFilterStream;
    image.SetPosition(0);
    // StartPidFilterLoad expects the stream at the full image size, so it is set here whatever a
    // file or an edit left behind.
    image.SetSize(AsiPidFilterImageSize);
    const std::string file = JoinPath(QZnet.ProgramDir, "\\ASI_PGM\\PIDfilt.dpf");
    std::error_code ec;
    // The overload with an error code does not throw. If the folder cannot be made, the failure
    // shows when the file is written.
    std::filesystem::create_directories(AsiPgmFolder(), ec);
    // The image is stored on disk before the device is touched, and a failed write ends the
    // command.
    if (!WriteAsiPidFilterImage(file, image)) {
        SetComment("Cannot write  " + file);
        // AfterDialogue, which normally gives the link back, is not reached on this path.
        LinkGate.Release(TLinkHolder::AsiProgramming);
        return; // the load does not start
    }
    QZnet.LoadWaitTime = PidLoadWaitMs;
    machine_->Memo.clear();
    // Reset together with Memo.clear(). With memoShown_ left at 12 and Memo emptied, the first 12
    // lines of the new dialogue would never appear.
    memoShown_ = 0;
    BeforeDialogue();
    // Sends the first request during the call itself, through SendExchange, so the ticks must have
    // been copied before. AfterDialogue then starts the form's timer with the Tag the machine
    // armed.
    machine_->StartPidFilterLoad();
    AfterDialogue();
}

void TAsiProgrammerPage::ReadbackASIPIDFilterprogram1Click()
{
    if (!LinkFree())
        return;
    form_->ASI_pgm_Timer->SetEnabled(false);
    machine_->TimerEnabled = false;
    if (TIpProgrammerPage* ip = form_->IpProgrammerPage)
        ip->ClearReadBackGauge();
    if (!ConfirmYesNo("Are you sure you would like to read back PID Filter program from device ?", QPoint(20, 200))) {
        SetComment("Read back PID Filter program ...    - Cancel");
        return;
    }
    if (!AcquireLink())
        return; // taken while the question was open
    // Cleared only once the link is held, so a cancelled read back leaves the previous report in
    // place. The load commands clear it before they ask.
    Memo5->clear();
    AddMemoLine(Memo5, " Read back PID Filter program from Device");
    AddMemoLine(Memo5, " ");
    SetGauge(100, 5, AsiGaugeReading);
    form_->ASI_pgm_Timer->Tag = apPidReadNoDevice;
    QZnet.RequestState = rsAsiProgrammingStep;
    machine_->Memo.clear();
    memoShown_ = 0;
    BeforeDialogue();
    machine_->StartPidFilterReadBack();
    AfterDialogue();
}

void TAsiProgrammerPage::LoadASI_PSI_ButtonClick()
{
    if (!LinkFree())
        return;
    form_->ASI_pgm_Timer->SetEnabled(false);
    machine_->TimerEnabled = false;
    Memo5->clear();
    AddMemoLine(Memo5, " Load PSI Inserter program to Device");
    AddMemoLine(Memo5, " ");
    SetComment("PSI Inserter Programmer switched on.");
    // Measured before the question, so the memo line about the size is there while the user
    // decides. The count includes the first empty chunk: data in chunks 0 to 2 and 0xFF throughout
    // chunk 3 gives 4, and an image of 0xFF alone gives 1.
    const TPsiMeasure measure = MeasurePsiProgram(QZnet.PsiPgmStream);
    // Filling up a short image changes what the grid draws from, so it is drawn again.
    if (measure.Enlarged)
        ShowAsiPsiProgram();
    AddMemoLine(Memo5, measure.MemoLine);
    // StartPsiLoad expects the number of 1024-byte chunks here, so it must be set before the
    // start.
    QZnet.LoopIndex = measure.Chunks;
    QZnet.RequestState = rsAsiProgrammingStep;
    SetGauge(100, 1, AsiGaugeWorking);
    form_->ASI_pgm_Timer->Tag = apPsiLoadNoDevice;
    if (!ConfirmYesNo(FromAnsi(TextOf(90, "Are you sure you would like to reprogram the PSI Inserter ?")),
                      QPoint(250, 350))) {
        SetComment("Load PSI Inserter program to Device ...    Cancel.");
        return;
    }
    if (!AcquireLink())
        return; // taken while the question was open
    std::error_code ec;
    std::filesystem::create_directories(AsiPgmFolder(), ec);
    const std::string file = JoinPath(QZnet.ProgramDir, "\\ASI_PGM\\PSIpgm.da");
    const AnsiString saved = SaveAsiPsiPgm(file, QZnet.PsiPgmStream);
    // SaveAsiPsiPgm reports by text alone; rfind with position 0 tests whether the text begins
    // with these words. If the wording changes there, this test must change too, or a load would
    // start after a failed save.
    if (saved.rfind("Cannot write", 0) == 0) {
        SetComment(saved);
        LinkGate.Release(TLinkHolder::AsiProgramming);
        return; // the load does not start
    }
    AddMemoLine(Memo5, " PSI Inserter program saved as ...");
    AddMemoLine(Memo5, " \\ASI_PGM\\PSIpgm.da");
    AddMemoLine(Memo5, " ");
    // StartPsiLoad expects the stream at its beginning, wherever saving left the position.
    QZnet.PsiPgmStream.SetPosition(0);
    machine_->Memo.clear();
    memoShown_ = 0;
    BeforeDialogue();
    machine_->StartPsiLoad();
    AfterDialogue();
}

void TAsiProgrammerPage::ReadbackASIPSIprogram1Click()
{
    if (!LinkFree())
        return;
    form_->ASI_pgm_Timer->SetEnabled(false);
    machine_->TimerEnabled = false;
    // Clears a stop requested earlier, so that it does not carry over into this read back.
    QZnet.UserBreak = false;
    if (TIpProgrammerPage* ip = form_->IpProgrammerPage)
        ip->ClearReadBackGauge();
    if (!ConfirmYesNo("Are you sure you would like to read back PSI Inserter from device ?", QPoint(340, 200))) {
        SetComment("Read back PSI Inserter program ...    - Cancel");
        return;
    }
    if (!AcquireLink())
        return; // taken while the question was open
    Memo5->clear();
    AddMemoLine(Memo5, " Read back PSI Inserter program from Device");
    AddMemoLine(Memo5, " ");
    SetGauge(1050, 11, AsiGaugeReading);
    form_->ASI_pgm_Timer->Tag = apPsiReadNoDevice;
    QZnet.RequestState = rsAsiProgrammingStep;
    machine_->Memo.clear();
    memoShown_ = 0;
    BeforeDialogue();
    machine_->StartPsiReadBack();
    AfterDialogue();
}

// Only raises the flag; timer, link and machine are not touched here.
void TAsiProgrammerPage::StopReadback1Click() { QZnet.UserBreak = true; }

// ---- commands without the device -----------------------------------------------------------

void TAsiProgrammerPage::Enable_All_ASI_PIDsButtonClick()
{
    const AnsiString question =
        TextOf(88, "Are you sure do you want to enable all PIDs on ASI Inputs of TS Remultiplexer ?");
    if (!ConfirmYesNo(FromAnsi(question), QPoint(40, 390)))
        return;
    // Changes the image in memory only. The device gets it with the next PID filter load.
    EnableAllAsiPids(QZnet.AsiPidFilterStream);
    ShowAsiPidFilterProgram(RadioGroup3->ItemIndex());
    SetComment("");
}

void TAsiProgrammerPage::ClearASI_PSI_ButtonClick()
{
    const AnsiString question =
        TextOf(89, "Are you sure do you want to clear PSI Program and switches off the PSI Inserter ?");
    if (!ConfirmYesNo(FromAnsi(question), QPoint(250, 350)))
        return;
    // Works on the program in memory; the device keeps its own until the PSI program is loaded.
    ClearAsiPsiProgram(QZnet.PsiPgmStream);
    ShowAsiPsiProgram();
    Memo5->clear();
    for (const char* line :
         {" ", " ", " Clearing PSI Inserter Program ...", " ", " This Program swithes off the PSI Inserter."})
        AddMemoLine(Memo5, line);
    SetComment("");
}

// ---- files ------------------------------------------------------------------------------------

void TAsiProgrammerPage::LoadASIPIDFilterPGMClick()
{
    TFileDialog* d = form_->OpenDialog9;
    PrepareDialog(d, "Load ASI PID Filter Program File from ...", "dpf", PidFileFilter);
    if (!d->Execute()) {
        SetComment("Load ASI PID Filter Program File from ...     Cancel.");
        return;
    }
    // The returned text is shown whether it reports success or failure, and the grid is drawn
    // again in both cases.
    SetComment(LoadAsiPidFilterPgm(d->FileName, QZnet.AsiPidFilterStream));
    ShowAsiPidFilterProgram(RadioGroup3->ItemIndex());
}

void TAsiProgrammerPage::SavePIDFilterpgmasQZ720x1Click()
{
    TFileDialog* d = form_->SaveDialog9;
    PrepareDialog(d, "Save ASI PID Filter Program as ...", "dpf", PidSaveFilter);
    if (!d->Execute()) {
        SetComment("Save ASI PID Filter Program as ...     Cancel.");
        return;
    }
    SetComment(SaveAsiPidFilterPgm(d->FileName, QZnet.AsiPidFilterStream, form_->ProjectName(), NowDayCount()));
}

void TAsiProgrammerPage::LoadASIPSIPGMPSIinfodatfromASIversion1Click()
{
    TFileDialog* d = form_->OpenDialog9;
    PrepareDialog(d, "Load PSI Info or PSI Program File from ...", "dat", PsiLoadFilter);
    if (!d->Execute()) {
        SetComment("Load PSI Info or PSI Program File from ...     Cancel.");
        return;
    }
    // Both streams are passed because the dialog offers both PSI info and PSI program files. The
    // grid is drawn again only if something was loaded.
    const TAsiPsiLoad load = LoadAsiPsiPgm(d->FileName, QZnet.PsiPgmStream, QZnet.PsiInfoStream);
    SetComment(load.Comment);
    if (load.Loaded)
        ShowAsiPsiProgram();
}

void TAsiProgrammerPage::SavePSIpgmasQZ720x1Click()
{
    TFileDialog* d = form_->SaveDialog9;
    PrepareDialog(d, "Save PSI Inserter Program as ...", "da", PsiSaveFilter);
    if (!d->Execute()) {
        SetComment("Save PSI Inserter program as ...   - Cancel.");
        return;
    }
    SetComment(SaveAsiPsiPgm(d->FileName, QZnet.PsiPgmStream));
}

// ---- general settings -----------------------------------------------------------------------

int32_t TAsiProgrammerPage::RateEntry()
{
    // Turns the typed bit rate into the NCO value n, which is an eighth of the output rate: a rate
    // of 38014000 bit/s belongs to n = 4751750.
    const int32_t n = AsiNcoFromRate(FirstNumberInText(ToAnsi(Edit6->text())));
    OutputSettings[1].NcoFrequency = n;
    OutputSettings[1].PllFrequency = n;
    // Rewritten from n rather than left as typed, so the field shows the rate that will really be
    // used.
    SetCaption(Edit6, AsiRateEditText(n));
    SetPanelColor(Edit6, EditIdle);
    Edit6->setMaximumWidth(100); // a data rate of nine digits; the PSI grid beside keeps the room
    return n;
}

void TAsiProgrammerPage::Edit6KeyPress(bool enter)
{
    if (enter)
        RateEntry();
    else
        SetPanelColor(Edit6, EditTyping);
    // Marks the settings as changed but not sent, for Return as well as for typing;
    // ASI_SetNCOandFormat changes the colour when it sends.
    SetPanelColor(Panel81, PanelChanged);
}

void TAsiProgrammerPage::ASI_Format_RadioButton()
{
    MarkFormatPending(true);
}

// Set by a click on one of the three formats and taken back when ShowReadBackSettings brings a
// choice from the device. Sending the command does not clear it.
void TAsiProgrammerPage::MarkFormatPending(bool pending)
{
    // White alone would not read on the page's light panel.
    for (QRadioButton* r : {RadioButton22, RadioButton23, RadioButton24})
        if (r)
            r->setStyleSheet(pending ? QString("color: white; background-color: %1").arg(ColorFromBgr(PendingBacking).name())
                                     : QStringLiteral("color: black"));
}

void TAsiProgrammerPage::ASI_SetNCOandFormat()
{
    if (!LinkFree())
        return;
    // Reads the field again, so a rate typed without Return is sent too.
    const int32_t n = RateEntry();
    Memo5->clear();
    AddMemoLine(Memo5, " Set NCO Frequency and Packet Format");
    AddMemoLine(Memo5, "");
    AddMemoLine(Memo5, " NCO Frequency \t" + IntToStrSpaced(n) + " Hz");
    AddMemoLine(Memo5, " Output Data Rate \t" + IntToStrSpaced(8 * n) + " bit/s");
    SetComment("Set NCO Frequency ");
    const std::string frame = AsiNcoFrame(AsiNcoDividers(n));
    SetPanelColor(Panel81, PanelSent);
    form_->AnswerTimer->SetInterval(SettingsAnswerMs);
    // The dispatcher sends the clock source and format steps for this command.
    StartLinkCommand(TLinkHolder::Command, rsAsiNcoSet, &frame, &TFormRd::StartSendTo);
}

void TAsiProgrammerPage::ASI_pCR_Corrector_Button()
{
    if (!LinkFree())
        return;
    // Taken from the button before the frame is built below. When SpeedButton46 was clicked, the
    // group has already raised this button and the Tag becomes 0.
    SetTag(SpeedButton45, SpeedButton45->isChecked() ? AsiPcrCorrectorOn : 0);
    Memo5->clear();
    AddMemoLine(Memo5, " Set PCR Corrector");
    AddMemoLine(Memo5, " ");
    SetComment(" ");
    SetPanelColor(Panel81, PanelPcrSent);
    // Only the upper four bits of the Tag go into the frame: 0x3A would give 0x30.
    const std::string frame = AsiSetBitsFrame(static_cast<uint8_t>(TagOf(SpeedButton45) & 0xF0));
    form_->AnswerTimer->SetInterval(SettingsAnswerMs);
    StartLinkCommand(TLinkHolder::Command, rsAsiPcrFirst, &frame, &TFormRd::StartSendTo);
}

// ---- shown for the Diagnostics page ----------------------------------------------

void TAsiProgrammerPage::ShowSettingsReadBackWait()
{
    SetMemoLines(Memo5, {" Read back settings from Device", " ", " Read back Time about 5 sec !",
                    " (Please wait for ASI Diagnostics ! )", " "});
}

void TAsiProgrammerPage::ShowPidFilterPairs(int32_t pairs)
{
    QCheckBox* boxes[] = {CheckBox60, CheckBox61, CheckBox62, CheckBox63};
    // Ticks the first pairs and clears the rest: 2 gives pairs 1-2 and 3-4. BeforeDialogue copies
    // these ticks, so they also decide which pairs the next load covers.
    for (int i = 0; i < 4; ++i)
        SetChecked(boxes[i], i < pairs);
}

void TAsiProgrammerPage::ShowReadBackSettings(const TAsiStepEffects& e)
{
    // 0 means the answer said nothing about the pairs, so the user's ticks stay.
    if (e.PidFilterPairs > 0)
        ShowPidFilterPairs(e.PidFilterPairs);
    if (e.SetSettingsByte) {
        SetTag(Label121, e.SettingsByte);
        // The two corrector buttons are one group: the other one goes up.
        if (!e.PcrCorrectorOn && SpeedButton46)
            SpeedButton46->setChecked(true);
        else if (SpeedButton45)
            SpeedButton45->setChecked(e.PcrCorrectorOn);
    }
    // A negative choice means none was reported. Others are used directly as an index, so they
    // must be 0 to 2: primary stream, NCO with 188 bytes, NCO with 204 bytes.
    if (e.ClockFormatChoice >= 0) {
        QRadioButton* b[] = {RadioButton22, RadioButton23, RadioButton24};
        if (QRadioButton* chosen = b[e.ClockFormatChoice])
            chosen->setChecked(true);
        // The buttons now show what the device reported, so the mark for an unsent choice goes.
        MarkFormatPending(false);
    }
    if (e.SetPanelColour)
        SetPanelColor(Panel81, e.PanelColour);
    if (e.SetNco && Edit6) {
        // The field shows bit/s: an Nco of 4751750 appears as 38014000. It is widened to 64 bits
        // before multiplying, as 300000000 times 8 would not fit in 32 signed bits.
        SetCaption(Edit6, "  " + std::to_string(int64_t(e.Nco) * 8));
        SetTag(Edit6, e.Nco);
        SetPanelColor(Edit6, 0xD0E0E0);
    }
}
