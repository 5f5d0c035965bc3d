// The SDT - NIT - ... Editor page.
#include "construction/forms/SdtNitEditorPage.h"

#include "common/forms/Ansi.h"
#include "common/forms/GridColumns.h"
#include "common/forms/GridEditing.h"
#include "common/WindowArt.h"
#include "construction/ComputedTree.h"
#include "construction/DevicePrograms.h"
#include "construction/forms/EditorWidgets.h"
#include "construction/forms/GridModel.h"
#include "construction/forms/PatPmtEditorPage.h"
#include "construction/TableReport.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace EditorControls;

namespace {

// The selection colours of the SDT and NIT grids are also the cell colours that the view buttons
// give the descriptor editor, so the editor matches the row its text came from. A change here
// should be made there too.
constexpr uint32_t SdtSelected = 0xF3F1A9, NitSelected = 0xF4D9D0, DescriptorSelected = 0x89D2FE;

// The number is kept as a property beside the painted colour. The palette is a copy, so it has to
// be set again after the change; Base is the role a line edit paints its background with.
void SetEditColour(QLineEdit* e, uint32_t bgr)
{
    e->setProperty("Color", bgr);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, ColorFromBgr(bgr));
    e->setPalette(p);
}

using P = TSdtNitEditorPage;

// The SDT and NIT editors' mode buttons in the order of the modes: where the
// page keeps the SDT editor's and the NIT editor's, and their names.
const struct {
    // Pointers to members let one piece of code build both editors: index 0 is the SDT editor and
    // index 1 the NIT editor, so the values of TTableEditor must match. The position in the array
    // is the mode's number, from 0 automatic to 4 not modified.
    QRadioButton* P::*Member[2];
    const char* Name[2];
} ModeButtons[5] = {
    {{&P::SDT_Auto_RadioButton, &P::NIT_Auto_RadioButton}, {"SDT_Auto_RadioButton", "NIT_Auto_RadioButton"}},
    {{&P::SDT_Man_RadioButton, &P::NIT_Man_RadioButton}, {"SDT_Man_RadioButton", "NIT_Man_RadioButton"}},
    {{&P::SDT_From_RadioButton, &P::NIT_From_RadioButton}, {"SDT_From_RadioButton", "NIT_From_RadioButton"}},
    {{&P::SDT_Donot_RadioButton, &P::NIT_Donot_RadioButton}, {"SDT_Donot_RadioButton", "NIT_Donot_RadioButton"}},
    {{&P::SDT_DonotModifyRadioButton, &P::NIT_DonotModifyRadioButton},
     {"SDT_DonotModifyRadioButton", "NIT_DonotModifyRadioButton"}}};

// The rest of what the SDT and NIT editors have alike: the group, the source
// port edit and the status panel (where the page keeps each, and its name),
// the group's caption and the mode buttons' captions.
const struct {
    // Indexed by TTableEditor like the members above. Each pointer names the page's field that
    // BuildTableEditor fills, so adding a control shared by both editors means a field here and an
    // entry in both rows.
    QGroupBox* P::*Group;
    const char* GroupName;
    QLineEdit* P::*Port;
    const char* PortName;
    QLabel* P::*Panel;
    const char* PanelName;
    const char* Caption;
    // In the order of ModeButtons: caption m belongs to the button of mode m.
    const char* ModeCaptions[5];
} TableEditors[2] = {
    {&P::Panel96, "Panel96", &P::Edit11, "Edit11", &P::Panel6, "Panel6", "SDT Editor",
     {"Create SDT Automatically", "Modfy SDT Manually", "SDT from Port", "Do not use SDT", "Do not modify SDT"}},
    {&P::Panel97, "Panel97", &P::Edit12, "Edit12", &P::Panel8, "Panel8", "NIT Editor",
     {"Create NIT Automatically", "Modify NIT Manually", "NIT from Port", "Do not use NIT", "Do not modify NIT"}}};

} // namespace

// The controls exist only after Build; until then their pointers can't be used.
TSdtNitEditorPage::TSdtNitEditorPage(TFrame* form)
    : TTableEditorPage(form, "SdtNitEditorPage", false, DescriptorSelected)
{
}

// Collects the buttons from the members on each call, so it gives usable pointers only once
// BuildTableEditor has created them. The index in the list is the mode's number, on which
// CheckMode and CheckedMode rely.
TModeButtons TSdtNitEditorPage::Modes(TTableEditor editor) const
{
    TModeButtons buttons;
    for (const auto& b : ModeButtons)
        buttons.push_back(this->*b.Member[editor]);
    return buttons;
}

// The two null entries keep places 2 and 3, which have no button in this editor, so that "Do not
// Modify" has number 4 as it does in the SDT and NIT editors.
TModeButtons TSdtNitEditorPage::EsModes() const
{
    return {ES_AutoRadioButton, ES_ManRadioButton, nullptr, nullptr, ES_DonotModifyRadioButton};
}

// Controls first, then connections, then the directory. ConnectHandlers may show a report at once,
// so every control that ShowTableModes touches has to exist by then.
void TSdtNitEditorPage::Build(QWidget* sheet)
{
    auto* page = new QHBoxLayout(sheet);
    page->setContentsMargins(4, 4, 4, 4);

    // The view buttons and commands on the left, the editor panels (one shown
    // at a time) on the right.
    auto* left = new QVBoxLayout;
    page->addLayout(left);
    BuildViewButtons(sheet, left);
    auto* right = new QVBoxLayout;
    page->addLayout(right, 1);
    // The inner call creates the group, its modes, port edit and panel; the outer one adds the SDT
    // editor's own controls to the same layout. All panels get the same stretch, so whichever is
    // visible fills the right side.
    right->addWidget(BuildSdtEditor(BuildTableEditor(sheet, SdtEditor)), 1);
    right->addWidget(BuildNitEditor(BuildTableEditor(sheet, NitEditor)), 1);
    right->addWidget(BuildDescriptors(sheet), 1);
    right->addWidget(BuildEsEditor(sheet), 1);
    BuildReports(sheet, right);
    ConnectHandlers(sheet);
    MakePageBackground(sheet, "Panel19", "Image9", SdtNitBackgroundColor, Panel19, Image9);

    // Panels as at start: every editor panel hidden.
    for (QWidget* w : {static_cast<QWidget*>(Panel96), static_cast<QWidget*>(Panel97), static_cast<QWidget*>(Panel98),
                       static_cast<QWidget*>(Panel34), static_cast<QWidget*>(Panel101), static_cast<QWidget*>(Panel33)})
        w->setVisible(false);
    // Needs the descriptor grids and labels that BuildDescriptors created.
    LoadDirectory(DescriptorDirectoryFile(form_->FormFolder));
}

void TSdtNitEditorPage::BuildViewButtons(QWidget* sheet, QBoxLayout* column)
{
    SDT_ViewButton = MakeButton(sheet, "SDT_ViewButton", "View SDT Editor");
    NIT_ViewButton = MakeButton(sheet, "NIT_ViewButton", "View NIT Editor");
    CAT_ViewButton = MakeButton(sheet, "CAT_ViewButton", "View CAT Editor");
    TDT_ViewButton = MakeButton(sheet, "TDT_ViewButton", "View TDT Editor");
    TOT_ViewButton = MakeButton(sheet, "TOT_ViewButton", "View TOT Editor");
    BAT_ViewButton = MakeButton(sheet, "BAT_ViewButton", "View BAT Editor");
    ViewES_EditorButton = MakeButton(sheet, "ViewES_EditorButton", "Elementary Stream Editor");
    ErrorReportButton = MakeButton(sheet, "ErrorReportButton", "View Error Report");
    ViewComputedTSButton = MakeButton(sheet, "ViewComputedTSButton", "View  Computed  TS");
    CloseEditorButton = MakeButton(sheet, "CloseEditorButton", "Close Editor");
    Create_SDT_NITandButton = MakeButton(sheet, "Create_SDT_NITandButton",
                                     "Create  PAT - PMT - SDT - NIT  and  Device Programs");
    Button9 = MakeButton(sheet, "Button9", "Clear PSI Editor and\nset Full Auto Mode");
    // The order of this list is the order of the buttons on the page, independent of the order in
    // which they are created.
    for (QPushButton* b : {SDT_ViewButton, NIT_ViewButton, CAT_ViewButton, TDT_ViewButton, TOT_ViewButton,
                           BAT_ViewButton, ViewES_EditorButton, ErrorReportButton, ViewComputedTSButton,
                           CloseEditorButton, Create_SDT_NITandButton, Button9})
        column->addWidget(b);
    Gauge9 = Gauge(sheet, "Gauge9");
    column->addWidget(Gauge9);
    Label159 = Label(sheet, "Label159", "TS Output - X");
    column->addWidget(Label159);
    Panel102 = Named(new QFrame(sheet), "Panel102");
    Panel102->setFrameShape(QFrame::Panel);
    auto* p102 = new QVBoxLayout(Panel102);
    const char* tsNames[] = {"TS1_CheckBox", "TS2_CheckBox", "TS3_CheckBox", "TS4_CheckBox"};
    // Box k stands for output k + 1: index 0 is named "TS - 1". ManIPConnectionButtonClick undoes
    // the shift. The text built for the caption lives until the call ends, so its c_str() is valid
    // there.
    for (size_t k = 0; k < 4; ++k) {
        TS_CheckBox[k] = Check(Panel102, tsNames[k], ("TS - " + std::to_string(k + 1)).c_str());
        p102->addWidget(TS_CheckBox[k]);
    }
    ManIPConnectionButton = MakeButton(Panel102, "ManIPConnectionButton", "Create IP Connection List");
    p102->addWidget(ManIPConnectionButton);
    column->addWidget(Panel102);
    // The free space gathers at the bottom and the buttons stay together at the top.
    column->addStretch(1);
}

// The group with its five mode buttons in row 0 (one exclusive group, the
// first checked), the source port edit and the status panel, which the
// editor places among its own controls.
QGridLayout* TSdtNitEditorPage::BuildTableEditor(QWidget* sheet, TTableEditor editor)
{
    const auto& e = TableEditors[editor];
    // The new group is stored in the page's own field, Panel96 or Panel97, through the member
    // pointer, and kept locally as the parent of the other controls.
    QGroupBox* group = this->*e.Group = Group(sheet, e.GroupName, e.Caption);
    auto* layout = new QGridLayout(group);
    // All five buttons must be stored before Modes is called below, because that call reads them
    // back from the same fields.
    for (size_t m = 0; m < 5; ++m)
        this->*ModeButtons[m].Member[editor] = Radio(group, ModeButtons[m].Name[editor], e.ModeCaptions[m]);
    const TModeButtons modes = Modes(editor);
    GroupModeButtons(modes);
    // The modes in a row of their own, so the editor's labels below keep
    // widths of their own.
    auto* row = new QHBoxLayout;
    for (QRadioButton* b : modes)
        row->addWidget(b);
    row->addStretch(1);
    // The layout is divided into five columns here; the rows that the two editors add later count
    // on that when they span 1 by 5.
    layout->addLayout(row, 0, 0, 1, 5);
    // The edit and the panel are only created here. They get their places in BuildSdtEditor and
    // BuildNitEditor, which start from row 1.
    this->*e.Port = Edit(group, e.PortName, "  0");
    this->*e.Panel = MakeStatusPanel(group, e.PanelName);
    return layout;
}

QWidget* TSdtNitEditorPage::BuildSdtEditor(QGridLayout* sdt)
{
    Label145 = Label(Panel96, "Label145", "Number of Services:");
    Label146 = Label(Panel96, "Label146", "Original Network Identifier:");
    Button10 = MakeButton(Panel96, "Button10", "Insert selected Sevice Name and Provider Name to Descriptor");
    SourceSDTButton = MakeButton(Panel96, "SourceSDTButton", "View Source SDT");
    // Both commands start disabled; SDT_Mode_RadioButtons enables them according to the chosen
    // mode.
    SourceSDTButton->setEnabled(false);
    Button10->setEnabled(false);
    ReserveTextWidth(Label145, {"Number of Services:  256"});
    ReserveTextWidth(Label146, {"Original Network Identifier: 65535"});
    StringGrid3 = SetUpEditorGrid(Panel96, "StringGrid3", 120);
    // The service names (column 7) start as wide as their heading and widen
    // to the names shown, so that the columns up to the provider's name show
    // side by side; the descriptors after them run on, and the grid scrolls
    // to them.
    StringGrid3->setColumnWidth(7, 1);
    // Reads the heading from the grid itself, so SetUpEditorGrid must already have put an item
    // into row 0 of column 7. The width of 1 set before lets the heading alone decide the start
    // width.
    ReserveColumnWidth(StringGrid3, 7, {StringGrid3->item(0, 7)->text()});
    // Each line a row of its own: no control's width reaches into another line.
    auto* values = new QHBoxLayout;
    // The casts are needed: a braced list in a range loop must have one element type, and
    // QLineEdit* and QLabel* have none in common by themselves.
    for (QWidget* w : {static_cast<QWidget*>(Edit11), static_cast<QWidget*>(Label145), static_cast<QWidget*>(Label146)})
        values->addWidget(w);
    values->addStretch(1);
    auto* commands = new QHBoxLayout;
    commands->addWidget(Button10);
    commands->addWidget(SourceSDTButton);
    commands->addStretch(1);
    sdt->addLayout(values, 1, 0, 1, 5);
    // From top to bottom the rows are modes, values, panel, commands and grid. The commands go
    // into row 3 with the next call, between the two controls placed here.
    PlaceControls(sdt, {{Panel6, 2, 0, 1, 5}, {StringGrid3, 4, 0, 1, 5}});
    sdt->addLayout(commands, 3, 0, 1, 5);
    sdt->setRowStretch(4, 1);
    return Panel96;
}

QWidget* TSdtNitEditorPage::BuildNitEditor(QGridLayout* nit)
{
    Label149 = Label(Panel97, "Label149", "Transport Stream Identifier:");
    Label150 = Label(Panel97, "Label150", "Network Identifier:");
    Label151 = Label(Panel97, "Label151", "Original Network Identifier:");
    // The three identifiers one below the other: their tabs set the values
    // in a column.
    for (QLabel* l : {Label149, Label150, Label151})
        ReserveTextWidth(l, {"Transport Stream Identifier: \t65535\th0000", "Network Identifier: \t\t65535\th0000",
                             "Original Network Identifier: \t65535\th0000"});
    StringGrid4 = SetUpEditorGrid(Panel97, "StringGrid4", 120);
    ShowAllColumns(StringGrid4);
    // The port edit stands beside the first label only; the labels use rows 1 to 3, so the panel
    // starts at row 4.
    PlaceControls(nit, {{Edit12, 1, 0},
                        {Label149, 1, 1},
                        {Label150, 2, 1},
                        {Label151, 3, 1},
                        {Panel8, 4, 0, 1, 5},
                        {StringGrid4, 5, 0, 1, 5}});
    // The label column takes the extra width and the grid's row the extra height.
    nit->setColumnStretch(1, 1);
    nit->setRowStretch(5, 1);
    return Panel97;
}

QWidget* TSdtNitEditorPage::BuildDescriptors(QWidget* sheet)
{
    Panel98 = Group(sheet, "Panel98", "Descriptor Editor");
    auto* desc = new QGridLayout(Panel98);
    // Serves both the SDT and the NIT editor: OpenTableEditor shows it with either, and the copy
    // button finds its target by which editor is visible.
    MakeDescriptorControls(desc,
                           {{StringGrid2, "StringGrid2"},
                            {StringGrid5, "StringGrid5"},
                            {Label143, "Label143"},
                            {Label144, "Label144"},
                            {CopyDescriptor2_Button, "CopyDescriptor2_Button"},
                            {Button8, "Button8", "Copy the Descriptors to the Table"}},
                           90, CopyButtonsSideBySide);
    return Panel98;
}

QWidget* TSdtNitEditorPage::BuildEsEditor(QWidget* sheet)
{
    Panel34 = Group(sheet, "Panel34", "Elementary Stream  -  ES  Editor     =     PID Filter Program Editor");
    auto* es = new QGridLayout(Panel34);
    MakeModeButtons(Panel34, {{ES_AutoRadioButton, "ES_AutoRadioButton", "Create PID Filter Program Automatically"},
                              {ES_ManRadioButton, "ES_ManRadioButton", "Modify PID Filter Program Manually"},
                              {ES_DonotModifyRadioButton, "ES_DonotModifyRadioButton", "Do not Modify ES Program"}});
    Panel13 = MakeStatusPanel(Panel34, "Panel13", "ES Editor");
    Label154 = Label(Panel34, "Label154", "Computed Useful Data Rate:");
    PlaceControls(es, {{ES_AutoRadioButton, 0, 0}, {ES_ManRadioButton, 1, 0}, {ES_DonotModifyRadioButton, 2, 0},
                       {Panel13, 0, 1}, {Label154, 1, 1}});
    // Panel37, Panel38 and Panel105 hold the settings for three kinds of input. All are built in
    // rows of their own, and ViewES_EditorButtonClick shows just one of them.
    Panel37 = Named(new QFrame(Panel34), "Panel37");
    Panel37->setFrameShape(QFrame::Panel);
    auto* p37 = new QGridLayout(Panel37);
    Edit8 = Edit(Panel37, "Edit8", "  58100");
    CheckBox10 = Check(Panel37, "CheckBox10", "All  PIDs  Enabled from ...");
    Label156 = Label(Panel37, "Label156", "IP Address: ");
    Label161 = Label(Panel37, "Label161", "Stream Name: ");
    PlaceControls(p37, {{CheckBox10, 0, 0}, {Edit8, 0, 1}, {Label156, 1, 0}, {Label161, 1, 1}});
    es->addWidget(Panel37, 3, 0, 1, 2);
    Panel38 = Named(new QFrame(Panel34), "Panel38");
    Panel38->setFrameShape(QFrame::Panel);
    SetPanelColor(Panel38, 0xA2A37E);
    auto* p38 = new QGridLayout(Panel38);
    // Eight input groups in two columns: i = 5 is named PIDfilterRG6, is captioned "ASI Input - 6"
    // and goes to row 2, column 1.
    for (int i = 0; i < 8; ++i) {
        const std::string name = "PIDfilterRG" + std::to_string(i + 1);
        PIDfilterRG[static_cast<size_t>(i)] =
            Group(Panel38, name.c_str(), ("ASI Input - " + std::to_string(i + 1)).c_str());
        auto* items = new QButtonGroup(PIDfilterRG[static_cast<size_t>(i)]);
        auto* l = new QHBoxLayout(PIDfilterRG[static_cast<size_t>(i)]);
        const char* captions[] = {"Norm", "En", "Dis"};
        for (int k = 0; k < 3; ++k) {
            const std::string item = name + "_" + captions[k];
            QRadioButton* b = Radio(PIDfilterRG[static_cast<size_t>(i)], item.c_str(), captions[k]);
            // The id is the stored filter mode: 0 Norm, 1 En, 2 Dis. ShowTableModes finds the
            // button by it and ReadInputs returns it, so the captions must keep this order.
            items->addButton(b, k);
            l->addWidget(b);
        }
        // One button is checked from the start, so the group has a defined mode before a report is
        // shown.
        items->button(0)->setChecked(true);
        PIDfilterItems[static_cast<size_t>(i)] = items;
        p38->addWidget(PIDfilterRG[static_cast<size_t>(i)], i / 2, i % 2);
    }
    es->addWidget(Panel38, 4, 0, 1, 2);
    Panel105 = Named(new QFrame(Panel34), "Panel105");
    Panel105->setFrameShape(QFrame::Panel);
    auto* p105 = new QVBoxLayout(Panel105);
    for (int i = 0; i < 6; ++i) {
        // The names run on from 12: i = 0 gives CheckBox12 for "Input - 1" and i = 5 gives
        // CheckBox17 for "Input - 6".
        const std::string name = "CheckBox" + std::to_string(12 + i);
        PassAllBox[static_cast<size_t>(i)] =
            Check(Panel105, name.c_str(), ("Input - " + std::to_string(i + 1)).c_str());
        p105->addWidget(PassAllBox[static_cast<size_t>(i)]);
    }
    es->addWidget(Panel105, 5, 0, 1, 2);
    const TGridLayout esLayout = EditorGridLayout("PFgrid2");
    // The model holds no texts of its own from the image; its rules read this member. It must
    // therefore be filled before the model is made and loaded.
    esCells_ = esLayout.Cells;
    TGridRules esRules;
    // The rules capture the page and look at esCells_ when called, not now. ShowESEditor can so
    // replace the whole grid and needs only a Reload. The model has the page as its parent.
    esRules.Rows = [this] { return esCells_.RowCount(); };
    esRules.Text = [this](int col, int row) { return esCells_.Cell(col, row); };
    esRules.Colour = RemappedRowColour;
    // Without a grid colour, cells that the remapping rule leaves alone keep the view's own
    // painting.
    esModel_ = new TGridModel(esCells_.ColCount(), EditorFixedColour, std::nullopt, std::move(esRules), this);
    // Until this call the model reports no rows, since its row count starts at 0.
    esModel_->Reload();
    PFgrid2 = MakeGridView(Panel34, "PFgrid2", esModel_, esLayout.ColumnWidths);
    // MakeGridView delivers a view that can't be edited; this opens it for typing. Typed texts are
    // kept in the model over esCells_ until the next Reload.
    PFgrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    PFgrid2->setMinimumHeight(220);
    es->addWidget(PFgrid2, 6, 0, 1, 2);
    return Panel34;
}

// The last two panels of the right column. Like the editors they are hidden at the end of Build
// and appear one at a time through their view buttons.
void TSdtNitEditorPage::BuildReports(QWidget* sheet, QBoxLayout* column)
{
    Panel101 = Group(sheet, "Panel101", "Error Report");
    Memo3 = Named(new QPlainTextEdit(Panel101), "Memo3");
    Memo3->setReadOnly(true);
    (new QVBoxLayout(Panel101))->addWidget(Memo3);
    column->addWidget(Panel101, 1);
    Panel33 = Group(sheet, "Panel33", "Computed TS");
    TreeView3 = Named(new QTreeWidget(Panel33), "TreeView3");
    TreeView3->setHeaderHidden(true);
    KeepTreeLinesWhole(TreeView3);
    (new QVBoxLayout(Panel33))->addWidget(TreeView3);
    column->addWidget(Panel33, 1);
    column->addStretch(0);
}

void TSdtNitEditorPage::ConnectHandlers(QWidget* sheet)
{
    connect(SDT_ViewButton, &QPushButton::clicked, this, [this] { SDT_ViewButtonClick(); });
    connect(NIT_ViewButton, &QPushButton::clicked, this, [this] { NIT_ViewButtonClick(); });
    connect(ViewES_EditorButton, &QPushButton::clicked, this, [this] { ViewES_EditorButtonClick(); });
    connect(ErrorReportButton, &QPushButton::clicked, this, [this] { ErrorReportButtonClick(); });
    connect(ViewComputedTSButton, &QPushButton::clicked, this, [this] { ViewComputedTSButtonClick(); });
    // These four tables have no editor behind them, so their buttons share one handler that only
    // shows a notice.
    for (QPushButton* b : {CAT_ViewButton, TDT_ViewButton, TOT_ViewButton, BAT_ViewButton})
        connect(b, &QPushButton::clicked, this, [this] { UnderDevelopmentClick(); });
    connect(CloseEditorButton, &QPushButton::clicked, this, [this] { CloseEditorButtonClick(); });
    // The creation run and the clearing of the editor belong to the PAT - PMT page; the buttons
    // here start the same methods as the ones there, so both pages work on the same output in the
    // same way.
    connect(Create_SDT_NITandButton, &QPushButton::clicked, this,
            [this] { form_->PatPmtEditorPage->CreateTablesAndDevicePrograms(); });
    connect(Button9, &QPushButton::clicked, this, [this] { form_->PatPmtEditorPage->ClearPSI_ButtonClick(); });
    // Clicks only: checking a button from a report doesn't come through here. For that reason
    // ShowTableModes calls SDT_Mode_RadioButtons itself.
    for (QRadioButton* b : {SDT_Auto_RadioButton, SDT_Man_RadioButton, SDT_From_RadioButton, SDT_Donot_RadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { SDT_Mode_RadioButtons(); });
    for (QRadioButton* b : {NIT_Auto_RadioButton, NIT_Man_RadioButton, NIT_From_RadioButton, NIT_Donot_RadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { NIT_Mode_RadioButtons(); });
    // The column is dropped, because a click anywhere in a row selects the whole service.
    OnSelectCell(StringGrid3, [this](int, int r) { StringGrid3SelectCell(r); });
    OnSelectCell(StringGrid4, [this](int, int r) { StringGrid4SelectCell(r); });
    connect(Button10, &QPushButton::clicked, this, [this] { InsertServiceNameButton(); });
    connect(SourceSDTButton, &QPushButton::clicked, this, [this] { SourceSDTButtonClick(); });
    connect(Button8, &QPushButton::clicked, this, [this] { SDT_CopyDescriptorsToTable(); });
    for (QRadioButton* b : {ES_AutoRadioButton, ES_ManRadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { ES_AutoRadioButtonClick(); });
    connect(CheckBox10, &QCheckBox::clicked, this, [this] { ES_AutoRadioButtonClick(); });
    // textEdited reports typing but not setText, so the port text put in by ShowESEditor doesn't
    // mark the editor as modified.
    connect(Edit8, &QLineEdit::textEdited, this, [this] { ES_AutoRadioButtonClick(); });
    // All eight groups share one handler, which doesn't need to know the input: it reacts to the
    // mode of the editor, and ReadInputs collects the choices later.
    for (QButtonGroup* g : PIDfilterItems)
        connect(g, &QButtonGroup::idClicked, this, [this](int) { PIDfilterRG1Click(); });
    connect(ManIPConnectionButton, &QPushButton::clicked, this, [this] { ManIPConnectionButtonClick(); });


    // Opening the page shows the selected output's table modes (and so does
    // its first opening, which builds it).
    auto opened = [this, sheet](int index) {
        if (form_->PageSheet(index) == sheet)
            if (TMemoryStream* report = SelectedReport())
                ShowTableModes(*report);
    };
    // Every change of page arrives here, so the lambda compares the sheets and ignores the other
    // pages. It keeps its own copies of this and sheet and stays valid after this method ends.
    connect(form_->PageControl1, &QTabWidget::currentChanged, this, opened);
    opened(form_->PageControl1->currentIndex());
}

// ---- shows ----

void TSdtNitEditorPage::HideEditorPanels()
{
    // Clears the status line as well. A caller with a message of its own must set it after this
    // call, as UnderDevelopmentClick does, or it is lost.
    form_->SetStatus("");
    for (QWidget* w : {static_cast<QWidget*>(Panel96), static_cast<QWidget*>(Panel97), static_cast<QWidget*>(Panel98),
                       static_cast<QWidget*>(Panel34), static_cast<QWidget*>(Panel101), static_cast<QWidget*>(Panel33)})
        w->setVisible(false);
}

void TSdtNitEditorPage::ShowTableModes(const TMemoryStream& Report)
{
    const TTableModes m = ReadTableModes(Report);
    CheckMode(Modes(SdtEditor), m.SdtMode);
    // Run by hand because CheckMode isn't an operator's click. It sets the panel, the command
    // buttons and the colours that go with the SDT mode just checked.
    SDT_Mode_RadioButtons();
    Edit11->setText(FromAnsi("  " + std::to_string(m.SdtPort)));
    CheckMode(Modes(NitEditor), m.NitMode);
    SDT_Mode_RadioButtons();
    Edit12->setText(FromAnsi("  " + std::to_string(m.NitPort)));
    CheckMode(EsModes(), m.EsMode);
    // In automatic mode the box is cleared; in the other modes its state is left to ShowESEditor.
    if (ES_AutoRadioButton->isChecked())
        CheckBox10->setChecked(false);
    // QButtonGroup gives null for an id it doesn't hold, so a stored mode other than 0, 1 or 2
    // leaves that input's earlier choice in place.
    for (size_t i = 0; i < 8; ++i)
        if (QAbstractButton* b = PIDfilterItems[i]->button(m.AsiFilterModes[i]))
            b->setChecked(true);
}

void TSdtNitEditorPage::ShowSDTGrid(const TMemoryStream& Report)
{
    // The :: calls the free function that decodes the report; without it the name would mean this
    // method.
    const TSdtGridView v = ::ShowSDTGrid(Report);
    TGrid g = v.Grid;
    // The headings on screen are copied over the view's row 0 before the grid is shown, so a
    // refresh doesn't replace them.
    for (int c = 0; c < g.ColCount(); ++c)
        g.SetCell(c, 0, CellText(StringGrid3, c, 0));
    ShowGrid(StringGrid3, g);
    Edit11->setText(FromAnsi(v.PortText));
    Label145->setText(FromAnsi(v.ServicesLabel));
    Label146->setText(FromAnsi(v.NetworkLabel));
    // The selection outlives the refresh: its row number is kept in the tag and painted again
    // after ShowGrid.
    PaintSelectedRow(StringGrid3, StringGrid3Tag, SdtSelected);
}

void TSdtNitEditorPage::ShowNITGrid(const TMemoryStream& Report)
{
    const TNitGridView v = ::ShowNITGrid(Report);
    ShowGrid(StringGrid4, v.Grid);
    Edit12->setText(FromAnsi(v.PortText));
    Label149->setText(FromAnsi(v.Labels[0]));
    Label150->setText(FromAnsi(v.Labels[1]));
    Label151->setText(FromAnsi(v.Labels[2]));
    // Painted again after the new content, from the row kept in StringGrid4Tag.
    PaintSelectedRow(StringGrid4, StringGrid4Tag, NitSelected);
}

void TSdtNitEditorPage::ShowESEditor(const TMemoryStream& Report)
{
    const TEsEditorView v = ::ShowESEditor(Report);
    // The titles stay as the grid shows them.
    TGrid g = v.Grid;
    // Has to come before esCells_ is replaced: the model answers from that member, except for
    // titles set separately, so afterwards the old headings could no longer be read.
    for (int c = 0; c < g.ColCount(); ++c)
        g.SetCell(c, 0, esModel_->Cell(c, 0));
    esCells_ = std::move(g);
    // Makes the view take the new row count and texts, and drops what the operator had typed.
    // Changes not yet used by a creation run are gone after this.
    esModel_->Reload();
    // Optional: without a port in the view, the text in the edit is left alone.
    if (v.PortText)
        Edit8->setText(FromAnsi(*v.PortText));
    CheckBox10->setChecked(v.AllPidsFromPort);
    Label156->setText(FromAnsi(v.AddressLabel));
    Label161->setText(FromAnsi(v.NameLabel));
    Label154->setText(FromAnsi(v.RateLabel));
    SetPanel(Panel13, "ES Editor", ColourApplied);
    // An empty comment leaves the status line as the caller set it.
    if (v.Comment)
        SetStatus(*v.Comment);
}

void TSdtNitEditorPage::ShowCreationResult(const TCreationResult& res)
{
    // The outcome of each editor goes to its panel, and for SDT and NIT to the port edit. The
    // grids are drawn after that from the report, so they show what the run stored and not what
    // was typed.
    ShowEditorResult(res.Sdt, Panel6, Edit11);
    ShowEditorResult(res.Nit, Panel8, Edit12);
    ShowEditorResult(res.Es, Panel13);
    // A colour is given only when it should change; otherwise the grid keeps the present one.
    if (res.Sdt.GridColour)
        SetGridColour(StringGrid3, *res.Sdt.GridColour);
    if (res.Nit.GridColour)
        SetGridColour(StringGrid4, *res.Nit.GridColour);
    if (TMemoryStream* report = SelectedReport()) {
        ShowSDTGrid(*report);
        ShowNITGrid(*report);
        ShowESEditor(*report);
    }
}

void TSdtNitEditorPage::ReadInputs(TEditorInputs& in) const
{
    // If no button is checked, the mode already in the structure stays. The ES mode below falls
    // back to 0, automatic.
    in.Sdt.Mode = CheckedMode(Modes(SdtEditor), in.Sdt.Mode);
    in.Nit.Mode = CheckedMode(Modes(NitEditor), in.Nit.Mode);
    in.Sdt.PortText = ToAnsi(Edit11->text());
    in.Sdt.Grid = ReadGrid(StringGrid3);
    // The selected row goes along with the grid; it is the one last clicked in the SDT grid.
    in.Sdt.Selected = StringGrid3Tag;
    in.Nit.PortText = ToAnsi(Edit12->text());
    in.Nit.Grid = ReadGrid(StringGrid4);
    in.Es.Mode = CheckedMode(EsModes(), 0);
    in.Es.PortText = ToAnsi(Edit8->text());
    in.Es.AllPidsFromPort = CheckBox10->isChecked();
    // Cells gives typed texts ahead of those in esCells_, so the operator's changes enter the run.
    in.Es.Grid = esModel_->Cells();
    // checkedId is -1 when no button is checked; the maximum turns that into 0, Norm, so no
    // negative mode reaches the run.
    for (size_t i = 0; i < 8; ++i)
        in.Es.FilterModes[i] = std::max(0, PIDfilterItems[i]->checkedId());
    for (size_t i = 0; i < 6; ++i)
        in.Es.PassAll[i] = PassAllBox[i]->isChecked();
}

// ---- view buttons ----

TMemoryStream* TSdtNitEditorPage::OpenTableEditor(QGroupBox* editor, uint32_t colour, uint32_t fixedColour)
{
    // Closes everything first, which keeps the rule that only one editor is open.
    // SDT_CopyDescriptorsToTable relies on it when it picks its table by visibility.
    HideEditorPanels();
    editor->setVisible(true);
    Panel98->setVisible(true);
    // The descriptor editor is shared, so it takes the colours of the table it now serves.
    SetGridColour(StringGrid2, colour);
    SetGridFixedColour(StringGrid2, fixedColour);
    TMemoryStream* report = SelectedReport();
    // The modes are set before the caller fills the grid. The report is returned for that purpose,
    // and null means that the panels are open but there is nothing to show.
    if (report)
        ShowTableModes(*report);
    return report;
}

void TSdtNitEditorPage::SDT_ViewButtonClick()
{
    // The first colour is for the cells of the descriptor editor, the second for its fixed cells.
    if (TMemoryStream* report = OpenTableEditor(Panel96, 0xF3F1A9, 0xCFC460))
        ShowSDTGrid(*report);
}

void TSdtNitEditorPage::NIT_ViewButtonClick()
{
    if (TMemoryStream* report = OpenTableEditor(Panel97, 0xF4D9D0, 0xE6A28E))
        ShowNITGrid(*report);
}

void TSdtNitEditorPage::ViewES_EditorButtonClick()
{
    HideEditorPanels();
    Panel34->setVisible(true);
    // Each branch sets all three settings panels, shown or hidden, because the choice left from an
    // earlier opening may have been a different one.
    if (ControllerType != 2) {
        Panel105->setVisible(false);
        Panel38->setVisible(false);
        Panel37->setVisible(true);
    } else if (MultiformatSelected) {
        Panel105->setVisible(true);
        Panel37->setVisible(false);
        Panel38->setVisible(false);
        const uint32_t word = QZnet.TableReportStream[1].At(TStreamParameters::AsiFilterModes);
        // One bit for each input, the lowest for "Input - 1": a word of 5 (binary 101) checks
        // inputs 1 and 3 and clears the other four. Higher bits are not looked at.
        for (size_t i = 0; i < 6; ++i)
            PassAllBox[i]->setChecked((word >> i) & 1u);
    } else {
        Panel38->setVisible(true);
        Panel105->setVisible(false);
        Panel37->setVisible(false);
    }
    if (TMemoryStream* report = SelectedReport())
        ShowESEditor(*report);
}

void TSdtNitEditorPage::ErrorReportButtonClick()
{
    HideEditorPanels();
    Panel101->setVisible(true);
    // The analysis is made anew at each click, so the report shown matches the output selected at
    // that moment.
    ShowAnalysis(AnalyzeSelectedOutput());
}

void TSdtNitEditorPage::ViewComputedTSButtonClick()
{
    HideEditorPanels();
    Panel33->setVisible(true);
    // The tree is computed from the report each time. With no report selected the panel opens with
    // whatever the tree held before.
    if (TMemoryStream* report = SelectedReport())
        ShowComputedTree(ShowComputedTSTree(*report, ComputedTreeSettings()));
}

void TSdtNitEditorPage::UnderDevelopmentClick()
{
    // Goes first because it empties the status line that the next call fills.
    HideEditorPanels();
    SetStatus("Under Development !");
}

void TSdtNitEditorPage::CloseEditorButtonClick() { HideEditorPanels(); }

// ---- SDT and NIT editors ----

void TSdtNitEditorPage::SDT_Mode_RadioButtons()
{
    // Runs after a click and also from ShowTableModes, so it must depend on nothing but the
    // checked button.
    SetPanel(Panel6, "", ColourModified);
    SourceSDTButton->setEnabled(false);
    // 4 is "Do not modify" and also the answer when no button is checked. In that case the method
    // ends with the source command disabled and without changing port or grid colours.
    const uint32_t mode = CheckedMode(Modes(SdtEditor), 4);
    if (mode == 4)
        return;
    const TSdtModeControls c = SdtModeControls(mode);
    Button10->setEnabled(c.InsertNamesEnabled);
    SourceSDTButton->setEnabled(c.SourceSdtEnabled);
    // An optional colour that is missing means "leave as is", not "reset".
    if (c.PortColour)
        SetEditColour(Edit11, *c.PortColour);
    if (c.GridColour)
        SetGridColour(StringGrid3, *c.GridColour);
}

void TSdtNitEditorPage::NIT_Mode_RadioButtons()
{
    // Unlike the SDT editor there is no early end for mode 4: NitModeControls is asked for every
    // mode and gives the panel's colour as well.
    const TSdtModeControls c = NitModeControls(CheckedMode(Modes(NitEditor), 4));
    SetPanel(Panel8, "", c.PanelColour);
    if (c.PortColour)
        SetEditColour(Edit12, *c.PortColour);
    if (c.GridColour)
        SetGridColour(StringGrid4, *c.GridColour);
}

void TSdtNitEditorPage::StringGrid3SelectCell(int row)
{
    if (row < 1)
        return;
    StringGrid3Tag = row;
    // Column 9 of the SDT grid holds the service's descriptors.
    ShowRowDescriptors(StringGrid3, 9, row, SdtSelected);
}

void TSdtNitEditorPage::StringGrid4SelectCell(int row)
{
    if (row < 1)
        return;
    // The row clicked is not necessarily the row selected: NitSelectedRow decides which one
    // counts. Its result is kept and used from here on for the text, the painting and the later
    // copying.
    StringGrid4Tag = NitSelectedRow(row);
    ShowRowDescriptors(StringGrid4, 2, StringGrid4Tag, NitSelected);
}

void TSdtNitEditorPage::ShowRowDescriptors(QTableWidget* grid, int col, int row, uint32_t colour)
{
    // The text comes from the grid as shown, so descriptors copied in but not yet used by a
    // creation run appear as well.
    ShowDescriptorText(CellText(grid, col, row));
    PaintSelectedRow(grid, row, colour);
}

void TSdtNitEditorPage::SDT_CopyDescriptorsToTable()
{
    const TGrid editor = ReadGrid(StringGrid2);
    AnsiString comment;
    // Into the selected row of the table shown, which is painted again.
    auto copyInto = [&](QTableWidget* table, int32_t row, uint32_t colour, auto copy) {
        // Takes the table by a copy, lets the given function change it and writes it back; the
        // selected row is painted after that. The auto parameter accepts the SDT or the NIT
        // function, and the comment comes back through the captured reference.
        TGrid g = ReadGrid(table);
        comment = copy(editor, g, row);
        ShowGrid(table, g);
        PaintSelectedRow(table, row, colour);
    };
    // The open panel decides the target. If neither is open nothing is copied, the comment stays
    // empty and the status line is not touched.
    if (Panel96->isVisible())
        copyInto(StringGrid3, StringGrid3Tag, SdtSelected, CopyDescriptorsToSdt);
    if (Panel97->isVisible())
        copyInto(StringGrid4, StringGrid4Tag, NitSelected, CopyDescriptorsToNit);
    if (!comment.empty())
        SetStatus(comment);
}

void TSdtNitEditorPage::InsertServiceNameButton()
{
    TMemoryStream* report = SelectedReport();
    if (!report)
        return;
    // Works on the report directly, unlike the copying of descriptors, which changes only the
    // grid. The names are taken from the row last clicked.
    const TEditorResult r = InsertServiceNames(*report, ReadGrid(StringGrid3), StringGrid3Tag);
    if (r.Comment)
        SetStatus(*r.Comment);
    ShowEditorResult(r, Panel6);
    // After a failure the grid isn't drawn again, so the operator's typed texts survive.
    if (r.Ok)
        ShowSDTGrid(*report);
}

void TSdtNitEditorPage::SourceSDTButtonClick()
{
    TMemoryStream* report = SelectedReport();
    if (!report)
        return;
    // Copies the table from the output's own stream into the report. If it isn't found, the
    // message is shown and the grid keeps its content.
    if (!CopyTableProgram(0x1C, 1024, QZnet.OutputTsStream[static_cast<size_t>(SelectedOutput)], *report)) {
        SetStatus("Your SDT not found !");
        return;
    }
    // The grid always shows the report, so the copied table appears only through this new drawing,
    // which replaces typed texts.
    ShowSDTGrid(*report);
}

// ---- ES editor ----

void TSdtNitEditorPage::ES_AutoRadioButtonClick()
{
    // Also reached by typing a port and by the "All PIDs" box. Panel38 returns to its normal
    // colour, which ends a warning left by PIDfilterRG1Click.
    SetPanelColor(Panel13, ColourModified);
    SetPanelColor(Panel38, 0xA2A37E);
    SetEditorGauges(form_, 1);
}

void TSdtNitEditorPage::PIDfilterRG1Click()
{
    SetPanel(Panel13, "Settings are modified", ColourModified);
    // Filter choices belong to the manual mode. In automatic mode the choice isn't undone; the
    // operator is told to change the mode, and the panel takes the warning colour until another
    // click finds the automatic mode off or a mode button resets it.
    if (ES_AutoRadioButton->isChecked()) {
        SetStatus("Select Modify PID Filter Program Manually !");
        SetPanelColor(Panel38, 0x2040FF);
    } else {
        SetStatus("");
        SetPanelColor(Panel38, 0xA2A37E);
    }
}

void TSdtNitEditorPage::ManIPConnectionButtonClick()
{
    TMemoryStream scratch;
    // This call comes once, ahead of the loop and whatever boxes are checked; with none checked it
    // is the only one. It differs from the later calls in its second argument.
    BuildIPConnectionList(QZnet.OutputTsStream[1], true, QZnet.ConnectionListStream, scratch);
    // Counts outputs, not boxes: output k uses stream k and box k - 1, so "TS - 3" is box 2 and
    // stream 3. The calls share the connection list and the scratch stream and run in ascending
    // order.
    for (size_t k = 1; k <= 4; ++k)
        if (TS_CheckBox[k - 1]->isChecked())
            BuildIPConnectionList(QZnet.OutputTsStream[k], false, QZnet.ConnectionListStream, scratch);
}
