// The IP Remultiplexer Programmer page: its controls and command handlers, the
// files of the connection list and PID filter programs. The machines' ticks and
// the dispatcher's hand-offs are in IpProgrammerSteps.cpp and ReadbackSteps.cpp.
#include "device/ip/forms/IpProgrammerPage.h"

#include "analysis/ReportStore.h"
#include "common/DateCodec.h"
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/GridColumns.h"
#include "common/forms/GridEditing.h"
#include "common/forms/RadioGroupBox.h"
#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "construction/DevicePrograms.h"
#include "construction/forms/EditorWidgets.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/ProgramGridModels.h"
#include "device/ip/forms/PsiEditorPanel.h"
#include "device/ip/IpProgramFiles.h"
#include "device/ip/IpProgramTables.h"
#include "device/link/forms/FormRd.h"
#include "device/link/Frames.h"
#include "device/link/StatusAnswers.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QLocale>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include <filesystem>

namespace {
// Colours are written blue-green-red, the order SetPanelColor and ColorFromBgr take: 0x2040F0 is
// blue 0x20, green 0x40, red 0xF0, so it shows red, and 0xFF6060 shows blue. Swapping the bytes
// into the usual RGB order would turn the red lamps blue.
constexpr uint32_t ColorGreen = 0x20B040;
constexpr uint32_t PendingGrey = 0xA0B0B0;
constexpr uint32_t SentRed = 0x2040F0;
constexpr uint32_t RunningRed = 0x2040FE;
constexpr uint32_t ResortGrey = 0xBAA98D;
constexpr uint32_t ReprogramBlue = 0xFF6060;
constexpr uint32_t KeepGrey = 0x90A0A0;
// Taken in SetTSOffset_ButtonClick when the number typed lies outside 0 to 65535.
constexpr int32_t DefaultTsPortOffset = 57000;
constexpr int32_t PageCommandAnswerMs = 300;
// One heading row (row 0) and 256 program rows, the least that ShowRows leaves in a grid.
constexpr int GridRows = 257;

std::string PidFilterCaption(int n) { return "PID Filter - " + std::to_string(n) + ": "; }
std::string PsiInserterCaption(int n) { return "PSI Inserter - " + std::to_string(n) + ": "; }

// An empty entry in LanguageTexts means no translation, so the built-in English text is used. The
// index is not checked here; the caller must pass one that exists in the table.
AnsiString TextOf(int index, const char* builtIn)
{
    const AnsiString& t = LanguageTexts[static_cast<size_t>(index)];
    return t.empty() ? AnsiString(builtIn) : t;
}

// A saving moment as the short date and the long time of the locale.
AnsiString DateTimeText(double days)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(TimeFromDayCount(days)));
    const QLocale l;
    return ToAnsi(l.toString(t.date(), QLocale::ShortFormat) + "   " + l.toString(t.time(), QLocale::LongFormat));
}

// Output numbers run from 1 to 4 and index PidFilterStream and PsiInserters directly. Any other
// selection falls back to output 1, so the methods below can use the result as an index without a
// check of their own.
int32_t Output() { return SelectedOutput >= 1 && SelectedOutput <= 4 ? SelectedOutput : 1; }

// This governs only the editors a user can open. Code can still write the cells of a grid that is
// switched to read-only, which the redraws rely on.
void SetEditable(QAbstractItemView* grid, bool editable)
{
    grid->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

// Row 0 is skipped as the heading, so element 0 of the result is grid row 1. At most five columns
// are read, and a cell that has no item leaves its text empty. Rows are not dropped for being
// blank; the result has one entry for each grid row below the heading.
TGridRows ReadRows(const QTableWidget* grid)
{
    TGridRows rows;
    for (int r = 1; r < grid->rowCount(); ++r) {
        TGridRow row;
        for (int c = 0; c < 5 && c < grid->columnCount(); ++c)
            if (const QTableWidgetItem* item = grid->item(r, c))
                row[static_cast<size_t>(c)] = ToAnsi(item->text());
        rows.push_back(row);
    }
    return rows;
}

// Fills the grid from row 1 down. With withNumbers the first column comes from the rows as well;
// without it column 0 is left to the row numbers the grid keeps itself.
void ShowRows(QTableWidget* grid, const TGridRows& rows, bool withNumbers)
{
    // Writing items would emit cell-change signals for every cell, so they are held back until the
    // whole grid is filled.
    const bool signalsWere = grid->blockSignals(true);
    // The grid never gets shorter than 257 rows, but grows for long lists: 300 entries give 301
    // rows with the heading.
    grid->setRowCount(std::max<int>(GridRows, static_cast<int>(rows.size()) + 1));
    for (int r = 1; r < grid->rowCount(); ++r) {
        const size_t i = static_cast<size_t>(r - 1);
        for (int c = withNumbers ? 0 : 1; c < 5; ++c) {
            // The text stays empty for rows behind the end of the list. Writing these blanks is
            // what removes the remains of a longer list shown before.
            AnsiString text;
            if (i < rows.size())
                text = rows[i][static_cast<size_t>(c)];
            QTableWidgetItem* item = grid->item(r, c);
            // Items are created on first use and reused by later redraws. After setItem the table
            // owns the item and deletes it.
            if (!item) {
                item = new QTableWidgetItem;
                grid->setItem(r, c, item);
            }
            item->setText(FromAnsi(text));
        }
        // The number is written once, when the cell has no item yet; row 5 gets " 5". Later
        // redraws leave it alone.
        if (!withNumbers && !grid->item(r, 0))
            grid->setItem(r, 0, new QTableWidgetItem(QString(" %1").arg(r)));
    }
    // Puts back the state found on entry instead of simply unblocking, so a caller that had
    // already blocked the signals keeps them blocked.
    grid->blockSignals(signalsWere);
}
} // namespace

// The form is the QObject parent and so deletes the page. The widgets do not exist yet after
// construction; Build makes them. The read-back machine keeps a reference to readContext_, so that
// member has to outlive it.
TIpProgrammerPage::TIpProgrammerPage(TFrame* form) : QObject(form), form_(form)
{
    setObjectName("IpProgrammerPage");
    machine_ = std::make_unique<TIpProgrammingMachine>(context_);
    readback_ = std::make_unique<TReadBackMachine>(readContext_);
    // Lets the programming machine ask for a file without knowing the dialogs. A missing dialog
    // and a cancelled one give the same answer, nullopt. The number passed as first argument is
    // not used.
    context_.ChooseUserProgram = [this](int32_t, const AnsiString& title) -> std::optional<std::string> {
        TFileDialog* d = form_->OpenDialog7;
        if (!d)
            return std::nullopt;
        d->Title = title;
        if (!d->Execute())
            return std::nullopt;
        return d->FileName;
    };
}

TIpProgrammerPage::~TIpProgrammerPage() = default;

// Creates the controls first, then connects them, then fills them with the current data. Connect
// and ShowInserterBoxes use the buttons and boxes without a null test, so they have to stay behind
// the three builder calls.
void TIpProgrammerPage::Build(QWidget* sheet)
{
    // Everything of the page lies on Panel7, which only the IP remultiplexer's
    // controller view enables.
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel7 = new QWidget(sheet);
    Panel7->setObjectName("Panel7");
    outer->addWidget(Panel7);
    QWidget* page = Panel7;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(2, 2, 2, 2);
    Label132 = MakeLabel(page, "Label132", "TS Output - X");
    QFont outputFont = Label132->font();
    outputFont.setBold(true);
    Label132->setFont(outputFont);
    column->addWidget(Label132);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    column->addLayout(grid, 1);

    // The device's state and the single commands, in a column beside the
    // two programmers; the inserters take the whole width below them.
    auto* device = new QGroupBox(page);
    auto* dg = new QGridLayout(device);
    dg->setVerticalSpacing(2);
    Button2 = new QPushButton("Query", device);
    Button2->setObjectName("Button2");
    Panel44 = MakePanel(device, "Panel44");
    dg->addWidget(Button2, 0, 0);
    dg->addWidget(Panel44, 0, 1);
    Panel49 = MakePanel(device, "Panel49");
    Panel50 = MakePanel(device, "Panel50");
    Panel52 = MakePanel(device, "Panel52");
    Panel53 = MakePanel(device, "Panel53");
    Panel70 = MakePanel(device, "Panel70");
    Label51 = MakeLabel(device, "Label51", "TS Port Offset:");
    Label62 = MakeLabel(device, "Label62", "Number of Input IGMP Streams:");
    Label63 = MakeLabel(device, "Label63", "Number of Input Streams (all):");
    dg->addWidget(Label51, 1, 0);
    dg->addWidget(Label62, 2, 0);
    dg->addWidget(Label63, 3, 0);
    dg->addWidget(Panel53, 3, 1);
    Edit4 = new QLineEdit(device);
    Edit4->setObjectName("Edit4");
    SetTSOffset_Button = MakeButton(device, "SetTSOffset_Button", "Apply new TS Port Offset");
    dg->addWidget(Edit4, 4, 0);
    dg->addWidget(SetTSOffset_Button, 5, 0);
    dg->addWidget(Panel49, 5, 1);
    CheckBox30 = new QCheckBox("Remove Input Null Packets", device);
    CheckBox30->setObjectName("CheckBox30");
    CheckBox31 = new QCheckBox("Use Transport Error Filter", device);
    CheckBox31->setObjectName("CheckBox31");
    SetInputFilterButton = MakeButton(device, "SetInputFilterButton", "Set Input Filter in the Device");
    dg->addWidget(CheckBox30, 6, 0);
    dg->addWidget(CheckBox31, 7, 0);
    dg->addWidget(SetInputFilterButton, 8, 0);
    dg->addWidget(Panel50, 8, 1);
    const char* pid[] = {"Label58", "Label59", "Label60", "Label61"};
    const char* psi[] = {"Label79", "Label80", "Label81", "Label82"};
    // Pointers to the label members, so that one loop can create the four labels of each kind and
    // still store them in their named members.
    QLabel** pidMembers[] = {&Label58, &Label59, &Label60, &Label61};
    QLabel** psiMembers[] = {&Label79, &Label80, &Label81, &Label82};
    for (int n = 0; n < 4; ++n) {
        *pidMembers[n] = MakeLabel(device, pid[n], PidFilterCaption(n + 1));
        // PID filter labels take rows 9 to 12 and the PSI labels rows 14 to 17; rows 13 and 18 are
        // left for the two erase buttons. For n = 3 the rows are 12 and 17.
        dg->addWidget(*pidMembers[n], 9 + n, 0);
        *psiMembers[n] = MakeLabel(device, psi[n], PsiInserterCaption(n + 1));
        dg->addWidget(*psiMembers[n], 14 + n, 0);
    }
    PIDFilter1_4ErasingButton = MakeButton(device, "PIDFilter1_4ErasingButton", "Erase PID Filters 1 ... 4");
    dg->addWidget(PIDFilter1_4ErasingButton, 13, 0);
    dg->addWidget(Panel52, 13, 1);
    PSI1_4_ErasingButton = MakeButton(device, "PSI1_4_ErasingButton", "Erase PSI Inserters 1 ... 4");
    dg->addWidget(PSI1_4_ErasingButton, 18, 0);
    dg->addWidget(Panel70, 18, 1);
    dg->setRowStretch(19, 1);
    // Room for the values the device's answers put beside the captions.
    ReserveTextWidth(Label51, {"TS Port Offset:  65 535"});
    for (QLabel* l : {Label62, Label63})
        ReserveTextWidth(l, {"Number of Input IGMP Streams: \t65 535", "Number of Input Streams (all): \t65 535"});
    for (int n = 0; n < 4; ++n) {
        // Both wordings of the state are measured, so the column keeps its width when an answer
        // changes a label from one to the other.
        ReserveTextWidth(*pidMembers[n], {FromAnsi(PidFilterCaption(n + 1) + "\t" + ErasingText(true)),
                                          FromAnsi(PidFilterCaption(n + 1) + "\t" + ErasingText(false))});
        ReserveTextWidth(*psiMembers[n], {FromAnsi(PsiInserterCaption(n + 1) + "\t" + ErasingText(true)),
                                          FromAnsi(PsiInserterCaption(n + 1) + "\t" + ErasingText(false))});
    }
    // The page grid has three columns: connection manager, PID filter programmer and this device
    // box in row 0. The inserters in row 1 and the gauge in row 2 span all three.
    grid->addWidget(device, 0, 2);

    BuildConnectionManager(page, grid, 0);
    BuildPidFilterProgrammer(page, grid, 0);
    BuildInserters(page, grid, 1);

    // The range set here is only a start value. Each command sets its own maximum through
    // SetGauge, such as 8192 for the connection list load and 512 for a PID filter load.
    Gauge3 = new QProgressBar(page);
    Gauge3->setObjectName("Gauge3");
    Gauge3->setTextVisible(false);
    Gauge3->setRange(0, 100);
    Gauge3->setValue(0);
    grid->addWidget(Gauge3, 2, 0, 1, 3);
    grid->setRowStretch(0, 1);
    Connect();
    // The boxes are set from PsiInserters after Connect. The tag that ShowInserterBoxes sets keeps
    // this first filling from being taken for user input.
    ShowInserterBoxes();
    // The connection list the settings load took out of the table report.
    ShowConnectionList();
}

void TIpProgrammerPage::BuildConnectionManager(QWidget* page, QGridLayout* grid, int row)
{
    auto* box = new QGroupBox("IP Connection Manager", page);
    auto* g = new QGridLayout(box);
    CONgrid = MakeEditorGrid(box, "CONgrid");
    // The grid starts read-only, in step with the Modify button, which starts released.
    // ConList_Modify_Apply_Load keeps the two together from then on.
    SetEditable(CONgrid, false);
    SpeedButton30 = MakeSpeedButton(box, "SpeedButton30", "Modify", true);
    SpeedButton39 = MakeSpeedButton(box, "SpeedButton39", "Apply and Close");
    SpeedButton40 = MakeSpeedButton(box, "SpeedButton40", "Redraw");
    SpeedButton29 = MakeSpeedButton(box, "SpeedButton29", "Load IP Connection Manager Pgm to Device");
    // The item order matters: the index 0, 1 or 2 is handed on as the sort key of
    // SortConnectionList, and the device load sorts by key 2, the IGMP entry. Moving an entry
    // would change what these keys select.
    RadioGroup2 = new TRadioGroupBox("  Data Arranger Mode  ", {"IP Address", "Port", "IGMP"}, "RadioGroup2", box);
    RadioGroup2->SetItemIndex(0);
    RadioGroup2->SetColumns(3);
    // The commands below the grid and the arranger's modes in a row beneath
    // them: the group is no wider than its grid.
    ShowAllColumns(CONgrid);
    g->addWidget(CONgrid, 0, 0, 1, 4);
    g->addWidget(SpeedButton30, 1, 0);
    g->addWidget(SpeedButton39, 1, 1);
    g->addWidget(SpeedButton40, 1, 2);
    g->addWidget(SpeedButton29, 2, 0, 1, 3);
    g->addWidget(RadioGroup2, 3, 0, 1, 4);
    g->setColumnStretch(3, 1);
    g->setRowStretch(0, 1);
    grid->addWidget(box, row, 0);
}

void TIpProgrammerPage::BuildPidFilterProgrammer(QWidget* page, QGridLayout* grid, int row)
{
    auto* box = new QGroupBox(page);
    auto* g = new QGridLayout(box);
    Label47 = MakeLabel(box, "Label47", "PID Filter - 1  Programmer");
    // The model is made on pidFilterShown_. ShowPidFilterProgram points that member at the stream
    // of the selected output and then reloads the model, so the view itself is built only once.
    pidFilterModel_ = MakePidFilterModel(pidFilterShown_, this);
    PFgrid = MakeGridView(box, "PFgrid", pidFilterModel_, EditorGridLayout("PFgrid").ColumnWidths);
    SetEditable(PFgrid, false);
    SpeedButton36 = MakeSpeedButton(box, "SpeedButton36", "Modify", true);
    SpeedButton37 = MakeSpeedButton(box, "SpeedButton37", "Apply and Close");
    SpeedButton38 = MakeSpeedButton(box, "SpeedButton38", "Redraw");
    SpeedButton35 = MakeSpeedButton(box, "SpeedButton35", "Load PID Filter - 1 Program to Device");
    // The selected index goes to ArrangePidFilterProgram as the sort key, so the order of these
    // three entries must match what that function expects.
    RadioGroup1 = new TRadioGroupBox("", {"Input PID", "Output PID", "Port Number"}, "RadioGroup1", box);
    RadioGroup1->SetItemIndex(0);
    RadioGroup1->SetColumns(3);
    Label49 = MakeLabel(box, "Label49", "TS Port min:");
    Label50 = MakeLabel(box, "Label50", "TS Port max:");
    for (QLabel* l : {Label49, Label50})
        ReserveTextWidth(l, {"TS Port min:    65 535", "TS Port max:   65 535"});
    Panel45 = MakePanel(box, "Panel45", "OK");
    // Space for a longer verdict than the "OK" shown at first, so the layout does not shift when a
    // port check fails.
    ReserveTextWidth(Panel45, {"Port Number Error !"});
    ShowAllColumns(PFgrid);
    g->addWidget(Label47, 0, 0, 1, 4);
    g->addWidget(PFgrid, 1, 0, 1, 4);
    g->addWidget(SpeedButton36, 2, 0);
    g->addWidget(SpeedButton37, 2, 1);
    g->addWidget(SpeedButton38, 2, 2);
    g->addWidget(SpeedButton35, 3, 0, 1, 3);
    g->addWidget(Label49, 4, 0, 1, 2);
    g->addWidget(Label50, 5, 0, 1, 2);
    g->addWidget(Panel45, 4, 2, 2, 2);
    g->addWidget(RadioGroup1, 6, 0, 1, 4);
    g->setColumnStretch(3, 1);
    g->setRowStretch(1, 1);
    grid->addWidget(box, row, 1);
}

void TIpProgrammerPage::BuildInserters(QWidget* page, QGridLayout* grid, int row)
{
    auto* box = new QGroupBox(page);
    auto* g = new QGridLayout(box);
    g->setVerticalSpacing(2);
    Label48 = MakeLabel(box, "Label48", "PSI Inserter - 1  Programmer");
    g->addWidget(Label48, 0, 0, 1, 5);
    // Entry 0 is a filler, so that a module number from 1 to 12 is the index itself, as in the
    // member arrays below.
    static const char* const names[13] = {"",
                                          " PAT - PMT  Inserter",
                                          " SDT  Inserter",
                                          " NIT  Inserter",
                                          " TDT - TOT  Inserter",
                                          " Output Inserter - 5",
                                          " Output Inserter - 6",
                                          " Output Inserter - 7",
                                          " Output Inserter - 8",
                                          " Output Inserter - 9",
                                          " Output Inserter - 10",
                                          " Output Inserter - 11",
                                          " Output Inserter - 12"};
    for (int m = 1; m <= 12; ++m) {
        auto* name = new QLabel(QString::fromLatin1(names[m]), box);
        // Only modules 4 to 12 get a label name, Label68 to Label76; the first three stay without
        // one.
        if (m >= 4)
            name->setObjectName(QString("Label%1").arg(64 + m));
        InserterNames[static_cast<size_t>(m)] = name;
        // The object names follow from the module number: boxes 32 to 43 for switched on, 44 to 55
        // for reprogramming, 64 to 75 for user programs, and panels 55 to 66. Anything that finds
        // a control by its name depends on these sums.
        SwitchedOn[static_cast<size_t>(m)] = MakeBox(box, 31 + m, "Switched On");
        Reprogramming[static_cast<size_t>(m)] = MakeBox(box, 43 + m, "Reprogramming");
        UserDefined[static_cast<size_t>(m)] = MakeBox(box, 63 + m, "User Defined pgm");
        InserterPanels[static_cast<size_t>(m)] = MakePanel(box, ("Panel" + std::to_string(54 + m)).c_str());
        SetPanelColor(InserterPanels[static_cast<size_t>(m)], KeepGrey);
        // Two blocks of six modules side by side, five columns each. Module 8 gives r = 7 % 6 + 1
        // = 2 and c = 7 / 6 * 5 = 5, so it stands in the second row of the right block.
        const int r = (m - 1) % 6 + 1, c = (m - 1) / 6 * 5;
        g->addWidget(name, r, c);
        g->addWidget(SwitchedOn[static_cast<size_t>(m)], r, c + 1);
        g->addWidget(Reprogramming[static_cast<size_t>(m)], r, c + 2);
        g->addWidget(UserDefined[static_cast<size_t>(m)], r, c + 3);
        g->addWidget(InserterPanels[static_cast<size_t>(m)], r, c + 4);
    }
    Load_PSI_Pgm_SpeedButton =
        MakeSpeedButton(box, "Load_PSI_Pgm_SpeedButton", "Load PSI Inserter - 1 Programs to Device");
    g->addWidget(Load_PSI_Pgm_SpeedButton, 7, 0, 1, 5);
    // Column 10 lies behind both blocks and is empty; it takes the spare width so the boxes stay
    // close to their names.
    g->setColumnStretch(10, 1);
    grid->addWidget(box, row, 0, 1, 3);
}

// The editor belongs to another sheet and is built when that sheet is. Until then PsiEditor is
// null, which ShowPsiEditorProgram tests.
QWidget* TIpProgrammerPage::BuildPsiEditor(QWidget* sheet)
{
    PsiEditor = new TPsiEditorPanel(form_);
    PsiEditor->Build(sheet);
    return PsiEditor->Panel;
}

void TIpProgrammerPage::ShowPsiEditorProgram()
{
    // Asking for the Data Rate page builds its sheet, and the editor with it.
    if (!PsiEditor)
        form_->DataRatePage.Get();
    // Tested again because asking for the page helps only if it led to BuildPsiEditor. With no
    // editor the call ends without showing anything.
    if (PsiEditor)
        PsiEditor->ShowPsiEditorProgram();
}

// Must run once, after all controls exist. A second call would connect each signal twice, and
// every click would then start its command two times.
void TIpProgrammerPage::Connect()
{
    connect(Button2, &QPushButton::clicked, this, [this] { form_->DevicePanel->QueryButtonClick(); });
    // The button is captured by value, so the shared handler learns which of the four was pressed
    // by comparing the pointer with the members.
    for (QToolButton* b : {SpeedButton30, SpeedButton39, SpeedButton40, SpeedButton29})
        connect(b, &QToolButton::clicked, this, [this, b] { ConList_Modify_Apply_Load(b); });
    for (QToolButton* b : {SpeedButton36, SpeedButton37, SpeedButton38, SpeedButton35})
        connect(b, &QToolButton::clicked, this, [this, b] { PIDfilter_Modify_Apply_Load(b); });
    connect(RadioGroup2, &TRadioGroupBox::clicked, this, [this] { RadioGroup2Click(); });
    connect(RadioGroup1, &TRadioGroupBox::clicked, this, [this] { RadioGroup1Click(); });
    connect(SetTSOffset_Button, &QPushButton::clicked, this, [this] { SetTSOffset_ButtonClick(); });
    connect(SetInputFilterButton, &QPushButton::clicked, this, [this] { SetInputFilterButtonClick(); });
    connect(PIDFilter1_4ErasingButton, &QPushButton::clicked, this, [this] { PIDFilter1_4ErasingButtonClick(); });
    connect(PSI1_4_ErasingButton, &QPushButton::clicked, this, [this] { PSI1_4_ErasingButtonClick(); });
    // The clicked signal of a QCheckBox comes from the user and not from setChecked, so filling
    // the boxes from the program does not fire it.
    for (int m = 1; m <= 12; ++m)
        for (QCheckBox* b : {SwitchedOn[static_cast<size_t>(m)], Reprogramming[static_cast<size_t>(m)],
                             UserDefined[static_cast<size_t>(m)]})
            connect(b, &QCheckBox::clicked, this, [this] { PSI_Checkboxs_Click(); });
    connect(Load_PSI_Pgm_SpeedButton, &QToolButton::clicked, this, [this] { Load_PSI_Pgm_SpeedButtonClick(); });

    TFrame* f = form_;
    // Menu actions may be missing from the form; a null one is skipped instead of connected.
    auto on = [this](QAction* a, auto handler) {
        if (a)
            connect(a, &QAction::triggered, this, handler);
    };
    on(f->ReadIPConnectionList1, [this] { ReadIPConnectionList1Click(); });
    on(f->ReadbackPIDFilterprogram1, [this] { ReadbackPIDFilterprogram1Click(); });
    QAction* psiItems[] = {f->Readback_IP_PSI_1, f->Readback_IP_PSI_2,  f->Readback_IP_PSI_3,  f->Readback_IP_PSI_4,
                           f->Readback_IP_PSI_5, f->Readback_IP_PSI_6,  f->Readback_IP_PSI_7,  f->Readback_IP_PSI_8,
                           f->Readback_IP_PSI_9, f->Readback_IP_PSI_10, f->Readback_IP_PSI_11, f->Readback_IP_PSI_12};
    // Inserters count from 1 and the array from 0. k is captured by value, so each menu item keeps
    // its own inserter number.
    for (int k = 1; k <= 12; ++k)
        on(psiItems[k - 1], [this, k] { Readback_IP_PSI_Click(k); });
    on(f->StopReadback1, [this] { StopReadback1Click(); });
    on(f->SaveIPConnectionListas1, [this] { SaveIPConnectionListas1Click(); });
    on(f->LoadIPConnectionListinifrom1, [this] { LoadIPConnectionListinifrom1Click(); });
    on(f->AddToIPconnectionList, [this] { AddToIPconnectionListClick(); });
    on(f->Save_PIDFilterPGM, [this] { Save_PIDFilterPGMClick(); });
    on(f->LoadPIDFilterPGM, [this] { LoadPIDFilterPGMClick(); });
    on(f->AddPIDfilterPGMfile, [this] { AddPIDfilterPGMfileClick(); });
    // Both timers drive the machines: one handler for programming and one for reading back. Each
    // takes over the OnTimer slot of the form's timer, replacing a handler set there earlier.
    if (f->ProgrammerTimer)
        f->ProgrammerTimer->OnTimer = [this] { ProgrammerTimerTimer(); };
    if (f->ReadTimer)
        f->ReadTimer->OnTimer = [this] { ReadTimerTimer(); };
}

// ---- shared displays -----------------------------------------------------------------

void TIpProgrammerPage::SetComment(const AnsiString& text) { form_->SetStatus(text); }
AnsiString TIpProgrammerPage::Comment() const { return form_->StatusText(); }

// An argument without a value leaves that part of the gauge as it is, so a caller can move the bar
// without knowing its colour or maximum. Before Build there is no gauge and the call does nothing.
void TIpProgrammerPage::SetGauge(std::optional<uint32_t> color, std::optional<int32_t> max,
                                 std::optional<int32_t> progress)
{
    if (!Gauge3)
        return;
    if (color) {
        Gauge3->setStyleSheet(
            QStringLiteral("QProgressBar::chunk { background-color: %1; }").arg(ColorFromBgr(*color).name()));
        // The raw number is kept as a property too, since the style sheet holds the colour only as
        // text.
        Gauge3->setProperty("ForeColor", QVariant::fromValue<uint>(*color));
    }
    // A maximum of 0 together with the minimum of 0 would turn a QProgressBar into a busy
    // indicator, so at least 1 is set.
    if (max)
        Gauge3->setMaximum(std::max(1, *max));
    // The progress is limited against the maximum just set, so the maximum must come first. Qt
    // ignores a value outside the range, which would leave the bar at its old place; here 1000
    // with a maximum of 256 shows a full bar.
    if (progress)
        Gauge3->setValue(std::clamp(*progress, 0, Gauge3->maximum()));
}

// Takes the captions back to their bare form without a value, so that states from an earlier
// answer do not stay on the page.
void TIpProgrammerPage::ResetStatusCaptions()
{
    const auto pid = PidFilterLabels();
    const auto psi = PsiInserterLabels();
    for (int n = 0; n < 4; ++n) {
        SetCaption(pid[static_cast<size_t>(n)], PidFilterCaption(n + 1));
        SetCaption(psi[static_cast<size_t>(n)], PsiInserterCaption(n + 1));
    }
    SetCaption(Label51, "TS Port Offset:");
    SetCaption(Label62, "Number of Input IGMP Streams:");
    SetCaption(Label63, "Number of Input Streams (all):");
}

// Bit n - 1 belongs to PID filter n. With bits = 0x05 filters 1 and 3 are shown as erasing and 2
// and 4 are not. The lamp turns green because a state from the device has arrived.
void TIpProgrammerPage::ShowPidFilterStates(uint8_t bits)
{
    SetPanelColor(Panel52, ColorGreen);
    const auto labels = PidFilterLabels();
    for (int n = 1; n <= 4; ++n)
        SetCaption(labels[static_cast<size_t>(n - 1)], PidFilterCaption(n) + "\t" + ErasingText((bits >> (n - 1)) & 1));
}

// The bits are ordered as for the PID filters, bit 0 for inserter 1. Unlike there, the lamp
// Panel70 is not changed here.
void TIpProgrammerPage::ShowPsiInserterStates(uint8_t bits)
{
    const auto labels = PsiInserterLabels();
    for (int n = 1; n <= 4; ++n)
        SetCaption(labels[static_cast<size_t>(n - 1)], PsiInserterCaption(n) + "\t" + ErasingText((bits >> (n - 1)) & 1));
}

// The program is sorted and its ports checked first, so the grid is then drawn in the new order.
void TIpProgrammerPage::RefreshIpPrograms()
{
    ArrangePidFilterProgram();
    ShowIpPrograms();
}

// Redraws the stored programs as they are, without sorting. The two load buttons carry the output
// number and have to follow every change of the selected output.
void TIpProgrammerPage::ShowIpPrograms()
{
    ShowConnectionList();
    ShowPidFilterProgram();
    const int n = Output();
    SetCaption(SpeedButton35, "Load PID Filter - " + std::to_string(n) + " Program to Device");
    SetCaption(Load_PSI_Pgm_SpeedButton, "Load PSI Inserter - " + std::to_string(n) + " Programs to Device");
}

// A redraw first ends an editing still open in the grid: its text would
// otherwise be written into the redrawn grid when the editor closes.
void TIpProgrammerPage::ShowConnectionList()
{
    CommitCellEditor(CONgrid);
    // The leading :: is needed: inside the class the plain name would mean this method, not the
    // free function that turns the stream into rows.
    ShowRows(CONgrid, ::ShowConnectionList(QZnet.ConnectionListStream), false);
}

void TIpProgrammerPage::ShowPidFilterProgram()
{
    TMemoryStream& p = QZnet.PidFilterStream[static_cast<size_t>(Output())];
    // A shorter or empty stream is enlarged to 256 bytes, so that the model finds at least that
    // much to read. This changes the stored program itself, not a copy.
    if (p.Size() < 256)
        p.SetSize(256);
    // The pointer has to be moved to the new output's stream before Reload, or the grid would show
    // the program of the output selected before.
    pidFilterShown_ = &p;
    CommitCellEditor(PFgrid);
    pidFilterModel_->Reload();
}

// Sorts by the key chosen in RadioGroup1 and shows the port check made with the current TS port
// offset. The grid is not redrawn here; callers follow with ShowPidFilterProgram.
void TIpProgrammerPage::ArrangePidFilterProgram()
{
    TMemoryStream& program = QZnet.PidFilterStream[static_cast<size_t>(Output())];
    ShowPortCheck(::ArrangePidFilterProgram(program, RadioGroup1->ItemIndex(), QZnet.TsPortOffset));
}

// Besides showing the texts it stores the lowest and highest port in QZnet. Label51 in the device
// box is rewritten too, so its text can come from a port check as well as from
// SetTSOffset_ButtonClick.
void TIpProgrammerPage::ShowPortCheck(const TPortCheck& check)
{
    QZnet.PidPortMin = check.PortMin;
    QZnet.PidPortMax = check.PortMax;
    SetCaption(Label49, check.MinText);
    SetCaption(Label50, check.MaxText);
    SetCaption(Label51, check.OffsetText);
    SetCaption(Panel45, check.Verdict);
    SetPanelColor(Panel45, check.VerdictColor);
}

void TIpProgrammerPage::ShowInserterBoxes()
{
    const int n = Output();
    // The tag on the first box marks all 36 as being filled by the program. PSI_Checkboxs_Click
    // returns while it is set; otherwise it could copy a half-filled set of boxes back over the
    // entries.
    SetTag(SwitchedOn[1], 1);
    for (int m = 1; m <= 12; ++m) {
        const TInserterEntry& e = PsiInserters[static_cast<size_t>(n)][static_cast<size_t>(m)];
        SwitchedOn[static_cast<size_t>(m)]->setChecked(e.Enabled);
        Reprogramming[static_cast<size_t>(m)]->setChecked(e.Reprogram);
        UserDefined[static_cast<size_t>(m)]->setChecked(e.LoadUserPgm);
    }
    SetTag(SwitchedOn[1], 0);
}

void TIpProgrammerPage::ReadConGrid()
{
    ConGridToList(ReadRows(CONgrid), QZnet.ConnectionListStream);
}

void TIpProgrammerPage::ReadPfGrid()
{
    PfGridToProgram(GridRowsOf(*pidFilterModel_), QZnet.PidFilterStream[static_cast<size_t>(Output())]);
}

// A dialogue counts as running if either machine is at work or the page still notes an owner, so
// all three must have ended before this turns false.
bool TIpProgrammerPage::DialogueRunning() const
{
    return machine_->Running() || readback_->Outcome() == TReadBackOutcome::Running || owner_ != TOwner::None;
}

// A caller may start a machine only after true. On false the reason is already in the status line,
// and the caller has to undo what it changed beforehand, as the connection list load does with its
// sort order.
bool TIpProgrammerPage::AcquireLink(TLinkHolder Dialogue)
{
    // One exchange at a time on the link: a dialogue takes it for its whole
    // run, from its first request to its end; refused, it says who holds it.
    if (LinkGate.TryAcquire(Dialogue))
        return true;
    SetComment(LinkGate.RefusalText());
    return false;
}

// ---- IP connection manager ------------------------------------------------------------

void TIpProgrammerPage::ConList_Modify_Apply_Load(QToolButton* Sender)
{
    // Text still being typed in a cell is taken into the grid first, so that Apply and Close reads
    // it.
    CommitCellEditor(CONgrid);
    SetGauge(ResortGrey, 256, 10);
    if (Sender == SpeedButton30 && SpeedButton30->isChecked()) {
        SetEditable(CONgrid, true);
        return;
    }
    if (Sender == SpeedButton30)
        return; // released again: the edits wait for Apply and Close
    // Every other button ends the editing, so the grid is read-only again before it is read or
    // redrawn.
    SpeedButton30->setChecked(false);
    SetEditable(CONgrid, false);
    if (Sender == SpeedButton39) {
        ReadConGrid();
        ShowConnectionList();
        return;
    }
    // Redraw does not read the grid: the stored list is written over it, and edits that were not
    // applied are lost.
    if (Sender == SpeedButton40) {
        ShowConnectionList();
        return;
    }
    if (Sender != SpeedButton29)
        return;
    if (!LinkFreeForCommand())
        return;
    // What gets loaded is the stored list. Redrawing it first shows the user exactly that, without
    // edits that were not applied.
    ShowConnectionList();
    // The user's order is remembered because the list is sorted differently for the load. Each way
    // out before the machine starts has to sort it back with this key.
    const int32_t key = RadioGroup2->ItemIndex();
    SetTag(RadioGroup2, key);
    SortConnectionList(QZnet.ConnectionListStream, 2);
    QZnet.LoopCount = 0;
    const std::string file = JoinPath(QZnet.ProgramDir, "IP_PGM/IPconPGM/Connect.ini");
    // With an error code create_directories does not throw. If the folder cannot be made, the save
    // that follows is what reports it.
    std::error_code ec;
    std::filesystem::create_directories(JoinPath(QZnet.ProgramDir, "IP_PGM/IPconPGM"), ec);
    AnsiString saveComment;
    const TFileResult saved = SaveIPConnectionList(file, QZnet.ConnectionListStream, NowDayCount(), saveComment);
    if (saved == TFileResult::CannotCreate) {
        // The load ends here: no question, nothing sent.
        SetComment(saveComment);
        SortConnectionList(QZnet.ConnectionListStream, key);
        ShowConnectionList();
        return;
    }
    // Only CannotCreate ends the load. Other results that are not Done go on to the question, with
    // the text of the save shown in the comment.
    AnsiString comment = saved == TFileResult::Done
                             ? AnsiString("IP Connection List saved as ... \\IP_PGM\\IPconPGM\\Connect.ini     ")
                             : saveComment;
    // Counted in the list about to be sent and shown before the question, so the user can compare
    // it with what is expected.
    const int32_t igmp = CountIgmpConnections(QZnet.ConnectionListStream);
    QZnet.LoopCount = igmp;
    comment += "     Number of IGMP Streams " + std::to_string(igmp) + "  in the new program.";
    SetComment(comment);
    SetGauge(RunningRed, 8192, 100);
    if (!ConfirmYesNo(FromAnsi(TextOf(71, "Are you sure you would like to reprogram IP Connection Manager ?")),
                      QPoint(20, 340))) {
        SortConnectionList(QZnet.ConnectionListStream, key);
        ShowConnectionList();
        SetComment("Reprogram IP Connection Manager ...   - Cancel.");
        return;
    }
    for (QLabel* p : {Panel49, Panel50, Panel52, Panel53, Panel70})
        SetPanelColor(p, PendingGrey);
    SetGauge(std::nullopt, std::nullopt, 1000);
    // Refused because another dialogue holds the link. AcquireLink has written the reason to the
    // status line, so no comment is set here; only the order of the list is put back.
    if (!AcquireLink(TLinkHolder::IpProgramming)) {
        SortConnectionList(QZnet.ConnectionListStream, key);
        ShowConnectionList();
        return;
    }
    PrepareProgrammer();
    // From here the list stays in IGMP order while the machine runs, so the user's key is handed
    // over, both in the context and with the start call.
    context_.ConnectionSortKey = key;
    ApplyProgrammer(machine_->StartConnectionListLoad(key));
}

// The stored list itself is sorted, not just the view. Edits in the grid that were not applied are
// replaced by the redraw.
void TIpProgrammerPage::RadioGroup2Click()
{
    SetGauge(ResortGrey, 256, 10);
    SortConnectionList(QZnet.ConnectionListStream, RadioGroup2->ItemIndex());
    ShowConnectionList();
}

// ---- PID filter programmer ----------------------------------------------------------------

void TIpProgrammerPage::PIDfilter_Modify_Apply_Load(QToolButton* Sender)
{
    const int n = Output();
    TMemoryStream& program = QZnet.PidFilterStream[static_cast<size_t>(n)];
    CommitCellEditor(PFgrid);
    // Pressing and releasing Modify only switches editing on and off. After a release the edited
    // text stays in the grid, but it reaches the program only through Apply and Close.
    if (Sender == SpeedButton36) {
        SetEditable(PFgrid, SpeedButton36->isChecked());
        return;
    }
    SpeedButton36->setChecked(false);
    SetEditable(PFgrid, false);
    // The order counts: the grid goes into the program, then the program is sorted and its ports
    // checked, and the redraw shows the result.
    if (Sender == SpeedButton37) {
        ReadPfGrid();
        ArrangePidFilterProgram();
        ShowPidFilterProgram();
        return;
    }
    if (Sender == SpeedButton38) {
        ShowPidFilterProgram();
        return;
    }
    if (Sender != SpeedButton35)
        return;
    if (!LinkFreeForCommand())
        return;
    for (QLabel* p : {Panel49, Panel50, Panel52})
        SetPanelColor(p, PendingGrey);
    AnsiString comment = "Create the PID Filter - " + std::to_string(n) + " Program ...      ";
    SetComment(comment);
    // Paints at once. The work up to the question runs without returning to the event loop, so the
    // comment could otherwise appear late.
    form_->repaint();
    int32_t loopCount = 0;
    const bool ok = CompletePidFilterPorts(program, QZnet.TsPortOffset, QZnet.WorkStream, loopCount);
    QZnet.LoopCount = loopCount;
    SetGauge(RunningRed, 512, 10);
    // Each entry counts six bytes: a loop count of 100 is shown as 600 Byte.
    comment += "     Size of PID Filter Program: " + IntToStrSpaced(loopCount * 6) + " Byte";
    std::error_code ec;
    std::filesystem::create_directories(JoinPath(QZnet.ProgramDir, "IP_PGM/PIDf_PGM"), ec);
    const std::string file = JoinPath(QZnet.ProgramDir, "IP_PGM/PIDf_PGM/PIDfilt" + std::to_string(n) + ".dpi");
    AnsiString saveComment;
    // A failed save is only mentioned in the comment and does not end the load, unlike in the
    // connection list load above. The file is written before the question, so it remains after a
    // Cancel.
    if (SavePidFilterProgramFile(program, file, n, ProjectName, NowDayCount(), saveComment))
        comment += "     PID Filter Program saved as ... \\IP_PGM\\PIDf_PGM\\PIDfilt" + std::to_string(n) + ".dpi";
    else
        comment += "     Cannot save PID Filter Program !";
    // A port error does not block the load either. It stands in the comment while the question is
    // open, and the user decides.
    if (!ok)
        comment += "    Port Error found in the PID Filter Program !";
    SetComment(comment);
    if (!ConfirmYesNo(
            FromAnsi(TextOf(75, "Are you sure you would like to erase and reprogram the PID Filter ?")),
            QPoint(155, 340))) {
        SetComment("Erasing PID Filter ...   - Cancel.");
        return;
    }
    if (!AcquireLink(TLinkHolder::IpProgramming))
        return;
    PrepareProgrammer();
    ApplyProgrammer(machine_->StartPidFilterLoad(program));
}

void TIpProgrammerPage::RadioGroup1Click()
{
    // Changes the order of the stored program, then draws it. LoadPIDFilterPGMClick calls this
    // too, so a loaded file gets the same sorting and port check.
    ArrangePidFilterProgram();
    ShowPidFilterProgram();
}

// ---- single commands ---------------------------------------------------------------------

bool TIpProgrammerPage::SendPageCommand(const std::string& Frame)
{
    // A command that cannot go out now says so: never a silent drop.
    if (!LinkFreeForCommand())
        return false;
    // The waiting time has to be set before the exchange starts, since the timer is shared with
    // other exchanges that use other times.
    form_->AnswerTimer->SetInterval(PageCommandAnswerMs);
    // The result tells whether the command was started, not whether the device accepted it.
    // Callers change their lamp and stored values only on true.
    return StartLinkCommand(TLinkHolder::Command, rsDeviceQuery, &Frame, &TFormRd::StartSendTo);
}

void TIpProgrammerPage::SetTSOffset_ButtonClick()
{
    if (!LinkFreeForCommand()) {
        // Not sent: the offset stays the device's.
        SetCaption(Edit4, "  " + std::to_string(QZnet.TsPortOffset));
        return;
    }
    // The box is read as free text, because the page itself writes it with two leading blanks. An
    // entry of 70000 is above 65535 and becomes 57000; the question shows this value before
    // anything is sent.
    int32_t value = FirstNumberInText(ToAnsi(Edit4->text()));
    if (value < 0 || value > 65535)
        value = DefaultTsPortOffset;
    SetPanelColor(Panel49, PendingGrey);
    const AnsiString question = "Are you sure you would like to change the TS Port Offset value ?\rActual TS Port Offset = " +
                                IntToStrSpaced(QZnet.TsPortOffset) + ",  new TS Port Offset = " + IntToStrSpaced(value);
    if (!ConfirmYesNo(FromAnsi(question), QPoint(550, 210))) {
        SetCaption(Edit4, "  " + std::to_string(QZnet.TsPortOffset));
        return;
    }
    if (!SendPageCommand(TsPortOffsetFrame(value))) {
        // Not sent: the offset stays the device's.
        SetCaption(Edit4, "  " + std::to_string(QZnet.TsPortOffset));
        return;
    }
    // The stored offset changes only after the command was started. Port checks and PID filter
    // loads use it, so it must not run ahead of the device when the user cancels or the link is
    // busy.
    QZnet.TsPortOffset = value;
    SetCaption(Edit4, "  " + std::to_string(value));
    SetCaption(Label51, "TS Port Offset:  " + IntToStrSpaced(value));
    // Red stands for sent, not for confirmed; no answer has been looked at here.
    SetPanelColor(Panel49, SentRed);
}

void TIpProgrammerPage::SetInputFilterButtonClick()
{
    if (!LinkFreeForCommand())
        return;
    // The lamp goes grey before the question and stays so after a No; it turns red only when the
    // command has been started.
    SetPanelColor(Panel50, PendingGrey);
    if (!ConfirmYesNo("Are you sure you would like to change the Input Filter Settings?", QPoint(550, 325)))
        return;
    // One byte holds both settings, and both are sent each time: both boxes checked give 0x06,
    // none gives 0x00, which switches both filters off. The fast PID read returns them in the same
    // two bits.
    uint8_t f = 0;
    if (CheckBox30->isChecked())
        f |= 0x02;
    if (CheckBox31->isChecked())
        f |= 0x04;
    if (SendPageCommand(InputFilterFrame(f)))
        SetPanelColor(Panel50, SentRed);
}

// The shared path of the two erase commands, which differ in lamp, question and the machine
// function to start. The start function is passed as a member pointer and called on machine_ once
// the link has been taken.
void TIpProgrammerPage::EraseAll(QLabel* Lamp, const char* Question, QPoint At,
                                 TProgrammerAction (TIpProgrammingMachine::*Start)())
{
    if (!LinkFreeForCommand())
        return;
    SetPanelColor(Lamp, PendingGrey);
    if (!ConfirmYesNo(Question, At))
        return;
    // The link is taken after the question, so it is not held while the dialog is open. It may
    // have been taken by another dialogue in the meantime, hence a second test after the one at
    // the top.
    if (!AcquireLink(TLinkHolder::IpProgramming))
        return;
    SetPanelColor(Lamp, SentRed);
    PrepareProgrammer();
    // The start call returns the machine's first action, and ApplyProgrammer carries it out. A
    // start without it would leave that action undone.
    ApplyProgrammer(((*machine_).*Start)());
}

void TIpProgrammerPage::PIDFilter1_4ErasingButtonClick()
{
    EraseAll(Panel52, "Are you sure you would like to erase all PID Filter programs ?", QPoint(550, 470),
             &TIpProgrammingMachine::StartEraseAllPidFilters);
}

void TIpProgrammerPage::PSI1_4_ErasingButtonClick()
{
    EraseAll(Panel70, "Are you sure you would like to erase all PSI Inserter programs ?", QPoint(550, 500),
             &TIpProgrammingMachine::StartEraseAllPsiInserters);
}

// ---- PSI inserters --------------------------------------------------------------------------

void TIpProgrammerPage::PSI_Checkboxs_Click()
{
    // Not a user's click: ShowInserterBoxes is filling the boxes just now.
    if (TagOf(SwitchedOn[1]) != 0)
        return;
    const int n = Output();
    // All twelve modules are copied on each click, so the handler need not know which box was
    // changed. The entries belong to the output selected at that moment.
    for (int m = 1; m <= 12; ++m) {
        TInserterEntry& e = PsiInserters[static_cast<size_t>(n)][static_cast<size_t>(m)];
        e.Enabled = SwitchedOn[static_cast<size_t>(m)]->isChecked();
        e.Reprogram = Reprogramming[static_cast<size_t>(m)]->isChecked();
        e.LoadUserPgm = UserDefined[static_cast<size_t>(m)]->isChecked();
    }
}

void TIpProgrammerPage::Load_PSI_Pgm_SpeedButtonClick()
{
    if (!LinkFreeForCommand())
        return;
    const int n = Output();
    QZnet.UserBreak = true; // a dialogue still running stops at its next step
    int count = 0;
    // The panels show the choice before the question: blue for modules to be reprogrammed, grey
    // for those that keep their program.
    for (int m = 1; m <= 12; ++m) {
        const bool re = PsiInserters[static_cast<size_t>(n)][static_cast<size_t>(m)].Reprogram;
        SetPanelColor(InserterPanels[static_cast<size_t>(m)], re ? ReprogramBlue : KeepGrey);
        count += re ? 1 : 0;
    }
    SetGauge(RunningRed, 100, 1);
    AnsiString comment = "Load PSI Inserter program ...      Number of modules to reprogram: " + std::to_string(count);
    // Areas that do not begin on a sector would share a sector with a
    // neighbour: erasing one inserter's first or last sector would erase part
    // of the other's program.
    for (int m = 1; m <= 12; ++m) {
        const TInserterEntry& e = PsiInserters[static_cast<size_t>(n)][static_cast<size_t>(m)];
        // The area of a module ends where the next one starts. The last one has no successor and
        // ends at block 131072, which is 256 sectors of 512 blocks.
        const int32_t next = m < 12 ? PsiInserters[static_cast<size_t>(n)][static_cast<size_t>(m + 1)].StartAddress
                                    : 131072;
        // Only modules marked for reprogramming are tested. A start of 700 gives a warning because
        // 700 % 512 is 188; a start of 1024 gives one if the next module starts at 1024 or lower.
        // The warning does not stop the load.
        if (e.Reprogram && (e.StartAddress % 512 != 0 || next <= e.StartAddress)) {
            comment += "    Warning: the memory area of inserter " + std::to_string(m) +
                       " does not begin on a memory sector (512 blocks) or overlaps the next one !";
            // The first module found is enough for the warning; later ones are not named.
            break;
        }
    }
    SetComment(comment);
    const bool yes = ConfirmYesNo(
        FromAnsi(TextOf(79, "Are you sure you would like to modify the settings of Output Inserters and/or reprogram "
                            "some module of Output Inserters ?")),
        QPoint(380, 340));
    // Cleared for both answers and before the new load starts, since the stop request was meant
    // for the dialogue before it.
    QZnet.UserBreak = false;
    if (!yes) {
        SetComment("Load PSI Inserter program ...   - Cancel.");
        return;
    }
    if (!AcquireLink(TLinkHolder::IpProgramming))
        return;
    QZnet.RequestState = rsProgrammerNextStep;
    PsiInserters[1][1].Work = 1;
    PrepareProgrammer();
    ApplyProgrammer(machine_->StartPsiInserterLoad());
}

// This read-back runs on the programming machine, not on the read-back machine, which handles PID
// filters and PSI inserters. It therefore takes the link as IpProgramming and goes through
// ApplyProgrammer.
void TIpProgrammerPage::ReadIPConnectionList1Click()
{
    if (!LinkFreeForCommand())
        return;
    SetGauge(std::nullopt, std::nullopt, 0);
    if (!ConfirmYesNo(FromAnsi(TextOf(72, "Are you sure you would like to read back IP Connection List from device ?")),
                      QPoint(10, 92))) {
        SetComment("Read back IP Connection Manager program ...   - Cancel.");
        return;
    }
    if (!AcquireLink(TLinkHolder::IpProgramming))
        return;
    QZnet.LoopIndex = 0;
    PrepareProgrammer();
    ApplyProgrammer(machine_->StartConnectionListReadBack());
}

// ---- files ----------------------------------------------------------------------------------

void TIpProgrammerPage::SaveIPConnectionListas1Click()
{
    // The bar stands at 10 of 256 while the dialog is open and goes to 256 at the end, also after
    // a Cancel here.
    SetGauge(ResortGrey, 256, 10);
    if (SpeedButton30->isChecked())
        SetComment("Use Apply and Close function before save IP Connection List!");
    // The stored list is what gets saved. Edits in the grid that have not been applied are not in
    // the file, which is why the comment above asks for Apply and Close first.
    TFileDialog* d = form_->SaveDialog6;
    if (d && d->Execute()) {
        AnsiString comment;
        SaveIPConnectionList(d->FileName, QZnet.ConnectionListStream, NowDayCount(), comment);
        SetComment(comment);
    } else {
        SetComment("Save IP Connection List as ...     - Cancel");
    }
    // Brings the grid back to the stored list, so it shows what was offered for saving; edits that
    // were not applied are gone after this, even when the dialog was cancelled.
    ShowConnectionList();
    SetGauge(std::nullopt, std::nullopt, 256);
}

void TIpProgrammerPage::LoadIPConnectionListinifrom1Click()
{
    SetGauge(ResortGrey, 256, 10);
    TFileDialog* d = form_->OpenDialog6;
    if (!d || !d->Execute()) {
        SetComment("Load IP Connection List from ...     - Cancel");
        return;
    }
    AnsiString comment;
    LoadIPConnectionList(d->FileName, QZnet.ConnectionListStream, comment);
    SetComment(comment);
    // The order in the file does not matter for the display: the list is sorted by the mode now
    // selected, so grid and radio group agree.
    SortConnectionList(QZnet.ConnectionListStream, RadioGroup2->ItemIndex());
    ShowConnectionList();
    SetGauge(std::nullopt, std::nullopt, 256);
}

void TIpProgrammerPage::AddToIPconnectionListClick()
{
    TFileDialog* d = form_->OpenDialog9;
    // Extension, filter, title and folder are set again at each call, so settings left in the
    // dialog by an earlier use do not matter.
    if (d) {
        d->DefaultExt = "ini";
        d->Filter = "...files (*.ini)|*.ini|All files (*.*)|*.*";
        d->Title = "Add IP Connection List file (*.ini) to IP Connection List";
        d->InitialDir = JoinPath(QZnet.ProgramDir, "IP_PGM/IPconPGM");
    }
    SetGauge(ResortGrey, 256, 10);
    if (!d || !d->Execute()) {
        SetComment("Add IP Connection file to ...     - Cancel");
        return;
    }
    AnsiString comment;
    AddIPConnectionListFile(d->FileName, QZnet.ConnectionListStream, comment);
    SetComment(comment);
    // Only redrawn here. Unlike after a load, this handler does not sort the list by the selected
    // mode.
    ShowConnectionList();
    SetGauge(std::nullopt, std::nullopt, 256);
}

void TIpProgrammerPage::Save_PIDFilterPGMClick()
{
    const int n = Output();
    if (SpeedButton36->isChecked())
        SetComment("Use Apply and Close function before save PID Filter Program !");
    TFileDialog* d = form_->SaveDialog5;
    if (!d || !d->Execute()) {
        SetComment("Save PID Filter Program as ...     - Cancel");
        return;
    }
    AnsiString comment;
    if (SavePidFilterProgramFile(QZnet.PidFilterStream[static_cast<size_t>(n)], d->FileName, n, ProjectName,
                                 NowDayCount(), comment))
        SetComment("PID Filter Program saved as " + d->FileName);
    else
        SetComment(comment);
}

void TIpProgrammerPage::LoadPIDFilterPGMClick()
{
    // Loading and adding share this dialog, so each sets its own title before opening it.
    TFileDialog* d = form_->OpenDialog5;
    if (d)
        d->Title = "Load PID Filter Program File from ...";
    if (!d || !d->Execute()) {
        SetComment("Load PID Filter Program File from ...    - Cancel");
        return;
    }
    TMemoryStream& program = QZnet.PidFilterStream[static_cast<size_t>(Output())];
    AnsiString comment;
    double saved = 0;
    // On failure the handler stops before sorting and redrawing, and the comment of the loader
    // gives the reason.
    if (!LoadPidFilterProgramFile(d->FileName, program, comment, saved)) {
        SetComment(comment);
        return;
    }
    // The date is added only if the file gave a usable one; otherwise the comment stays as the
    // loader wrote it.
    if (SavedDateKnown(saved))
        comment += "   Date of last saving:   " + DateTimeText(saved);
    SetComment(comment);
    // Uses the handler of the sort selection to arrange the loaded program, check its ports and
    // redraw the grid.
    RadioGroup1Click();
}

void TIpProgrammerPage::AddPIDfilterPGMfileClick()
{
    TFileDialog* d = form_->OpenDialog5;
    if (d)
        d->Title = "Add PID Filter pgm file to PID Filter Program";
    // A Cancel leaves the status line as it was, unlike in the load above.
    if (!d || !d->Execute())
        return;
    AnsiString comment;
    AddPidFilterProgramFile(d->FileName, QZnet.PidFilterStream[static_cast<size_t>(Output())], comment);
    SetComment(comment);
    ShowPidFilterProgram();
}

// Moves the bar to the start but keeps its colour and maximum. The test covers a call before Build
// has made the gauge.
void TIpProgrammerPage::ClearReadBackGauge()
{
    if (Gauge3)
        Gauge3->setValue(0);
}

// The colour is expected in blue-green-red order, like the constants at the top.
void TIpProgrammerPage::SetQueryLed(uint32_t bgr) { SetPanelColor(Panel44, bgr); }
