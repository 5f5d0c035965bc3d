// The SDT - NIT - ... Editor page.
#include "construction/forms/SdtNitEditorPage.h"

#include "common/forms/Ansi.h"
#include "analysis/ComputedTree.h"
#include "construction/DevicePrograms.h"
#include "construction/TableReport.h"
#include "construction/forms/EditorWidgets.h"
#include "construction/forms/GridModel.h"
#include "construction/forms/PatPmtEditorPage.h"
#include "device/QZnet.h"
#include "shell/MainState.h"
#include "shell/WindowArt.h"
#include "shell/forms/FormR.h"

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
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr uint32_t SdtSelected = 0xF3F1A9, NitSelected = 0xF4D9D0, DescriptorSelected = 0x89D2FE;

template <class T>
T* Named(T* w, const char* name)
{
    w->setObjectName(name);
    return w;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    return Named(new QPushButton(QString::fromLatin1(caption), parent), name);
}
// Buttons keep their own width, so a click on them lands on the caption.
QRadioButton* Radio(QWidget* parent, const char* name, const char* caption)
{
    auto* b = Named(new QRadioButton(QString::fromLatin1(caption), parent), name);
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}
QCheckBox* Check(QWidget* parent, const char* name, const char* caption)
{
    auto* b = Named(new QCheckBox(QString::fromLatin1(caption), parent), name);
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}
QLabel* Label(QWidget* parent, const char* name, const char* text = "")
{
    auto* l = Named(new QLabel(QString::fromLatin1(text), parent), name);
    l->setTextFormat(Qt::PlainText);
    return l;
}
QLineEdit* Edit(QWidget* parent, const char* name, const char* text)
{
    auto* e = Named(new QLineEdit(QString::fromLatin1(text), parent), name);
    e->setMaximumWidth(90);
    return e;
}
QGroupBox* Group(QWidget* parent, const char* name, const char* caption)
{
    return Named(new QGroupBox(QString::fromLatin1(caption), parent), name);
}

void SetEditColour(QLineEdit* e, uint32_t bgr)
{
    e->setProperty("Color", bgr);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, ColorFromBgr(bgr));
    e->setPalette(p);
}

bool ValidOutput(int32_t n) { return n >= 1 && n <= OutputCount; }

} // namespace

TSdtNitEditorPage::TSdtNitEditorPage(TFormR* form) : QObject(form), form_(form) { setObjectName("SdtNitEditorPage"); }

void TSdtNitEditorPage::SetStatus(const AnsiString& text) { form_->SetStatus(text); }

TMemoryStream* TSdtNitEditorPage::SelectedReport() const
{
    return ValidOutput(SelectedOutput) ? &QZnet.TableReportStream[static_cast<size_t>(SelectedOutput)] : nullptr;
}

void TSdtNitEditorPage::Build(QWidget* sheet)
{
    MakePageBackground(sheet, "Panel19", "Image9", SdtNitBackgroundColor, Panel19, Image9);
    auto* page = new QHBoxLayout(sheet);
    page->setContentsMargins(4, 4, 4, 4);

    // The view buttons and commands on the left.
    auto* left = new QVBoxLayout;
    page->addLayout(left);
    SDT_ViewButton = Button(sheet, "SDT_ViewButton", "View SDT Editor");
    NIT_ViewButton = Button(sheet, "NIT_ViewButton", "View NIT Editor");
    CAT_ViewButton = Button(sheet, "CAT_ViewButton", "View CAT Editor");
    TDT_ViewButton = Button(sheet, "TDT_ViewButton", "View TDT Editor");
    TOT_ViewButton = Button(sheet, "TOT_ViewButton", "View TOT Editor");
    BAT_ViewButton = Button(sheet, "BAT_ViewButton", "View BAT Editor");
    ViewES_EditorButton = Button(sheet, "ViewES_EditorButton", "Elementary Stream Editor");
    ErrorReportButton = Button(sheet, "ErrorReportButton", "View Error Report");
    ViewComputedTSButton = Button(sheet, "ViewComputedTSButton", "View  Computed  TS");
    CloseEditorButton = Button(sheet, "CloseEditorButton", "Close Editor");
    Create_SDT_NITandButton = Button(sheet, "Create_SDT_NITandButton",
                                     "Create  PAT - PMT - SDT - NIT  and  Device Programs");
    Button9 = Button(sheet, "Button9", "Clear PSI Editor and\nset Full Auto Mode");
    for (QPushButton* b : {SDT_ViewButton, NIT_ViewButton, CAT_ViewButton, TDT_ViewButton, TOT_ViewButton,
                           BAT_ViewButton, ViewES_EditorButton, ErrorReportButton, ViewComputedTSButton,
                           CloseEditorButton, Create_SDT_NITandButton, Button9})
        left->addWidget(b);
    Gauge9 = Named(new QProgressBar(sheet), "Gauge9");
    Gauge9->setRange(0, 100);
    Gauge9->setValue(0);
    Gauge9->setTextVisible(false);
    left->addWidget(Gauge9);
    Label159 = Label(sheet, "Label159", "TS Output - X");
    left->addWidget(Label159);
    Panel102 = Named(new QFrame(sheet), "Panel102");
    Panel102->setFrameShape(QFrame::Panel);
    auto* p102 = new QVBoxLayout(Panel102);
    const char* tsNames[] = {"TS1_CheckBox", "TS2_CheckBox", "TS3_CheckBox", "TS4_CheckBox"};
    for (size_t k = 0; k < 4; ++k) {
        TS_CheckBox[k] = Check(Panel102, tsNames[k], ("TS - " + std::to_string(k + 1)).c_str());
        p102->addWidget(TS_CheckBox[k]);
    }
    ManIPConnectionButton = Button(Panel102, "ManIPConnectionButton", "Create IP Connection List");
    p102->addWidget(ManIPConnectionButton);
    left->addWidget(Panel102);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    page->addLayout(right, 1);

    // SDT editor
    Panel96 = Group(sheet, "Panel96", "SDT Editor");
    auto* sdt = new QGridLayout(Panel96);
    SDT_Auto_RadioButton = Radio(Panel96, "SDT_Auto_RadioButton", "Create SDT Automatically");
    SDT_Man_RadioButton = Radio(Panel96, "SDT_Man_RadioButton", "Modfy SDT Manually");
    SDT_From_RadioButton = Radio(Panel96, "SDT_From_RadioButton", "SDT from Port");
    SDT_Donot_RadioButton = Radio(Panel96, "SDT_Donot_RadioButton", "Do not use SDT");
    SDT_DonotModifyRadioButton = Radio(Panel96, "SDT_DonotModifyRadioButton", "Do not modify SDT");
    SDT_Auto_RadioButton->setChecked(true);
    auto* sdtGroup = new QButtonGroup(Panel96);
    int col = 0;
    for (QRadioButton* b : {SDT_Auto_RadioButton, SDT_Man_RadioButton, SDT_From_RadioButton, SDT_Donot_RadioButton,
                            SDT_DonotModifyRadioButton}) {
        sdtGroup->addButton(b);
        sdt->addWidget(b, 0, col++);
    }
    Edit11 = Edit(Panel96, "Edit11", "  0");
    Panel6 = MakeStatusPanel(Panel96, "Panel6");
    Label145 = Label(Panel96, "Label145", "Number of Services:");
    Label146 = Label(Panel96, "Label146", "Original Network Identifier:");
    Button10 = Button(Panel96, "Button10", "Insert selected Sevice Name and Provider Name to Descriptor");
    SourceSDTButton = Button(Panel96, "SourceSDTButton", "View Source SDT");
    SourceSDTButton->setEnabled(false);
    Button10->setEnabled(false);
    sdt->addWidget(Edit11, 1, 0);
    sdt->addWidget(Label145, 1, 1);
    sdt->addWidget(Label146, 1, 2, 1, 2);
    sdt->addWidget(Panel6, 2, 0, 1, 5);
    sdt->addWidget(Button10, 3, 0, 1, 3);
    sdt->addWidget(SourceSDTButton, 3, 3, 1, 2);
    StringGrid3 = MakeEditorGrid(Panel96, "StringGrid3");
    StringGrid3->setMinimumHeight(200);
    sdt->addWidget(StringGrid3, 4, 0, 1, 5);
    right->addWidget(Panel96, 1);

    // NIT editor
    Panel97 = Group(sheet, "Panel97", "NIT Editor");
    auto* nit = new QGridLayout(Panel97);
    NIT_Auto_RadioButton = Radio(Panel97, "NIT_Auto_RadioButton", "Create NIT Automatically");
    NIT_Man_RadioButton = Radio(Panel97, "NIT_Man_RadioButton", "Modify NIT Manually");
    NIT_From_RadioButton = Radio(Panel97, "NIT_From_RadioButton", "NIT from Port");
    NIT_Donot_RadioButton = Radio(Panel97, "NIT_Donot_RadioButton", "Do not use NIT");
    NIT_DonotModifyRadioButton = Radio(Panel97, "NIT_DonotModifyRadioButton", "Do not modify NIT");
    NIT_Auto_RadioButton->setChecked(true);
    auto* nitGroup = new QButtonGroup(Panel97);
    col = 0;
    for (QRadioButton* b : {NIT_Auto_RadioButton, NIT_Man_RadioButton, NIT_From_RadioButton, NIT_Donot_RadioButton,
                            NIT_DonotModifyRadioButton}) {
        nitGroup->addButton(b);
        nit->addWidget(b, 0, col++);
    }
    Edit12 = Edit(Panel97, "Edit12", "  0");
    Panel8 = MakeStatusPanel(Panel97, "Panel8");
    Label149 = Label(Panel97, "Label149", "Transport Stream Identifier:");
    Label150 = Label(Panel97, "Label150", "Network Identifier:");
    Label151 = Label(Panel97, "Label151", "Original Network Identifier:");
    nit->addWidget(Edit12, 1, 0);
    nit->addWidget(Label149, 1, 1);
    nit->addWidget(Label150, 1, 2);
    nit->addWidget(Label151, 1, 3);
    nit->addWidget(Panel8, 2, 0, 1, 5);
    StringGrid4 = MakeEditorGrid(Panel97, "StringGrid4");
    StringGrid4->setMinimumHeight(200);
    nit->addWidget(StringGrid4, 3, 0, 1, 5);
    right->addWidget(Panel97, 1);

    // Descriptor editor and directory
    Panel98 = Group(sheet, "Panel98", "Descriptor Editor");
    auto* desc = new QGridLayout(Panel98);
    StringGrid2 = MakeEditorGrid(Panel98, "StringGrid2");
    StringGrid5 = MakeEditorGrid(Panel98, "StringGrid5");
    ShowGrid(StringGrid2, DescriptorEditorGrid(10, false));
    StringGrid2->setMinimumHeight(120);
    StringGrid5->setMinimumHeight(120);
    Label143 = Label(Panel98, "Label143", "Source: ");
    Label144 = Label(Panel98, "Label144");
    CopyDescriptor2_Button = Button(Panel98, "CopyDescriptor2_Button",
                                    "Copy the Selected Descriptor into selected place of Editor");
    Button8 = Button(Panel98, "Button8", "Copy the Descriptors to the Table");
    desc->addWidget(StringGrid2, 0, 0, 1, 2);
    desc->addWidget(Button8, 1, 0);
    desc->addWidget(CopyDescriptor2_Button, 1, 1);
    desc->addWidget(Label143, 2, 0);
    desc->addWidget(Label144, 2, 1);
    desc->addWidget(StringGrid5, 3, 0, 1, 2);
    right->addWidget(Panel98, 1);

    // ES editor
    Panel34 = Group(sheet, "Panel34", "Elementary Stream  -  ES  Editor     =     PID Filter Program Editor");
    auto* es = new QGridLayout(Panel34);
    ES_AutoRadioButton = Radio(Panel34, "ES_AutoRadioButton", "Create PID Filter Program Automatically");
    ES_ManRadioButton = Radio(Panel34, "ES_ManRadioButton", "Modify PID Filter Program Manually");
    ES_DonotModifyRadioButton = Radio(Panel34, "ES_DonotModifyRadioButton", "Do not Modify ES Program");
    ES_AutoRadioButton->setChecked(true);
    auto* esGroup = new QButtonGroup(Panel34);
    for (QRadioButton* b : {ES_AutoRadioButton, ES_ManRadioButton, ES_DonotModifyRadioButton})
        esGroup->addButton(b);
    es->addWidget(ES_AutoRadioButton, 0, 0);
    es->addWidget(ES_ManRadioButton, 1, 0);
    es->addWidget(ES_DonotModifyRadioButton, 2, 0);
    Panel13 = MakeStatusPanel(Panel34, "Panel13", "ES Editor");
    Label154 = Label(Panel34, "Label154", "Computed Useful Data Rate:");
    es->addWidget(Panel13, 0, 1);
    es->addWidget(Label154, 1, 1);
    Panel37 = Named(new QFrame(Panel34), "Panel37");
    Panel37->setFrameShape(QFrame::Panel);
    auto* p37 = new QGridLayout(Panel37);
    Edit8 = Edit(Panel37, "Edit8", "  58100");
    CheckBox10 = Check(Panel37, "CheckBox10", "All  PIDs  Enabled from ...");
    Label156 = Label(Panel37, "Label156", "IP Address: ");
    Label161 = Label(Panel37, "Label161", "Stream Name: ");
    p37->addWidget(CheckBox10, 0, 0);
    p37->addWidget(Edit8, 0, 1);
    p37->addWidget(Label156, 1, 0);
    p37->addWidget(Label161, 1, 1);
    es->addWidget(Panel37, 3, 0, 1, 2);
    Panel38 = Named(new QFrame(Panel34), "Panel38");
    Panel38->setFrameShape(QFrame::Panel);
    SetPanelColor(Panel38, 0xA2A37E);
    auto* p38 = new QGridLayout(Panel38);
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
            items->addButton(b, k);
            l->addWidget(b);
        }
        items->button(0)->setChecked(true);
        PIDfilterItems[static_cast<size_t>(i)] = items;
        p38->addWidget(PIDfilterRG[static_cast<size_t>(i)], i / 2, i % 2);
    }
    es->addWidget(Panel38, 4, 0, 1, 2);
    Panel105 = Named(new QFrame(Panel34), "Panel105");
    Panel105->setFrameShape(QFrame::Panel);
    auto* p105 = new QVBoxLayout(Panel105);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "CheckBox" + std::to_string(12 + i);
        PassAllBox[static_cast<size_t>(i)] =
            Check(Panel105, name.c_str(), ("Input - " + std::to_string(i + 1)).c_str());
        p105->addWidget(PassAllBox[static_cast<size_t>(i)]);
    }
    es->addWidget(Panel105, 5, 0, 1, 2);
    const TGridLayout esLayout = EditorGridLayout("PFgrid2");
    esCells_ = esLayout.Cells;
    TGridRules esRules;
    esRules.Rows = [this] { return esCells_.RowCount(); };
    esRules.Text = [this](int col, int row) { return esCells_.Cell(col, row); };
    esRules.Colour = RemappedRowColour;
    esModel_ = new TGridModel(esCells_.ColCount(), EditorFixedColour, std::nullopt, std::move(esRules), this);
    esModel_->Reload();
    PFgrid2 = MakeGridView(Panel34, "PFgrid2", esModel_, esLayout.ColumnWidths);
    PFgrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    PFgrid2->setMinimumHeight(220);
    es->addWidget(PFgrid2, 6, 0, 1, 2);
    right->addWidget(Panel34, 1);

    // Error report and computed TS
    Panel101 = Group(sheet, "Panel101", "Error Report");
    Memo3 = Named(new QPlainTextEdit(Panel101), "Memo3");
    Memo3->setReadOnly(true);
    (new QVBoxLayout(Panel101))->addWidget(Memo3);
    right->addWidget(Panel101, 1);
    Panel33 = Group(sheet, "Panel33", "Computed TS");
    TreeView3 = Named(new QTreeWidget(Panel33), "TreeView3");
    TreeView3->setHeaderHidden(true);
    (new QVBoxLayout(Panel33))->addWidget(TreeView3);
    right->addWidget(Panel33, 1);
    right->addStretch(0);

    // Handlers
    connect(SDT_ViewButton, &QPushButton::clicked, this, [this] { SDT_ViewButtonClick(); });
    connect(NIT_ViewButton, &QPushButton::clicked, this, [this] { NIT_ViewButtonClick(); });
    connect(ViewES_EditorButton, &QPushButton::clicked, this, [this] { ViewES_EditorButtonClick(); });
    connect(ErrorReportButton, &QPushButton::clicked, this, [this] { ErrorReportButtonClick(); });
    connect(ViewComputedTSButton, &QPushButton::clicked, this, [this] { ViewComputedTSButtonClick(); });
    for (QPushButton* b : {CAT_ViewButton, TDT_ViewButton, TOT_ViewButton, BAT_ViewButton})
        connect(b, &QPushButton::clicked, this, [this] { UnderDevelopmentClick(); });
    connect(CloseEditorButton, &QPushButton::clicked, this, [this] { CloseEditorButtonClick(); });
    connect(Create_SDT_NITandButton, &QPushButton::clicked, this, [this] {
        if (form_->PatPmtEditorPage)
            form_->PatPmtEditorPage->CreateTablesAndDevicePrograms();
    });
    connect(Button9, &QPushButton::clicked, this, [this] {
        if (form_->PatPmtEditorPage)
            form_->PatPmtEditorPage->ClearPSI_ButtonClick();
    });
    for (QRadioButton* b : {SDT_Auto_RadioButton, SDT_Man_RadioButton, SDT_From_RadioButton, SDT_Donot_RadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { SDT_Mode_RadioButtons(); });
    for (QRadioButton* b : {NIT_Auto_RadioButton, NIT_Man_RadioButton, NIT_From_RadioButton, NIT_Donot_RadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { NIT_Mode_RadioButtons(); });
    connect(StringGrid3, &QTableWidget::cellClicked, this, [this](int r, int) { StringGrid3SelectCell(r); });
    connect(StringGrid4, &QTableWidget::cellClicked, this, [this](int r, int) { StringGrid4SelectCell(r); });
    connect(StringGrid2, &QTableWidget::cellClicked, this, [this](int r, int) { StringGrid2SelectCell(r); });
    connect(StringGrid5, &QTableWidget::cellClicked, this, [this](int r, int) { StringGrid5SelectCell(r); });
    connect(Button10, &QPushButton::clicked, this, [this] { InsertServiceNameButton(); });
    connect(SourceSDTButton, &QPushButton::clicked, this, [this] { SourceSDTButtonClick(); });
    connect(CopyDescriptor2_Button, &QPushButton::clicked, this, [this] { CopyDescriptor2_ButtonClick(); });
    connect(Button8, &QPushButton::clicked, this, [this] { SDT_CopyDescriptorsToTable(); });
    for (QRadioButton* b : {ES_AutoRadioButton, ES_ManRadioButton})
        connect(b, &QRadioButton::clicked, this, [this] { ES_AutoRadioButtonClick(); });
    connect(CheckBox10, &QCheckBox::clicked, this, [this] { ES_AutoRadioButtonClick(); });
    connect(Edit8, &QLineEdit::textEdited, this, [this] { ES_AutoRadioButtonClick(); });
    for (QButtonGroup* g : PIDfilterItems)
        connect(g, &QButtonGroup::idClicked, this, [this](int) { PIDfilterRG1Click(); });
    connect(ManIPConnectionButton, &QPushButton::clicked, this, [this] { ManIPConnectionButtonClick(); });

    // Panels as at start: every editor panel hidden.
    for (QWidget* w : {static_cast<QWidget*>(Panel96), static_cast<QWidget*>(Panel97), static_cast<QWidget*>(Panel98),
                       static_cast<QWidget*>(Panel34), static_cast<QWidget*>(Panel101), static_cast<QWidget*>(Panel33)})
        w->setVisible(false);
    LoadDirectory(DescriptorDirectoryFile(form_->FormFolder));

    // Opening the page shows the selected output's table modes (and so does
    // its first opening, which builds it).
    auto opened = [this, sheet](int index) {
        if (form_->PageSheet(index) == sheet)
            if (TMemoryStream* report = SelectedReport())
                ShowTableModes(*report);
    };
    connect(form_->PageControl1, &QTabWidget::currentChanged, this, opened);
    opened(form_->PageControl1->currentIndex());
}

// ---- shows ----

void TSdtNitEditorPage::HideEditorPanels()
{
    form_->SetStatus("");
    for (QWidget* w : {static_cast<QWidget*>(Panel96), static_cast<QWidget*>(Panel97), static_cast<QWidget*>(Panel98),
                       static_cast<QWidget*>(Panel34), static_cast<QWidget*>(Panel101), static_cast<QWidget*>(Panel33)})
        w->setVisible(false);
}

void TSdtNitEditorPage::ShowTableModes(const TMemoryStream& Report)
{
    const TTableModes m = ReadTableModes(Report);
    QRadioButton* sdt[] = {SDT_Auto_RadioButton, SDT_Man_RadioButton, SDT_From_RadioButton, SDT_Donot_RadioButton,
                           SDT_DonotModifyRadioButton};
    if (m.SdtMode <= 4)
        sdt[m.SdtMode]->setChecked(true);
    SDT_Mode_RadioButtons();
    Edit11->setText(FromAnsi("  " + std::to_string(m.SdtPort)));
    QRadioButton* nit[] = {NIT_Auto_RadioButton, NIT_Man_RadioButton, NIT_From_RadioButton, NIT_Donot_RadioButton,
                           NIT_DonotModifyRadioButton};
    if (m.NitMode <= 4)
        nit[m.NitMode]->setChecked(true);
    SDT_Mode_RadioButtons();
    Edit12->setText(FromAnsi("  " + std::to_string(m.NitPort)));
    if (m.EsMode == 0)
        ES_AutoRadioButton->setChecked(true);
    else if (m.EsMode == 1)
        ES_ManRadioButton->setChecked(true);
    else if (m.EsMode == 4)
        ES_DonotModifyRadioButton->setChecked(true);
    if (ES_AutoRadioButton->isChecked())
        CheckBox10->setChecked(false);
    for (size_t i = 0; i < 8; ++i)
        if (QAbstractButton* b = PIDfilterItems[i]->button(m.AsiFilterModes[i]))
            b->setChecked(true);
}

void TSdtNitEditorPage::ShowSDTGrid(const TMemoryStream& Report)
{
    const TSdtGridView v = ::ShowSDTGrid(Report);
    TGrid g = v.Grid;
    for (int c = 0; c < g.ColCount(); ++c)
        g.SetCell(c, 0, CellText(StringGrid3, c, 0));
    ShowGrid(StringGrid3, g);
    Edit11->setText(FromAnsi(v.PortText));
    Label145->setText(FromAnsi(v.ServicesLabel));
    Label146->setText(FromAnsi(v.NetworkLabel));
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
    PaintSelectedRow(StringGrid4, StringGrid4Tag, NitSelected);
}

void TSdtNitEditorPage::ShowESEditor(const TMemoryStream& Report)
{
    const TEsEditorView v = ::ShowESEditor(Report);
    // The titles stay as the grid shows them.
    TGrid g = v.Grid;
    for (int c = 0; c < g.ColCount(); ++c)
        g.SetCell(c, 0, esModel_->Cell(c, 0));
    esCells_ = std::move(g);
    esModel_->Reload();
    if (v.PortText)
        Edit8->setText(FromAnsi(*v.PortText));
    CheckBox10->setChecked(v.AllPidsFromPort);
    Label156->setText(FromAnsi(v.AddressLabel));
    Label161->setText(FromAnsi(v.NameLabel));
    Label154->setText(FromAnsi(v.RateLabel));
    SetPanel(Panel13, "ES Editor", ColourApplied);
    if (v.Comment)
        SetStatus(*v.Comment);
}

void TSdtNitEditorPage::ShowCreationResult(const TCreationResult& res)
{
    auto panel = [](QLabel* p, const TEditorResult& r) {
        if (r.PanelText || r.PanelColour)
            SetPanel(p, r.PanelText ? *r.PanelText : ToAnsi(p->text()), r.PanelColour ? *r.PanelColour : PanelColor(p));
    };
    panel(Panel6, res.Sdt);
    panel(Panel8, res.Nit);
    panel(Panel13, res.Es);
    if (res.Sdt.PortText)
        Edit11->setText(FromAnsi(*res.Sdt.PortText));
    if (res.Nit.PortText)
        Edit12->setText(FromAnsi(*res.Nit.PortText));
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

void TSdtNitEditorPage::LoadDirectory(const std::string& fileName)
{
    TDescriptorDirectory d = LoadDescriptorDirectory(fileName);
    Label143->setText(FromAnsi(d.NameLabel));
    if (d.StatusText)
        Label144->setText(FromAnsi(*d.StatusText));
    ShowGrid(StringGrid5, d.Grid);
    StringGrid5Tag = 0;
    Directory = std::move(d);
}

void TSdtNitEditorPage::ReadInputs(TEditorInputs& in) const
{
    QRadioButton* sdt[] = {SDT_Auto_RadioButton, SDT_Man_RadioButton, SDT_From_RadioButton, SDT_Donot_RadioButton,
                           SDT_DonotModifyRadioButton};
    QRadioButton* nit[] = {NIT_Auto_RadioButton, NIT_Man_RadioButton, NIT_From_RadioButton, NIT_Donot_RadioButton,
                           NIT_DonotModifyRadioButton};
    for (uint32_t m = 0; m < 5; ++m) {
        if (sdt[m]->isChecked())
            in.Sdt.Mode = m;
        if (nit[m]->isChecked())
            in.Nit.Mode = m;
    }
    in.Sdt.PortText = ToAnsi(Edit11->text());
    in.Sdt.Grid = ReadGrid(StringGrid3);
    in.Sdt.Selected = StringGrid3Tag;
    in.Nit.PortText = ToAnsi(Edit12->text());
    in.Nit.Grid = ReadGrid(StringGrid4);
    in.Es.Mode = ES_ManRadioButton->isChecked() ? 1u : ES_DonotModifyRadioButton->isChecked() ? 4u : 0u;
    in.Es.PortText = ToAnsi(Edit8->text());
    in.Es.AllPidsFromPort = CheckBox10->isChecked();
    in.Es.Grid = esModel_->Cells();
    for (size_t i = 0; i < 8; ++i)
        in.Es.FilterModes[i] = std::max(0, PIDfilterItems[i]->checkedId());
    for (size_t i = 0; i < 6; ++i)
        in.Es.PassAll[i] = PassAllBox[i]->isChecked();
}

// ---- view buttons ----

void TSdtNitEditorPage::SDT_ViewButtonClick()
{
    HideEditorPanels();
    Panel96->setVisible(true);
    Panel98->setVisible(true);
    SetGridColour(StringGrid2, 0xF3F1A9);
    SetGridFixedColour(StringGrid2, 0xCFC460);
    if (TMemoryStream* report = SelectedReport()) {
        ShowTableModes(*report);
        ShowSDTGrid(*report);
    }
}

void TSdtNitEditorPage::NIT_ViewButtonClick()
{
    HideEditorPanels();
    Panel97->setVisible(true);
    Panel98->setVisible(true);
    SetGridColour(StringGrid2, 0xF4D9D0);
    SetGridFixedColour(StringGrid2, 0xE6A28E);
    if (TMemoryStream* report = SelectedReport()) {
        ShowTableModes(*report);
        ShowNITGrid(*report);
    }
}

void TSdtNitEditorPage::ViewES_EditorButtonClick()
{
    HideEditorPanels();
    Panel34->setVisible(true);
    if (ControllerType != 2) {
        Panel105->setVisible(false);
        Panel38->setVisible(false);
        Panel37->setVisible(true);
    } else if (MultiformatSelected) {
        Panel105->setVisible(true);
        Panel37->setVisible(false);
        Panel38->setVisible(false);
        const uint32_t word = QZnet.TableReportStream[1].At(TStreamParameters::AsiFilterModes);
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
    ShowAnalysis(AnalyzeSelectedOutput());
}

void TSdtNitEditorPage::ViewComputedTSButtonClick()
{
    HideEditorPanels();
    Panel33->setVisible(true);
    if (TMemoryStream* report = SelectedReport())
        ShowComputedTree(ShowComputedTSTree(*report, ComputedTreeSettings()));
}

void TSdtNitEditorPage::UnderDevelopmentClick()
{
    HideEditorPanels();
    SetStatus("Under Development !");
}

void TSdtNitEditorPage::CloseEditorButtonClick() { HideEditorPanels(); }

// ---- SDT and NIT editors ----

void TSdtNitEditorPage::SDT_Mode_RadioButtons()
{
    SetPanel(Panel6, "", ColourModified);
    SourceSDTButton->setEnabled(false);
    QRadioButton* sdt[] = {SDT_Auto_RadioButton, SDT_Man_RadioButton, SDT_From_RadioButton, SDT_Donot_RadioButton,
                           SDT_DonotModifyRadioButton};
    uint32_t mode = 4;
    for (uint32_t m = 0; m < 5; ++m)
        if (sdt[m]->isChecked())
            mode = m;
    if (mode == 4)
        return;
    const TSdtModeControls c = SdtModeControls(mode);
    Button10->setEnabled(c.InsertNamesEnabled);
    SourceSDTButton->setEnabled(c.SourceSdtEnabled);
    if (c.PortColour)
        SetEditColour(Edit11, *c.PortColour);
    if (c.GridColour)
        SetGridColour(StringGrid3, *c.GridColour);
}

void TSdtNitEditorPage::NIT_Mode_RadioButtons()
{
    QRadioButton* nit[] = {NIT_Auto_RadioButton, NIT_Man_RadioButton, NIT_From_RadioButton, NIT_Donot_RadioButton,
                           NIT_DonotModifyRadioButton};
    uint32_t mode = 4;
    for (uint32_t m = 0; m < 5; ++m)
        if (nit[m]->isChecked())
            mode = m;
    const TSdtModeControls c = NitModeControls(mode);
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
    ShowGrid(StringGrid2, SplitDescriptorText(CellText(StringGrid3, 9, row), false));
    StringGrid2Tag = 0;
    PaintSelectedRow(StringGrid3, row, SdtSelected);
}

void TSdtNitEditorPage::StringGrid4SelectCell(int row)
{
    if (row < 1)
        return;
    StringGrid4Tag = NitSelectedRow(row);
    ShowGrid(StringGrid2, SplitDescriptorText(CellText(StringGrid4, 2, StringGrid4Tag), false));
    StringGrid2Tag = 0;
    PaintSelectedRow(StringGrid4, StringGrid4Tag, NitSelected);
}

void TSdtNitEditorPage::StringGrid2SelectCell(int row)
{
    if (row < 1)
        return;
    StringGrid2Tag = row;
    PaintSelectedRow(StringGrid2, row, DescriptorSelected);
}

void TSdtNitEditorPage::StringGrid5SelectCell(int row)
{
    if (row < 1)
        return;
    StringGrid5Tag = row;
    PaintSelectedRow(StringGrid5, row, DescriptorSelected);
    Label144->setText(FromAnsi(DirectorySelectionText(Directory, row)));
}

void TSdtNitEditorPage::CopyDescriptor2_ButtonClick()
{
    if (StringGrid2Tag <= 0 || StringGrid5Tag <= 0)
        return;
    TGrid editor = ReadGrid(StringGrid2);
    CopyDirectoryRow(ReadGrid(StringGrid5), StringGrid5Tag, editor, StringGrid2Tag);
    ShowGrid(StringGrid2, editor);
    PaintSelectedRow(StringGrid2, StringGrid2Tag, DescriptorSelected);
}

void TSdtNitEditorPage::SDT_CopyDescriptorsToTable()
{
    const TGrid editor = ReadGrid(StringGrid2);
    AnsiString comment;
    if (Panel96->isVisible()) {
        TGrid g = ReadGrid(StringGrid3);
        comment = CopyDescriptorsToSdt(editor, g, StringGrid3Tag);
        ShowGrid(StringGrid3, g);
        PaintSelectedRow(StringGrid3, StringGrid3Tag, SdtSelected);
    }
    if (Panel97->isVisible()) {
        TGrid g = ReadGrid(StringGrid4);
        comment = CopyDescriptorsToNit(editor, g, StringGrid4Tag);
        ShowGrid(StringGrid4, g);
        PaintSelectedRow(StringGrid4, StringGrid4Tag, NitSelected);
    }
    if (!comment.empty())
        SetStatus(comment);
}

void TSdtNitEditorPage::InsertServiceNameButton()
{
    TMemoryStream* report = SelectedReport();
    if (!report)
        return;
    const TEditorResult r = InsertServiceNames(*report, ReadGrid(StringGrid3), StringGrid3Tag);
    if (r.Comment)
        SetStatus(*r.Comment);
    if (r.PanelText || r.PanelColour)
        SetPanel(Panel6, r.PanelText ? *r.PanelText : ToAnsi(Panel6->text()),
                 r.PanelColour ? *r.PanelColour : PanelColor(Panel6));
    if (r.Ok)
        ShowSDTGrid(*report);
}

void TSdtNitEditorPage::SourceSDTButtonClick()
{
    TMemoryStream* report = SelectedReport();
    if (!report)
        return;
    if (!CopyTableProgram(0x1C, 1024, QZnet.OutputTsStream[static_cast<size_t>(SelectedOutput)], *report)) {
        SetStatus("Your SDT not found !");
        return;
    }
    ShowSDTGrid(*report);
}

// ---- ES editor ----

void TSdtNitEditorPage::ES_AutoRadioButtonClick()
{
    SetPanelColor(Panel13, ColourModified);
    SetPanelColor(Panel38, 0xA2A37E);
    SetEditorGauges(form_, 1);
}

void TSdtNitEditorPage::PIDfilterRG1Click()
{
    SetPanel(Panel13, "Settings are modified", ColourModified);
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
    BuildIPConnectionList(QZnet.OutputTsStream[1], true, QZnet.ConnectionListStream, scratch);
    for (size_t k = 1; k <= 4; ++k)
        if (TS_CheckBox[k - 1]->isChecked())
            BuildIPConnectionList(QZnet.OutputTsStream[k], false, QZnet.ConnectionListStream, scratch);
}
