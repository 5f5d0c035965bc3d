// The PAT - PMT Editor page and the table report commands.
#include "construction/forms/PatPmtEditorPage.h"

#include "common/forms/Ansi.h"
#include "construction/DevicePrograms.h"
#include "construction/TableReport.h"
#include "construction/forms/EditorWidgets.h"
#include "construction/forms/SdtNitEditorPage.h"
#include "device/link/QZnet.h"
#include "shell/MainState.h"
#include "shell/WindowArt.h"
#include "shell/forms/FileDialog.h"
#include "shell/forms/FormR.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {

AnsiString Dec(int64_t v) { return std::to_string(v); }

// The mark columns of mPATgrid coloured by the mark each row holds (the
// later column wins: PSI, Port, Off).
void PaintPatMarks(QTableWidget* grid)
{
    for (int r = 1; r < grid->rowCount(); ++r) {
        uint32_t colour = 0;
        bool marked = false;
        const uint32_t colours[3] = {0x88D8EC, 0xA0B0B0, 0x809090};
        for (int c = 3; c <= 5; ++c)
            if (!CellText(grid, c, r).empty()) {
                colour = colours[c - 3];
                marked = true;
            }
        for (int c = 3; c <= 5; ++c)
            if (QTableWidgetItem* item = grid->item(r, c))
                item->setBackground(marked ? ColorFromBgr(colour) : QColor(Qt::white));
    }
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QRadioButton(QString::fromLatin1(caption), parent);
    b->setObjectName(name);
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed); // a click lands on its caption
    return b;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QCheckBox(QString::fromLatin1(caption), parent);
    b->setObjectName(name);
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}

QLabel* Label(QWidget* parent, const char* name, const char* text = "")
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text)
{
    auto* e = new QLineEdit(QString::fromLatin1(text), parent);
    e->setObjectName(name);
    e->setMaximumWidth(90);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(name);
    return b;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* caption)
{
    auto* g = new QGroupBox(QString::fromLatin1(caption), parent);
    g->setObjectName(name);
    return g;
}

bool ValidOutput(int32_t n) { return n >= 1 && n <= OutputCount; }

} // namespace

TPatPmtEditorPage::TPatPmtEditorPage(TFormR* form) : QObject(form), form_(form) { setObjectName("PatPmtEditorPage"); }

void TPatPmtEditorPage::SetStatus(const AnsiString& text) { form_->SetStatus(text); }

void TPatPmtEditorPage::Build(QWidget* sheet)
{
    MakePageBackground(sheet, "Panel5", "Image8", PatPmtBackgroundColor, Panel5, Image8);
    // PAT editor and PMT editor above, stream parameters and descriptors below.
    auto* page = new QGridLayout(sheet);
    page->setContentsMargins(2, 2, 2, 2);
    page->setSpacing(2);

    // PAT editor
    QGroupBox* pat = Group(sheet, "Panel30", "PAT Editor");
    auto* patLayout = new QGridLayout(pat);
    PAT_AutoRadioButton = Radio(pat, "PAT_AutoRadioButton", "Create PAT Automatically");
    PAT_ManRadioButton = Radio(pat, "PAT_ManRadioButton", "User Defined PAT ");
    PAT_PortRadioButton = Radio(pat, "PAT_PortRadioButton", "PAT from  Port");
    PAT_DonotuseRadioButton = Radio(pat, "PAT_DonotuseRadioButton", "Do not use  PAT");
    PAT_DonotModifyCheckBox = Radio(pat, "PAT_DonotModifyCheckBox", "Do not modify PAT");
    PAT_AutoRadioButton->setChecked(true);
    auto* patGroup = new QButtonGroup(pat);
    patLayout->setSpacing(1);
    int row = 0;
    for (QRadioButton* b : {PAT_AutoRadioButton, PAT_ManRadioButton, PAT_PortRadioButton, PAT_DonotuseRadioButton,
                            PAT_DonotModifyCheckBox}) {
        patGroup->addButton(b);
        patLayout->addWidget(b, row / 2, row % 2);
        ++row;
    }
    Edit9 = Edit(pat, "Edit9", "  58100");
    PAThexaCheckBox = Check(pat, "PAThexaCheckBox", "Hexa");
    Label37 = Label(pat, "Label37", "Number of PMTs:");
    Panel32 = MakeStatusPanel(pat, "Panel32");
    patLayout->addWidget(Edit9, 2, 1);
    patLayout->addWidget(PAThexaCheckBox, 0, 2);
    patLayout->addWidget(Label37, 1, 2);
    patLayout->addWidget(Panel32, 3, 0, 1, 3);
    mPATgrid = MakeEditorGrid(pat, "mPATgrid");
    mPATgrid->setMinimumHeight(120);
    patLayout->addWidget(mPATgrid, 4, 0, 1, 3);
    PaintPatMarks(mPATgrid);
    page->addWidget(pat, 0, 0);

    // Stream parameters
    QGroupBox* par = Group(sheet, "Panel11", "Transport Stream Parameters");
    auto* parLayout = new QGridLayout(par);
    parLayout->setSpacing(1);
    DefaultMainRadioButton = Radio(par, "DefaultMainRadioButton", "Default Parameters");
    UserDefinedMainRadioButton = Radio(par, "UserDefinedMainRadioButton", "User Defined Parameters");
    DefaultMainRadioButton->setChecked(true);
    auto* parGroup = new QButtonGroup(par);
    parGroup->addButton(DefaultMainRadioButton);
    parGroup->addButton(UserDefinedMainRadioButton);
    parLayout->addWidget(DefaultMainRadioButton, 0, 0);
    parLayout->addWidget(UserDefinedMainRadioButton, 0, 1);
    Panel10 = MakeStatusPanel(par, "Panel10");
    parLayout->addWidget(Panel10, 1, 0, 1, 2);
    StringGrid1 = MakeEditorGrid(par, "StringGrid1");
    StringGrid1->setMinimumHeight(120);
    parLayout->addWidget(StringGrid1, 2, 0, 1, 2);
    AutoEditor_CreatePGM_Button = Button(par, "AutoEditor_CreatePGM_Button",
                                         "Create  PAT - PMT - SDT - NIT  and  Device Programs");
    parLayout->addWidget(AutoEditor_CreatePGM_Button, 3, 0, 1, 2);
    ClearPSI_Button = Button(par, "ClearPSI_Button", "Clear PSI Editor and\nset Full Auto Mode");
    parLayout->addWidget(ClearPSI_Button, 4, 0);
    Label160 = Label(par, "Label160", "TS Output - X");
    parLayout->addWidget(Label160, 4, 1);
    Gauge8 = new QProgressBar(par);
    Gauge8->setObjectName("Gauge8");
    Gauge8->setRange(0, 100);
    Gauge8->setValue(0);
    Gauge8->setTextVisible(false);
    parLayout->addWidget(Gauge8, 5, 0, 1, 2);
    page->addWidget(par, 1, 0);

    // PMT editor
    QGroupBox* pmt = Group(sheet, "Panel31", "PMT Editor");
    auto* pmtLayout = new QGridLayout(pmt);
    pmtLayout->setSpacing(1);
    PMT_AutoRadioButton = Radio(pmt, "PMT_AutoRadioButton", "Create PMTs  automatically");
    PMT_ManRadioButton = Radio(pmt, "PMT_ManRadioButton", "Modify PMTs  manually");
    PMT_DonotModifyRadioButton = Radio(pmt, "PMT_DonotModifyRadioButton", "Do not modify PMTs");
    PMT_AutoRadioButton->setChecked(true);
    auto* pmtGroup = new QButtonGroup(pmt);
    for (QRadioButton* b : {PMT_AutoRadioButton, PMT_ManRadioButton, PMT_DonotModifyRadioButton})
        pmtGroup->addButton(b);
    AutoServiceId_CheckBox = Check(pmt, "AutoServiceId_CheckBox", "Auto Service Identifier");
    AutoPMT_PID_CheckBox = Check(pmt, "AutoPMT_PID_CheckBox", "Auto PMT PID");
    FullRemapping_CheckBox = Check(pmt, "FullRemapping_CheckBox", "Full PID Remapping");
    AutoServiceId_CheckBox->setChecked(true);
    FullRemapping_CheckBox->setChecked(true);
    Edit10 = Edit(pmt, "Edit10", "  none");
    Label36 = Label(pmt, "Label36", "Selected PMT:");
    Label141 = Label(pmt, "Label141", "Service Identifier:");
    Panel35 = MakeStatusPanel(pmt, "Panel35");
    pmtLayout->addWidget(PMT_AutoRadioButton, 0, 0);
    pmtLayout->addWidget(PMT_ManRadioButton, 1, 0);
    pmtLayout->addWidget(PMT_DonotModifyRadioButton, 2, 0);
    pmtLayout->addWidget(AutoServiceId_CheckBox, 0, 1);
    pmtLayout->addWidget(AutoPMT_PID_CheckBox, 1, 1);
    pmtLayout->addWidget(FullRemapping_CheckBox, 2, 1);
    pmtLayout->addWidget(Edit10, 0, 2);
    pmtLayout->addWidget(Label36, 1, 2);
    pmtLayout->addWidget(Label141, 2, 2);
    pmtLayout->addWidget(Panel35, 3, 0, 1, 3);
    PMTgrid = MakeEditorGrid(pmt, "PMTgrid");
    PMTgrid->setMinimumHeight(120);
    pmtLayout->addWidget(PMTgrid, 4, 0, 1, 3);
    page->addWidget(pmt, 0, 1);

    // Descriptor editor and directory
    QGroupBox* desc = Group(sheet, "Panel36", "Descriptors");
    auto* descLayout = new QGridLayout(desc);
    descLayout->setSpacing(1);
    StringGrid6 = MakeEditorGrid(desc, "StringGrid6");
    StringGrid7 = MakeEditorGrid(desc, "StringGrid7");
    ShowGrid(StringGrid6, DescriptorEditorGrid(10, true));
    StringGrid6->setMinimumHeight(90);
    StringGrid7->setMinimumHeight(90);
    Label170 = Label(desc, "Label170", "Source: ");
    Label169 = Label(desc, "Label169", "");
    ReplaceDescriptorButton = Button(desc, "ReplaceDescriptorButton",
                                     "Copy the Selected Descriptor into selected place of Editor");
    CopyDescriptorButton = Button(desc, "CopyDescriptorButton",
                                  "Copy the Descriptors to Selected Elementary Stream  from Editor");
    // The two copy commands one above the other; the source file's name may
    // be long and is cut at the group's edge rather than widening the page.
    Label169->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    descLayout->addWidget(StringGrid6, 0, 0, 1, 2);
    descLayout->addWidget(CopyDescriptorButton, 1, 0, 1, 2);
    descLayout->addWidget(ReplaceDescriptorButton, 2, 0, 1, 2);
    descLayout->addWidget(Label170, 3, 0);
    descLayout->addWidget(Label169, 3, 1);
    descLayout->addWidget(StringGrid7, 4, 0, 1, 2);
    descLayout->setColumnStretch(1, 1);
    page->addWidget(desc, 1, 1);
    page->setColumnStretch(0, 2);
    page->setColumnStretch(1, 3);

    // Handlers
    for (QRadioButton* b : {PAT_AutoRadioButton, PAT_ManRadioButton, PAT_PortRadioButton, PAT_DonotuseRadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { PAT_ModeClick(); });
    connect(PAThexaCheckBox, &QCheckBox::clicked, this, [this] { PAThexaCheckBoxClick(); });
    connect(mPATgrid, &QTableWidget::cellClicked, this, [this](int r, int c) { mPATgridSelectCell(c, r); });
    connect(PMTgrid, &QTableWidget::cellClicked, this, [this](int r, int c) { PMTGridSelectCell(c, r); });
    for (QRadioButton* b : {PMT_AutoRadioButton, PMT_ManRadioButton, PMT_DonotModifyRadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { PMT_AutoRadioButtonClick(); });
    for (QCheckBox* b : {AutoServiceId_CheckBox, AutoPMT_PID_CheckBox, FullRemapping_CheckBox})
        connect(b, &QCheckBox::clicked, this, [this] { AutoServiceId_CheckBoxClick(); });
    for (QRadioButton* b : {DefaultMainRadioButton, UserDefinedMainRadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { DefaultMainRadioButtonClick(); });
    connect(StringGrid6, &QTableWidget::cellClicked, this, [this](int r, int) { StringGrid6SelectCell(r); });
    connect(StringGrid7, &QTableWidget::cellClicked, this, [this](int r, int) { StringGrid7SelectCell(r); });
    connect(ReplaceDescriptorButton, &QPushButton::clicked, this, [this] { ReplaceDescriptorButtonClick(); });
    connect(CopyDescriptorButton, &QPushButton::clicked, this, [this] { CopyDescriptorButtonClick(); });
    connect(AutoEditor_CreatePGM_Button, &QPushButton::clicked, this, [this] { CreateTablesAndDevicePrograms(); });
    connect(ClearPSI_Button, &QPushButton::clicked, this, [this] { ClearPSI_ButtonClick(); });
    if (form_->LoadTableReport)
        connect(form_->LoadTableReport, &QAction::triggered, this, [this] { LoadTableReportClick(); });
    if (form_->SaveTableReport)
        connect(form_->SaveTableReport, &QAction::triggered, this, [this] { SaveTableReportClick(); });
    if (form_->File_Load1)
        connect(form_->File_Load1, &QAction::triggered, this, [this] {
            TFileDialog* d = form_->OpenDialog9;
            d->DefaultExt = "ini";
            d->Filter = "Descriptor files (*.ini)|*.ini|All files (*.*)|*.*";
            d->Title = "Load my Descriptor File (*.ini) from ...";
            d->InitialDir = JoinPath(form_->FormFolder, "RemuxDoc/Descriptors");
            if (!d->Execute()) {
                SetStatus("Load my Descriptor File from ...   - Cancel.");
                return;
            }
            LoadDirectory(d->FileName);
            if (form_->SdtNitEditorPage)
                form_->SdtNitEditorPage->LoadDirectory(d->FileName);
            SetStatus(d->FileName + "   file loaded");
        });

    // The start-up descriptor directory.
    LoadDirectory(DescriptorDirectoryFile(form_->FormFolder));

    // The page refresh (opening either editor page, another output or view)
    // shows the selected output's tables.
    form_->ShowTablesHook = [this] { ShowTables(); };
}

// ---- shows ----

void TPatPmtEditorPage::ShowTableModes(const TMemoryStream& Report)
{
    const TTableModes m = ReadTableModes(Report);
    (m.UserDefinedParameters ? UserDefinedMainRadioButton : DefaultMainRadioButton)->setChecked(true);
    QRadioButton* pat[] = {PAT_AutoRadioButton, PAT_ManRadioButton, PAT_PortRadioButton, PAT_DonotuseRadioButton,
                           PAT_DonotModifyCheckBox};
    if (m.PatMode <= 4)
        pat[m.PatMode]->setChecked(true);
    if (m.PmtMode == 0)
        PMT_AutoRadioButton->setChecked(true);
    else if (m.PmtMode == 1)
        PMT_ManRadioButton->setChecked(true);
    else if (m.PmtMode == 3)
        PMT_DonotModifyRadioButton->setChecked(true);
    AutoServiceId_CheckBox->setChecked(m.AutoServiceIds);
    AutoPMT_PID_CheckBox->setChecked(m.AutoPmtPids);
    FullRemapping_CheckBox->setChecked(m.FullRemapping);
    for (QCheckBox* b : {AutoServiceId_CheckBox, AutoPMT_PID_CheckBox, FullRemapping_CheckBox})
        b->setEnabled(m.PmtMode == 0);
    if (form_->SdtNitEditorPage)
        form_->SdtNitEditorPage->ShowTableModes(Report);
}

void TPatPmtEditorPage::ShowStreamParameters(const TMemoryStream& Report)
{
    const auto rows = StreamParameterRows(Report);
    for (int r = 1; r <= 12; ++r) {
        SetCellText(StringGrid1, 1, r, rows[static_cast<size_t>(r - 1)].first);
        SetCellText(StringGrid1, 2, r, rows[static_cast<size_t>(r - 1)].second);
    }
}

void TPatPmtEditorPage::ShowPATGrid(const TMemoryStream& Report)
{
    const TPatGridView v = ::ShowPATGrid(Report, PAThexaCheckBox->isChecked());
    TGrid g = ReadGrid(mPATgrid);
    for (size_t i = 0; i < v.Rows.size(); ++i) {
        g.SetCell(1, static_cast<int>(i) + 1, v.Rows[i].first);
        g.SetCell(2, static_cast<int>(i) + 1, v.Rows[i].second);
    }
    ShowGrid(mPATgrid, g);
    if (v.GridColour)
        SetGridColour(mPATgrid, *v.GridColour);
    PaintPatMarks(mPATgrid);
}

void TPatPmtEditorPage::ShowPMTGrid(const TMemoryStream& Report)
{
    const TPmtGridView v = ::ShowPMTGrid(Report, mPATgridTag);
    const int keepRows = PMTgrid->rowCount();
    TGrid g = v.Grid;
    if (g.RowCount() < keepRows)
        g.SetRowCount(keepRows);
    // Column 0 keeps its labels.
    for (int r = 0; r < g.RowCount(); ++r)
        g.SetCell(0, r, CellText(PMTgrid, 0, r));
    for (int c = 1; c < g.ColCount(); ++c)
        g.SetCell(c, 0, CellText(PMTgrid, c, 0));
    ShowGrid(PMTgrid, g);
    Edit10->setText(FromAnsi(v.PortText));
    if (v.GridColour)
        SetGridColour(PMTgrid, *v.GridColour);
    if (v.PanelText || v.PanelColour)
        SetPanel(Panel35, v.PanelText ? *v.PanelText : ToAnsi(Panel35->text()),
                 v.PanelColour ? *v.PanelColour : PanelColor(Panel35));
    if (v.ServiceLabel)
        Label141->setText(FromAnsi(*v.ServiceLabel));
    if (v.PatMarks) {
        TGrid pg = ReadGrid(mPATgrid);
        SetPatMarks(pg, static_cast<int>(mPATgridTag & 0xFFFF), *v.PatMarks);
        ShowGrid(mPATgrid, pg);
        PaintPatMarks(mPATgrid);
    }
    PaintSelectedRow(PMTgrid, PMTgridTag >= 4 ? PMTgridTag : 0, 0x88D8EC, 3);
}

void TPatPmtEditorPage::ShowTables()
{
    if (!ValidOutput(SelectedOutput))
        return;
    const TMemoryStream& report = QZnet.TableReportStream[static_cast<size_t>(SelectedOutput)];
    ShowTableModes(report);
    ShowPATGrid(report);
    ShowStreamParameters(report);
}

// ---- handlers ----

void TPatPmtEditorPage::PAT_ModeClick()
{
    SetPanel(Panel32, "Mode changed - Create New Tables !", ColourModified);
    SetEditorGauges(form_, 1);
}

void TPatPmtEditorPage::PAThexaCheckBoxClick()
{
    SetPanel(Panel32, "Format changed - Create New Tables !", ColourModified);
}

void TPatPmtEditorPage::mPATgridSelectCell(int col, int row)
{
    if (row < 1 || col < 1)
        return;
    TGrid g = ReadGrid(mPATgrid);
    mPATgridTag = SelectPatCell(g, col, row);
    ShowGrid(mPATgrid, g);
    PaintPatMarks(mPATgrid);
    Label36->setText(FromAnsi(EditorText(46, "Selected PMT") + ": " + Dec(row)));
    if (col < 3)
        SetPanel(Panel35, "PMT data from Table Report", 0xA0B0B0);
    else
        SetPanel(Panel35, "Click Service Id or create new PMT!", 0x2040F0);
    SetStatus(EditorText(48, "Click Service Id or PMT PID on PAT Editor to see the PMT.       Click  PSI-Port-Off "
                             "Cell and Create ...  Button to modify the source of PMT."));
    if (ValidOutput(SelectedOutput))
        ShowPMTGrid(QZnet.TableReportStream[static_cast<size_t>(SelectedOutput)]);
}

void TPatPmtEditorPage::PMTGridSelectCell(int, int row)
{
    if (row < 4)
        return;
    PMTgridTag = row;
    ShowGrid(StringGrid6, SplitDescriptorText(CellText(PMTgrid, 3, row), true));
    StringGrid6Tag = 0;
    PaintSelectedRow(StringGrid6, 0, 0xD0A0A0);
    PaintSelectedRow(PMTgrid, row, 0x88D8EC, 3);
}

void TPatPmtEditorPage::PMT_AutoRadioButtonClick()
{
    const bool automatic = PMT_AutoRadioButton->isChecked();
    for (QCheckBox* b : {AutoServiceId_CheckBox, AutoPMT_PID_CheckBox, FullRemapping_CheckBox})
        b->setEnabled(automatic);
    if (!automatic && PAT_AutoRadioButton->isChecked())
        PAT_DonotModifyCheckBox->setChecked(true);
    SetPanel(Panel35, "Settings are modified !", ColourModified);
}

void TPatPmtEditorPage::AutoServiceId_CheckBoxClick()
{
    SetPanelColor(Panel32, ColourModified);
    SetPanel(Panel35, "Settings are modified !", ColourModified);
    SetEditorGauges(form_, 1);
}

void TPatPmtEditorPage::DefaultMainRadioButtonClick()
{
    SetPanel(Panel10, "Data changed - Create new Tables !", 0x20D0D0);
    SetEditorGauges(form_, 1);
}

void TPatPmtEditorPage::StringGrid6SelectCell(int row)
{
    if (row < 1)
        return;
    StringGrid6Tag = row;
    PaintSelectedRow(StringGrid6, row, 0xD0A0A0);
}

void TPatPmtEditorPage::StringGrid7SelectCell(int row)
{
    if (row < 1)
        return;
    StringGrid7Tag = row;
    PaintSelectedRow(StringGrid7, row, 0xD0A0A0);
    Label169->setText(FromAnsi(DirectorySelectionText(Directory, row)));
}

void TPatPmtEditorPage::ReplaceDescriptorButtonClick()
{
    if (StringGrid6Tag <= 0 || StringGrid7Tag <= 0)
        return;
    TGrid editor = ReadGrid(StringGrid6);
    CopyDirectoryRow(ReadGrid(StringGrid7), StringGrid7Tag, editor, StringGrid6Tag);
    ShowGrid(StringGrid6, editor);
    PaintSelectedRow(StringGrid6, StringGrid6Tag, 0xD0A0A0);
}

void TPatPmtEditorPage::CopyDescriptorButtonClick()
{
    TGrid pmt = ReadGrid(PMTgrid);
    const AnsiString comment = CopyDescriptorsToPmt(ReadGrid(StringGrid6), pmt, PMTgridTag);
    ShowGrid(PMTgrid, pmt);
    PaintSelectedRow(PMTgrid, PMTgridTag >= 4 ? PMTgridTag : 0, 0x88D8EC, 3);
    SetStatus(comment);
}

void TPatPmtEditorPage::LoadDirectory(const std::string& fileName)
{
    TDescriptorDirectory d = LoadDescriptorDirectory(fileName);
    Label170->setText(FromAnsi(d.NameLabel));
    if (d.StatusText)
        Label169->setText(FromAnsi(*d.StatusText));
    ShowGrid(StringGrid7, d.Grid);
    StringGrid7Tag = 0;
    Directory = std::move(d);
}

// ---- inputs and the creation run ----

void TPatPmtEditorPage::ReadInputs(TEditorInputs& in) const
{
    in.UserDefinedParameters = UserDefinedMainRadioButton->isChecked();
    for (int r = 1; r <= 12; ++r)
        in.ParameterCells[static_cast<size_t>(r - 1)] = CellText(StringGrid1, 2, r);
    QRadioButton* pat[] = {PAT_AutoRadioButton, PAT_ManRadioButton, PAT_PortRadioButton, PAT_DonotuseRadioButton,
                           PAT_DonotModifyCheckBox};
    for (uint32_t m = 0; m < 5; ++m)
        if (pat[m]->isChecked())
            in.Pat.Mode = m;
    in.Pat.PortText = ToAnsi(Edit9->text());
    in.Pat.Hexa = PAThexaCheckBox->isChecked();
    in.Pat.Grid = ReadGrid(mPATgrid);
    in.Pat.ControllerType = ControllerType;
    in.Pmt.Mode = PMT_ManRadioButton->isChecked() ? 1u : PMT_DonotModifyRadioButton->isChecked() ? 3u : 0u;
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
    if (!ValidOutput(SelectedOutput))
        return false;
    AnsiString comment;
    const bool ok = LoadTableReportFile(QZnet.TableReportStream[static_cast<size_t>(SelectedOutput)], fileName, comment);
    if (ok) {
        ShowTables();
        if (form_->SdtNitEditorPage)
            form_->SdtNitEditorPage->HideEditorPanels();
    }
    SetStatus(comment);
    return ok;
}

void TPatPmtEditorPage::SaveTableReport(const std::string& fileName)
{
    if (!ValidOutput(SelectedOutput))
        return;
    AnsiString comment;
    SaveTableReportFile(QZnet.TableReportStream[static_cast<size_t>(SelectedOutput)], fileName, comment);
    SetStatus(comment);
}

void TPatPmtEditorPage::LoadTableReportClick()
{
    TFileDialog* d = form_->OpenDialog9;
    d->DefaultExt = "srp";
    d->Filter = "Source Report files (*.srp)|*.srp|All files (*.*)|*.*";
    d->Title = "Load Table Report from ...";
    d->InitialDir = TableReportFolder(form_->FormFolder);
    if (!d->Execute()) {
        SetStatus("Load Table Report from ...   - Cancel.");
        return;
    }
    LoadTableReport(d->FileName);
}

void TPatPmtEditorPage::SaveTableReportClick()
{
    TFileDialog* d = form_->SaveDialog9;
    d->DefaultExt = "srp";
    d->Filter = "Table Report files (*.srp)|*.srp|All files (*.*)|*.*";
    d->Title = "Table Report Save as ...";
    d->InitialDir = TableReportFolder(form_->FormFolder);
    if (!d->Execute()) {
        SetStatus("Table Report saved as  ...   - Cancel.");
        return;
    }
    SaveTableReport(d->FileName);
}
