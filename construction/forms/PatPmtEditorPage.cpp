// The PAT - PMT Editor page and the table report commands.
#include "construction/forms/PatPmtEditorPage.h"

#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/GridColumns.h"
#include "common/forms/GridEditing.h"
#include "common/WindowArt.h"
#include "construction/DevicePrograms.h"
#include "construction/forms/EditorWidgets.h"
#include "construction/forms/SdtNitEditorPage.h"
#include "construction/TableReport.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>

using namespace EditorControls;

namespace {

AnsiString Dec(int64_t v) { return std::to_string(v); }

// The mark columns of mPATgrid coloured by the mark each row holds (the
// later column wins: PSI, Port, Off).
void PaintPatMarks(QTableWidget* grid)
{
    // Row 0 holds the titles and is never coloured, so the walk starts at row 1.
    for (int r = 1; r < grid->rowCount(); ++r) {
        uint32_t colour = 0;
        bool marked = false;
        // The entries belong to columns 3, 4 and 5 in that order, so column c takes entry c - 3.
        // The numbers are $BBGGRR: 0x88D8EC is blue 0x88, green 0xD8, red 0xEC.
        const uint32_t colours[3] = {0x88D8EC, 0xA0B0B0, 0x809090};
        // There is no break on purpose of the rule above: a row with text in columns 3 and 5 first
        // takes 0x88D8EC and then 0x809090, and the last one stays.
        for (int c = 3; c <= 5; ++c)
            if (!CellText(grid, c, r).empty()) {
                colour = colours[c - 3];
                marked = true;
            }
        // All three cells take the row's one colour, whichever of them holds the text. Rows
        // without a mark are set to white explicitly, since a colour from an earlier paint would
        // otherwise remain. Cells without an item are passed over.
        for (int c = 3; c <= 5; ++c)
            if (QTableWidgetItem* item = grid->item(r, c))
                item->setBackground(marked ? ColorFromBgr(colour) : QColor(Qt::white));
    }
}

// Used twice: handed to the base page in the constructor, and used for the descriptor grid when
// another PMT row is chosen.
constexpr uint32_t DescriptorSelected = 0xD0A0A0;

// A group of the page: its controls in a grid, a pixel apart.
QGridLayout* GroupLayout(QWidget* sheet, const char* name, const char* caption)
{
    auto* layout = new QGridLayout(Group(sheet, name, caption));
    layout->setSpacing(1);
    return layout;
}

} // namespace

// No control exists yet after construction; the pointers stay null until Build has run, so shows,
// handlers and ReadInputs may be called only after it.
TPatPmtEditorPage::TPatPmtEditorPage(TFrame* form)
    : TTableEditorPage(form, "PatPmtEditorPage", true, DescriptorSelected)
{
}

// The position in the list is the mode's number: 0 automatic, 1 user defined, 2 from port, 3 not
// used, 4 not modified. ShowTableModes checks a button by that number and ReadInputs turns the
// checked button back into it, so a changed order would change the meaning of stored modes.
TModeButtons TPatPmtEditorPage::PatModes() const
{
    return {PAT_AutoRadioButton, PAT_ManRadioButton, PAT_PortRadioButton, PAT_DonotuseRadioButton,
            PAT_DonotModifyCheckBox};
}

// The null entry holds the place of mode 2, which has no button here. Without it "Do not modify"
// would move from number 3 to 2, and both reading and showing the mode would go wrong.
TModeButtons TPatPmtEditorPage::PmtModes() const
{
    return {PMT_AutoRadioButton, PMT_ManRadioButton, nullptr, PMT_DonotModifyRadioButton};
}

// Creates the four groups first and connects them afterwards. The order matters, because the
// handlers and the descriptor directory use controls that the group methods create.
void TPatPmtEditorPage::Build(QWidget* sheet)
{
    // PAT editor and PMT editor above, stream parameters and descriptors
    // below. The left column is as wide as its grids' columns; the PMT editor
    // and the descriptors take the rest, so their grids show every column.
    auto* page = new QGridLayout(sheet);
    page->setContentsMargins(2, 2, 2, 2);
    page->setSpacing(2);
    page->addWidget(BuildPatEditor(sheet), 0, 0);
    page->addWidget(BuildStreamParameters(sheet), 1, 0);
    page->addWidget(BuildPmtEditor(sheet), 0, 1);
    page->addWidget(BuildDescriptors(sheet), 1, 1);
    page->setColumnStretch(1, 1);
    // Equal stretch for both rows: extra height is shared evenly between the editors above and the
    // groups below.
    page->setRowStretch(0, 1);
    page->setRowStretch(1, 1);
    // Must follow all four group methods, as it connects controls through the members they fill.
    ConnectHandlers();
    MakePageBackground(sheet, "Panel5", "Image8", PatPmtBackgroundColor, Panel5, Image8);

    // The start-up descriptor directory.
    LoadDirectory(DescriptorDirectoryFile(form_->FormFolder));
    // The page refresh (opening either editor page, another output or view)
    // shows the selected output's tables (ShowTables).
}

QWidget* TPatPmtEditorPage::BuildPatEditor(QWidget* sheet)
{
    QGridLayout* layout = GroupLayout(sheet, "Panel30", "PAT Editor");
    // A layout constructed on a widget belongs to that widget, so the group box is reached through
    // the layout and becomes the parent of the controls below.
    QWidget* pat = layout->parentWidget();
    MakeModeButtons(pat, {{PAT_AutoRadioButton, "PAT_AutoRadioButton", "Create PAT Automatically"},
                          {PAT_ManRadioButton, "PAT_ManRadioButton", "User Defined PAT "},
                          {PAT_PortRadioButton, "PAT_PortRadioButton", "PAT from  Port"},
                          {PAT_DonotuseRadioButton, "PAT_DonotuseRadioButton", "Do not use  PAT"},
                          {PAT_DonotModifyCheckBox, "PAT_DonotModifyCheckBox", "Do not modify PAT"}});
    // The modes one below the other; the port edit beside "PAT from Port".
    const TModeButtons modes = PatModes();
    // Mode k goes to row k of column 0. "PAT from Port" is mode 2 and so lands in row 2, the row
    // in which Edit9 is placed in column 1; a new mode ahead of it would separate the two.
    for (size_t k = 0; k < modes.size(); ++k)
        layout->addWidget(modes[k], static_cast<int>(k), 0);
    Edit9 = Edit(pat, "Edit9", "  58100");
    PAThexaCheckBox = Check(pat, "PAThexaCheckBox", "Hexa");
    Label37 = Label(pat, "Label37", "Number of PMTs:");
    // The width is reserved for a three-digit count, so the layout need not move when the number
    // of PMTs grows.
    ReserveTextWidth(Label37, {"Number of PMTs:  256"});
    Panel32 = MakeStatusPanel(pat, "Panel32");
    mPATgrid = SetUpEditorGrid(pat, "mPATgrid", 120);
    ShowAllColumns(mPATgrid);
    // Each entry gives row and column, then the rows and columns spanned. Rows 0 to 4 are taken by
    // the mode buttons, so the status panel and the grid start at row 5 and span both columns.
    PlaceControls(layout, {{PAThexaCheckBox, 0, 1},
                           {Label37, 1, 1},
                           {Edit9, 2, 1},
                           {Panel32, 5, 0, 1, 2},
                           {mPATgrid, 6, 0, 1, 2}});
    // Only the grid's row stretches, so that extra height goes to the table and not between the
    // buttons.
    layout->setRowStretch(6, 1);
    // The grid gets its mark colours at once, before a report has been shown.
    PaintPatMarks(mPATgrid);
    return pat;
}

QWidget* TPatPmtEditorPage::BuildStreamParameters(QWidget* sheet)
{
    QGridLayout* layout = GroupLayout(sheet, "Panel11", "Transport Stream Parameters");
    QWidget* par = layout->parentWidget();
    MakeModeButtons(par, {{DefaultMainRadioButton, "DefaultMainRadioButton", "Default Parameters"},
                          {UserDefinedMainRadioButton, "UserDefinedMainRadioButton", "User Defined Parameters"}});
    Panel10 = MakeStatusPanel(par, "Panel10");
    StringGrid1 = SetUpEditorGrid(par, "StringGrid1", 100);
    // Room for every parameter's name and for the widest values.
    QStringList names;
    // An empty stream is enough here: only the names (first) are used to measure the column, and
    // the values that come with them are ignored.
    for (const auto& row : StreamParameterRows(TMemoryStream()))
        names << FromAnsi(row.first);
    ReserveColumnWidth(StringGrid1, 1, names);
    // The two samples are a number shown both in decimal and in hexadecimal, and a time with its
    // unit, each with five digits.
    ReserveColumnWidth(StringGrid1, 2, {"  65535     hFFFF", "  65535 ms"});
    ShowAllColumns(StringGrid1);
    AutoEditor_CreatePGM_Button = MakeButton(par, "AutoEditor_CreatePGM_Button",
                                         "Create  PAT - PMT - SDT - NIT  and  Device Programs");
    ClearPSI_Button = MakeButton(par, "ClearPSI_Button", "Clear PSI Editor and\nset Full Auto Mode");
    Label160 = Label(par, "Label160", "TS Output - X");
    Gauge8 = Gauge(par, "Gauge8");
    PlaceControls(layout, {{DefaultMainRadioButton, 0, 0},
                           {UserDefinedMainRadioButton, 0, 1},
                           {Panel10, 1, 0, 1, 2},
                           {StringGrid1, 2, 0, 1, 2},
                           {AutoEditor_CreatePGM_Button, 3, 0, 1, 2},
                           {ClearPSI_Button, 4, 0},
                           {Label160, 4, 1},
                           {Gauge8, 5, 0, 1, 2}});
    // Row 2 holds the parameter grid, which takes the group's extra height.
    layout->setRowStretch(2, 1);
    return par;
}

QWidget* TPatPmtEditorPage::BuildPmtEditor(QWidget* sheet)
{
    QGridLayout* layout = GroupLayout(sheet, "Panel31", "PMT Editor");
    QWidget* pmt = layout->parentWidget();
    MakeModeButtons(pmt, {{PMT_AutoRadioButton, "PMT_AutoRadioButton", "Create PMTs  automatically"},
                          {PMT_ManRadioButton, "PMT_ManRadioButton", "Modify PMTs  manually"},
                          {PMT_DonotModifyRadioButton, "PMT_DonotModifyRadioButton", "Do not modify PMTs"}});
    AutoServiceId_CheckBox = Check(pmt, "AutoServiceId_CheckBox", "Auto Service Identifier");
    AutoPMT_PID_CheckBox = Check(pmt, "AutoPMT_PID_CheckBox", "Auto PMT PID");
    FullRemapping_CheckBox = Check(pmt, "FullRemapping_CheckBox", "Full PID Remapping");
    // Start values only. ShowTableModes sets these two boxes, and AutoPMT_PID_CheckBox with them,
    // from the selected output's report.
    AutoServiceId_CheckBox->setChecked(true);
    FullRemapping_CheckBox->setChecked(true);
    Edit10 = Edit(pmt, "Edit10", "  none");
    Label36 = Label(pmt, "Label36", "Selected PMT:");
    Label141 = Label(pmt, "Label141", "Service Identifier:");
    ReserveTextWidth(Label36, {"Selected PMT: 256"});
    ReserveTextWidth(Label141, {"Service Identifier:   65535     hFFFF"});
    Panel35 = MakeStatusPanel(pmt, "Panel35");
    PMTgrid = SetUpEditorGrid(pmt, "PMTgrid", 120);
    ShowAllColumns(PMTgrid);
    // The heading and seven rows below it: a service's streams show whole,
    // also when a long descriptor text makes the grid scroll sideways.
    PMTgrid->setMinimumHeight(8 * PMTgrid->verticalHeader()->defaultSectionSize() + 2 * PMTgrid->frameWidth() +
                              PMTgrid->horizontalScrollBar()->sizeHint().height());
    // Rows 0 to 2 are shared by three columns: the modes, the automatic switches, and the port
    // edit with its two labels. The panel and the grid span all three.
    PlaceControls(layout, {{PMT_AutoRadioButton, 0, 0}, {PMT_ManRadioButton, 1, 0}, {PMT_DonotModifyRadioButton, 2, 0},
                           {AutoServiceId_CheckBox, 0, 1}, {AutoPMT_PID_CheckBox, 1, 1}, {FullRemapping_CheckBox, 2, 1},
                           {Edit10, 0, 2}, {Label36, 1, 2}, {Label141, 2, 2}, {Panel35, 3, 0, 1, 3},
                           {PMTgrid, 4, 0, 1, 3}});
    layout->setRowStretch(4, 1);
    return pmt;
}

QWidget* TPatPmtEditorPage::BuildDescriptors(QWidget* sheet)
{
    QGridLayout* layout = GroupLayout(sheet, "Panel36", "Descriptors");
    // The two copy commands one above the other.
    MakeDescriptorControls(layout,
                           {{StringGrid6, "StringGrid6"},
                            {StringGrid7, "StringGrid7"},
                            {Label170, "Label170"},
                            {Label169, "Label169"},
                            {ReplaceDescriptorButton, "ReplaceDescriptorButton"},
                            {CopyDescriptorButton, "CopyDescriptorButton",
                             "Copy the Descriptors to Selected Elementary Stream  from Editor"}},
                           80, CopyButtonsStacked);
    // The second column of the descriptor group takes the extra width.
    layout->setColumnStretch(1, 1);
    return layout->parentWidget();
}

// The buttons and check boxes are connected by clicked, which Qt emits for the operator's action
// but not for setChecked. ShowTableModes can therefore set every control from a report without
// marking the page as modified; with toggled instead, each refresh would run these handlers.
void TPatPmtEditorPage::ConnectHandlers()
{
    // PAT_DonotModifyCheckBox is not in this list: choosing it leaves the panel's text and the
    // gauges as they are.
    for (QRadioButton* b : {PAT_AutoRadioButton, PAT_ManRadioButton, PAT_PortRadioButton, PAT_DonotuseRadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { PAT_ModeClick(); });
    connect(PAThexaCheckBox, &QCheckBox::clicked, this, [this] { PAThexaCheckBoxClick(); });
    // OnSelectCell hands over column first and row second, the same order as the cell addresses of
    // TGrid.
    OnSelectCell(mPATgrid, [this](int c, int r) { mPATgridSelectCell(c, r); });
    OnSelectCell(PMTgrid, [this](int c, int r) { PMTGridSelectCell(c, r); });
    for (QRadioButton* b : {PMT_AutoRadioButton, PMT_ManRadioButton, PMT_DonotModifyRadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { PMT_AutoRadioButtonClick(); });
    for (QCheckBox* b : {AutoServiceId_CheckBox, AutoPMT_PID_CheckBox, FullRemapping_CheckBox})
        connect(b, &QCheckBox::clicked, this, [this] { AutoServiceId_CheckBoxClick(); });
    for (QRadioButton* b : {DefaultMainRadioButton, UserDefinedMainRadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { DefaultMainRadioButtonClick(); });
    connect(CopyDescriptorButton, &QPushButton::clicked, this, [this] { CopyDescriptorButtonClick(); });
    connect(AutoEditor_CreatePGM_Button, &QPushButton::clicked, this, [this] { CreateTablesAndDevicePrograms(); });
    connect(ClearPSI_Button, &QPushButton::clicked, this, [this] { ClearPSI_ButtonClick(); });
    // The menu actions belong to the frame and are connected only where they exist; a null action
    // is skipped.
    if (form_->LoadTableReport)
        connect(form_->LoadTableReport, &QAction::triggered, this, [this] { LoadTableReportClick(); });
    if (form_->SaveTableReport)
        connect(form_->SaveTableReport, &QAction::triggered, this, [this] { SaveTableReportClick(); });
    if (form_->File_Load1)
        connect(form_->File_Load1, &QAction::triggered, this, [this] {
            TFileDialog* d = form_->OpenDialog9;
            // A cancelled dialog ends the command here, with both pages' directories unchanged.
            if (!RunFileDialog(d, {"ini", "Descriptor files (*.ini)|*.ini|All files (*.*)|*.*",
                                "Load my Descriptor File (*.ini) from ...",
                                JoinPath(form_->FormFolder, "RemuxDoc/Descriptors"),
                                "Load my Descriptor File from ...   - Cancel."}))
                return;
            AnsiString refusal;
            // This page tries the file first. If it is refused, the reason goes to the status line
            // and the SDT - NIT page is not asked, so a bad file doesn't leave the two pages with
            // different directories.
            if (!LoadDirectory(d->FileName, &refusal)) {
                SetStatus(refusal);
                return;
            }
            form_->SdtNitEditorPage->LoadDirectory(d->FileName);
            SetStatus(d->FileName + "   file loaded");
        });
}

// ---- shows ----

void TPatPmtEditorPage::ShowTableModes(const TMemoryStream& Report)
{
    // The modes are decoded once from the report and then spread over the controls. Because
    // setChecked runs no click handler, whatever such a handler would enable or disable has to be
    // repeated here.
    const TTableModes m = ReadTableModes(Report);
    (m.UserDefinedParameters ? UserDefinedMainRadioButton : DefaultMainRadioButton)->setChecked(true);
    CheckMode(PatModes(), m.PatMode);
    CheckMode(PmtModes(), m.PmtMode);
    AutoServiceId_CheckBox->setChecked(m.AutoServiceIds);
    AutoPMT_PID_CheckBox->setChecked(m.AutoPmtPids);
    FullRemapping_CheckBox->setChecked(m.FullRemapping);
    // The same rule as in PMT_AutoRadioButtonClick: the three switches can be changed only while
    // PMTs are created automatically (mode 0). With mode 1 or 3 they still show their stored state
    // but are greyed.
    for (QCheckBox* b : {AutoServiceId_CheckBox, AutoPMT_PID_CheckBox, FullRemapping_CheckBox})
        b->setEnabled(m.PmtMode == 0);
    // The other editor page may not have been built yet, hence the null test. When it is built
    // later, its own ConnectHandlers fetches the modes.
    if (TSdtNitEditorPage* sdt = form_->SdtNitEditorPage.IfBuilt())
        sdt->ShowTableModes(Report);
}

void TPatPmtEditorPage::ShowStreamParameters(const TMemoryStream& Report)
{
    // The loop below reads twelve entries without a check, so the list must have at least that
    // many.
    const auto rows = StreamParameterRows(Report);
    // Row 0 is the title row, so grid row r shows entry r - 1: row 1 takes rows[0] and row 12
    // takes rows[11]. ReadInputs uses the same shift on the way back.
    for (int r = 1; r <= 12; ++r) {
        SetCellText(StringGrid1, 1, r, rows[static_cast<size_t>(r - 1)].first);
        SetCellText(StringGrid1, 2, r, rows[static_cast<size_t>(r - 1)].second);
    }
}

void TPatPmtEditorPage::ShowPATGrid(const TMemoryStream& Report)
{
    // The leading :: is needed. Inside the class the plain name finds this method and hides the
    // free function that decodes the report.
    const TPatGridView v = ::ShowPATGrid(Report, PAThexaCheckBox->isChecked());
    // The grid is read back first because only columns 1 and 2 are replaced. Titles, column 0 and
    // the marks in columns 3 to 5 pass through unchanged, as do rows beyond those the report
    // gives.
    TGrid g = ReadGrid(mPATgrid);
    for (size_t i = 0; i < v.Rows.size(); ++i) {
        g.SetCell(1, static_cast<int>(i) + 1, v.Rows[i].first);
        g.SetCell(2, static_cast<int>(i) + 1, v.Rows[i].second);
    }
    ShowGrid(mPATgrid, g);
    // Without a colour in the view the grid keeps the one it has.
    if (v.GridColour)
        SetGridColour(mPATgrid, *v.GridColour);
    // Painted after the texts and the grid colour, since it reads the marks shown and has the last
    // word on columns 3 to 5.
    PaintPatMarks(mPATgrid);
}

void TPatPmtEditorPage::ShowPMTGrid(const TMemoryStream& Report)
{
    // mPATgridTag tells which PAT row and which of its columns was chosen, so it has to be up to
    // date before this call; mPATgridSelectCell sets it first.
    const TPmtGridView v = ::ShowPMTGrid(Report, mPATgridTag);
    // The row count never shrinks: with 12 rows shown and 9 in the view, the new grid is enlarged
    // to 12; with 15 in the view it stays at 15.
    const int keepRows = PMTgrid->rowCount();
    TGrid g = v.Grid;
    if (g.RowCount() < keepRows)
        g.SetRowCount(keepRows);
    // Column 0 keeps its labels.
    for (int r = 0; r < g.RowCount(); ++r)
        g.SetCell(0, r, CellText(PMTgrid, 0, r));
    // Starts at column 1 because the loop before has already carried over the corner cell. The
    // titles on screen are kept in place of the view's own.
    for (int c = 1; c < g.ColCount(); ++c)
        g.SetCell(c, 0, CellText(PMTgrid, c, 0));
    ShowGrid(PMTgrid, g);
    Edit10->setText(FromAnsi(v.PortText));
    if (v.GridColour)
        SetGridColour(PMTgrid, *v.GridColour);
    UpdatePanel(Panel35, v.PanelText, v.PanelColour);
    if (v.ServiceLabel)
        Label141->setText(FromAnsi(*v.ServiceLabel));
    // Choosing a PMT can also change the marks of its PAT row, so the PAT grid is read, changed
    // and shown again here.
    if (v.PatMarks) {
        TGrid pg = ReadGrid(mPATgrid);
        // The low 16 bits of the tag are the row. Column 4, source 2 and row 7 make 0x04020007,
        // and the mask leaves 7.
        SetPatMarks(pg, static_cast<int>(mPATgridTag & 0xFFFF), *v.PatMarks);
        ShowGrid(mPATgrid, pg);
        PaintPatMarks(mPATgrid);
    }
    // Stream rows begin at 4. Before a row has been clicked the tag is 0, and 0 is passed on as
    // "no row". The painting follows ShowGrid, so that it applies to the new content.
    PaintSelectedRow(PMTgrid, PMTgridTag >= 4 ? PMTgridTag : 0, 0x88D8EC, 3);
}

// Without a selected report everything stays as it was. The PMT grid is not refreshed here; it
// follows a click on a PAT cell.
void TPatPmtEditorPage::ShowTables()
{
    if (const TMemoryStream* report = SelectedReport()) {
        ShowTableModes(*report);
        ShowPATGrid(*report);
        ShowStreamParameters(*report);
    }
}

// ---- handlers ----

void TPatPmtEditorPage::PAT_ModeClick()
{
    // Only announces the change. Nothing is created until the operator starts the creation run,
    // where ReadInputs picks up the new mode.
    SetPanel(Panel32, "Mode changed - Create New Tables !", ColourModified);
    SetEditorGauges(form_, 1);
}

// The grid is not converted at once: the box is read the next time ShowPATGrid runs, and by
// ReadInputs for the creation run.
void TPatPmtEditorPage::PAThexaCheckBoxClick()
{
    SetPanel(Panel32, "Format changed - Create New Tables !", ColourModified);
}

void TPatPmtEditorPage::mPATgridSelectCell(int col, int row)
{
    // Titles and the fixed column are no selection; the earlier tag and the shown PMT remain.
    if (row < 1 || col < 1)
        return;
    TGrid g = ReadGrid(mPATgrid);
    // The tag is stored before anything else uses it, because ShowPMTGrid at the end reads it to
    // find the chosen PMT. The grid copy is then written back and its marks painted again.
    mPATgridTag = SelectPatCell(g, col, row);
    ShowGrid(mPATgrid, g);
    PaintPatMarks(mPATgrid);
    // A click in row 3 ends the label with ": 3".
    Label36->setText(FromAnsi(EditorText(46, "Selected PMT") + ": " + Dec(row)));
    // Columns 1 and 2 hold the service and its PMT PID and show existing data; from column 3 on
    // the click concerns the source marks, so the operator is asked for a further step.
    if (col < 3)
        SetPanel(Panel35, "PMT data from Table Report", 0xA0B0B0);
    else
        SetPanel(Panel35, "Click Service Id or create new PMT!", 0x2040F0);
    SetStatus(EditorText(48, "Click Service Id or PMT PID on PAT Editor to see the PMT.       Click  PSI-Port-Off "
                             "Cell and Create ...  Button to modify the source of PMT."));
    // Comes last, so that the panel text and colour found in the report follow the general texts
    // set above.
    if (const TMemoryStream* report = SelectedReport())
        ShowPMTGrid(*report);
}

void TPatPmtEditorPage::PMTGridSelectCell(int, int row)
{
    // Rows 0 to 3 are not stream rows and leave the selection as it is. The tag is therefore
    // either 0 or at least 4, which the painting in ShowPMTGrid and CopyDescriptorsButtonClick
    // relies on.
    if (row < 4)
        return;
    PMTgridTag = row;
    // Column 3 carries the stream's descriptor text, which is opened in the descriptor editor.
    ShowDescriptorText(CellText(PMTgrid, 3, row));
    // The editor now holds another text, so its painted selection is passed row 0, as is done for
    // a PMT grid without a selected row.
    PaintSelectedRow(StringGrid6, 0, DescriptorSelected);
    PaintSelectedRow(PMTgrid, row, 0x88D8EC, 3);
}

void TPatPmtEditorPage::PMT_AutoRadioButtonClick()
{
    const bool automatic = PMT_AutoRadioButton->isChecked();
    for (QCheckBox* b : {AutoServiceId_CheckBox, AutoPMT_PID_CheckBox, FullRemapping_CheckBox})
        b->setEnabled(automatic);
    // An automatic PAT isn't combined with PMTs that are not automatic: the PAT is moved to "Do
    // not modify". Since setChecked emits no click, PAT_ModeClick doesn't run and Panel32 keeps
    // its text.
    if (!automatic && PAT_AutoRadioButton->isChecked())
        PAT_DonotModifyCheckBox->setChecked(true);
    SetPanel(Panel35, "Settings are modified !", ColourModified);
}

void TPatPmtEditorPage::AutoServiceId_CheckBoxClick()
{
    // These switches affect the PAT as well, so its panel takes the modified colour too, but keeps
    // its text.
    SetPanelColor(Panel32, ColourModified);
    SetPanel(Panel35, "Settings are modified !", ColourModified);
    SetEditorGauges(form_, 1);
}

void TPatPmtEditorPage::DefaultMainRadioButtonClick()
{
    // A notice only: the parameter cells stay as they are until the creation run reads them.
    SetPanel(Panel10, "Data changed - Create new Tables !", 0x20D0D0);
    SetEditorGauges(form_, 1);
}

void TPatPmtEditorPage::CopyDescriptorButtonClick()
{
    TGrid pmt = ReadGrid(PMTgrid);
    // Works on a copy of the PMT grid, which is then shown again. The table report is not touched;
    // the copied descriptors reach it only through ReadInputs and a creation run. PMTgridTag is
    // still 0 if no stream was clicked.
    const AnsiString comment = CopyDescriptorsToPmt(ReadGrid(StringGrid6), pmt, PMTgridTag);
    ShowGrid(PMTgrid, pmt);
    PaintSelectedRow(PMTgrid, PMTgridTag >= 4 ? PMTgridTag : 0, 0x88D8EC, 3);
    SetStatus(comment);
}

// ---- inputs and the creation run ----

void TPatPmtEditorPage::ReadInputs(TEditorInputs& in) const
{
    // Everything is taken from the controls as they stand, including texts typed since the last
    // show, and not from the report.
    in.UserDefinedParameters = UserDefinedMainRadioButton->isChecked();
    // The reverse of ShowStreamParameters: rows 1 to 12 fill entries 0 to 11. Only the values in
    // column 2 are read, not the names.
    for (int r = 1; r <= 12; ++r)
        in.ParameterCells[static_cast<size_t>(r - 1)] = CellText(StringGrid1, 2, r);
    // With no button checked the mode already in the structure is kept, whereas the PMT mode below
    // falls back to 0, automatic.
    in.Pat.Mode = CheckedMode(PatModes(), in.Pat.Mode);
    in.Pat.PortText = ToAnsi(Edit9->text());
    in.Pat.Hexa = PAThexaCheckBox->isChecked();
    in.Pat.Grid = ReadGrid(mPATgrid);
    in.Pat.ControllerType = ControllerType;
    in.Pmt.Mode = CheckedMode(PmtModes(), 0);
    in.Pmt.AutoServiceIds = AutoServiceId_CheckBox->isChecked();
    in.Pmt.AutoPmtPids = AutoPMT_PID_CheckBox->isChecked();
    in.Pmt.FullRemapping = FullRemapping_CheckBox->isChecked();
    in.Pmt.PatSelection = mPATgridTag;
    in.Pmt.PortText = ToAnsi(Edit10->text());
    in.Pmt.Grid = ReadGrid(PMTgrid);
}

// ---- table report files ----

bool TPatPmtEditorPage::LoadTableReport(const std::string& fileName)
{
    // Without a selected output the load fails quietly, with no status text.
    TMemoryStream* report = SelectedReport();
    if (!report)
        return false;
    AnsiString comment;
    const bool ok = LoadTableReportFile(*report, fileName, comment);
    if (ok) {
        // The grids are read from the report again only after a successful load.
        ShowTables();
        // Panels left open on the other page would still show the previous report. They are
        // closed, and their view buttons read the new one.
        if (TSdtNitEditorPage* sdt = form_->SdtNitEditorPage.IfBuilt())
            sdt->HideEditorPanels();
    }
    // Must stay after HideEditorPanels, which clears the status line. The comment is shown after a
    // failure too.
    SetStatus(comment);
    return ok;
}

void TPatPmtEditorPage::SaveTableReport(const std::string& fileName)
{
    const TMemoryStream* report = SelectedReport();
    if (!report)
        return;
    AnsiString comment;
    // The outcome reaches the operator through the comment alone; the caller gets no result.
    SaveTableReportFile(*report, fileName, comment);
    SetStatus(comment);
}

void TPatPmtEditorPage::LoadTableReportClick()
{
    // The result of the load can be dropped here, since LoadTableReport has already put its
    // comment in the status line.
    if (RunFileDialog(form_->OpenDialog9, {"srp", "Source Report files (*.srp)|*.srp|All files (*.*)|*.*",
                                        "Load Table Report from ...", TableReportFolder(form_->FormFolder),
                                        "Load Table Report from ...   - Cancel."}))
        LoadTableReport(form_->OpenDialog9->FileName);
}

void TPatPmtEditorPage::SaveTableReportClick()
{
    // A cancelled dialog writes nothing; otherwise the report of the output selected at that
    // moment is saved.
    if (RunFileDialog(form_->SaveDialog9, {"srp", "Table Report files (*.srp)|*.srp|All files (*.*)|*.*",
                                        "Table Report Save as ...", TableReportFolder(form_->FormFolder),
                                        "Table Report saved as  ...   - Cancel."}))
        SaveTableReport(form_->SaveDialog9->FileName);
}
