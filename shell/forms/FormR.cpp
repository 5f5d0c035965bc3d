#include "shell/forms/FormR.h"
#include "shell/forms/HelpMenu.h"

#include "analysis/forms/SourceAnalyzerPage.h"
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/Timer.h"
#include "construction/forms/PatPmtEditorPage.h"
#include "construction/forms/SdtNitEditorPage.h"
#include "construction/forms/TsConstructorPage.h"
#include "device/forms/DeviceControls.h"
#include "device/link/Capture.h"
#include "device/link/forms/FormRd.h"
#include "shell/forms/ReadableStyle.h"
#include "shell/forms/TitlePage.h"
#include "state/forms/Confirm.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <unistd.h>

TFormR* FormR = nullptr;

namespace {

// PageControl1's tab of the IP Remultiplexer Programmer page.
constexpr int IpProgrammerSheet = 4;

const QColor DisabledTextColour(0x66, 0x66, 0x66);

struct MenuItemDef {
    QAction* TFormR::*Member; // null: a separator
    const char* Name;
    const char* Caption;
    bool Enabled;
    bool Visible;
    bool Checkable;
    bool Checked;
};

struct MenuDef {
    QMenu* TFormR::*Member;
    const char* Caption;
    bool Enabled;
    std::vector<MenuItemDef> Items;
};

// The main menu as designed: each menu with its caption and whether it is
// enabled, then its items (member, name, caption, enabled, visible, checkable,
// checked; a null member is a separator).
const std::vector<MenuDef>& MainMenuDefs()
{
    static const std::vector<MenuDef> defs = {
        {&TFormR::Men1, "   File   ", true, {
            {&TFormR::File_NewSource, "File_NewSource", "New Source - Clear Reports", true, true, false, false},
            {&TFormR::File_AddReportFile, "File_AddReportFile", "Add TS Report file to the TS Report", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::Load_TSFile, "Load_TSFile", "Load TS File (* . ts)  from ...", true, true, false, false},
            {&TFormR::File_Load1, "File_Load1", "Load my Descriptor File (*.ini) from ...", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::SaveSettings1, "SaveSettings1", "Save Settings", true, true, false, false},
            {&TFormR::File_SaveAndExit, "File_SaveAndExit", "Save Settings and Exit", true, true, false, false},
            {&TFormR::File_Exit, "File_Exit", "Exit", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false}}},
        {&TFormR::View1, "   View   ", true, {
            {&TFormR::ViewMulticastNetworkAnalyzer1, "ViewMulticastNetworkAnalyzer1", "View Multicast Network Analyzer", true, true, true, false},
            {&TFormR::ViewQZ720xTSRemultiplexerController1, "ViewQZ720xTSRemultiplexerController1", "View QZ-720x TS Remultiplexer Controller (ASI Input)", true, true, true, false},
            {&TFormR::ViewQZ7206TSRemultiplexerController, "ViewQZ7206TSRemultiplexerController", "View QZ-7206 Multiformat TS Remultiplexer Controller (3 ASI + 3 IP Input)", true, false, true, false},
            {&TFormR::ViewQZ760xIPRemultiplexerandStreamerController1, "ViewQZ760xIPRemultiplexerandStreamerController1", "View QZ-760x Corvantis (IP Input)", true, true, true, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::ViewIPRemultiplexerModul1Controller1, "ViewIPRemultiplexerModul1Controller1", "View IP Remultiplexer TS Output-1 Controller", true, true, true, false},
            {&TFormR::ViewIPRemultiplexerModul2Controller1, "ViewIPRemultiplexerModul2Controller1", "View IP Remultiplexer TS Output-2 Controller", true, true, true, false},
            {&TFormR::ViewIPRemultiplexerModul3Controller1, "ViewIPRemultiplexerModul3Controller1", "View IP Remultiplexer TS Output-3 Controller", true, true, true, false},
            {&TFormR::ViewIPRemultiplexerModul4Controller1, "ViewIPRemultiplexerModul4Controller1", "View IP Remultiplexer TS Output-4 Controller", true, true, true, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::ViewOutputInserter1121, "ViewOutputInserter1121", "View Output Inserter 1 ... 12", false, true, true, false},
            {nullptr, nullptr, nullptr, true, true, false, false}}},
        {&TFormR::Load_from, "   Load from ...   ", false, {
            {&TFormR::Load_Settings, "Load_Settings", "Load Settings (* . ini)  from ...", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::Load_InputIPAddressList, "Load_InputIPAddressList", "Load Input IP Address List (* . ini)  from ...", true, true, false, false},
            {&TFormR::Load_SourceReport, "Load_SourceReport", "Load Source Report (* . srp)  from ...", true, true, false, false},
            {&TFormR::Load_ConstructedTS, "Load_ConstructedTS", "Load the Report of New Output TS  (*.srp) from ...", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::LoadIPConnectionListinifrom1, "LoadIPConnectionListinifrom1", "Load IP Connection List (*.ini) from ...", true, true, false, false},
            {&TFormR::LoadPIDFilterPGM, "LoadPIDFilterPGM", "Load PID Filter Pgm (*.dpi) from ...", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::LoadTableReport, "LoadTableReport", "Load Table Report  (*.srp)  from ...", true, true, false, false},
            {&TFormR::LoadPSIInserterProgramToEditor, "LoadPSIInserterProgramToEditor", "Load PSI Inserter Program (*.doi, *.ts) to Editor", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::LoadASIPIDFilterPGM, "LoadASIPIDFilterPGM", "Load PID Filter Pgm (PIDfilt.dpf) from ... (QZ-720x)", true, true, false, false},
            {&TFormR::LoadASIPSIPGMPSIinfodatfromASIversion1, "LoadASIPSIPGMPSIinfodatfromASIversion1", "Load PSI Pgm (PSIinfo.dat or PSIpgm.da) from ... (QZ-720x)", true, true, false, false}}},
        {&TFormR::Saveasmenu1, "   Save as ....   ", false, {
            {&TFormR::Save_Settings, "Save_Settings", "Save Settings as ...", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::Save_InputAddressList, "Save_InputAddressList", "Save Input IP Address List as ...", true, true, false, false},
            {&TFormR::Save_SourceReport, "Save_SourceReport", "Save TS Analyzer Source Report as ...", true, true, false, false},
            {&TFormR::Save_ConstructedTS, "Save_ConstructedTS", "Save the Report of New Output TS as ... ", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::SaveIPConnectionListas1, "SaveIPConnectionListas1", "Save IP Connection List as ... (IP only)", true, true, false, false},
            {&TFormR::Save_PIDFilterPGM, "Save_PIDFilterPGM", "Save PID Filter Pgm as ... (IP version)", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::SaveTableReport, "SaveTableReport", "Save Table Report as ...", true, true, false, false},
            {&TFormR::SavePSIEditorProgramas1, "SavePSIEditorProgramas1", "Save PSI Inserter Editor Program as ...", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::SavePIDFilterpgmasQZ720x1, "SavePIDFilterpgmasQZ720x1", "Save PID Filter Pgm as ... (QZ-720x)", true, true, false, false},
            {&TFormR::SavePSIpgmasQZ720x1, "SavePSIpgmasQZ720x1", "Save PSI Inserter Pgm as ... (QZ-720x)", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::SaveDiagnosticstextfileas1, "SaveDiagnosticstextfileas1", "Save Diagnostics text file as ...", true, true, false, false}}},
        {&TFormR::ReadbackprogramfromDevice1, "Read back Program from Device", false, {
            {&TFormR::ReadIPConnectionList1, "ReadIPConnectionList1", "Read back IP Connection List", true, true, false, false},
            {&TFormR::ReadbackPIDFilterprogram1, "ReadbackPIDFilterprogram1", "Read back PID Filter Program", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::Readback_IP_PSI_1, "Readback_IP_PSI_1", "Read back PAT-PMT Inserter Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_2, "Readback_IP_PSI_2", "Read back SDT Inserter Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_3, "Readback_IP_PSI_3", "Read back NIT Inserter Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_4, "Readback_IP_PSI_4", "Read back TDT-TOT Inserter Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_5, "Readback_IP_PSI_5", "Read back Output Inserter - 5  Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_6, "Readback_IP_PSI_6", "Read back Output Inserter - 6  Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_7, "Readback_IP_PSI_7", "Read back Output Inserter - 7  Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_8, "Readback_IP_PSI_8", "Read back Output Inserter - 8  Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_9, "Readback_IP_PSI_9", "Read back Output Inserter - 9  Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_10, "Readback_IP_PSI_10", "Read back Output Inserter - 10  Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_11, "Readback_IP_PSI_11", "Read back Output Inserter - 11  Program", true, true, false, false},
            {&TFormR::Readback_IP_PSI_12, "Readback_IP_PSI_12", "Read back Output Inserter - 12  Program", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::ReadbackASIPIDFilterprogram1, "ReadbackASIPIDFilterprogram1", "Read back PID Filter Program (QZ-720x)", true, true, false, false},
            {&TFormR::ReadbackASIPSIprogram1, "ReadbackASIPSIprogram1", "Read back PSI Inserter Program (QZ-720x)", true, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::StopReadback1, "StopReadback1", "Stop Read back ...", true, true, false, false}}},
        {&TFormR::StreamerProgrammer, "   Streamer Programmer   ", true, {
            {&TFormR::RunSW7510, "RunSW7510", "SW-7510 Gigabit Ethernet Controller", true, true, false, false},
            {&TFormR::RunSW7190, "RunSW7190", "SW-7190 ASI-IP-ASI Converter Programmer", true, true, false, false}}},
        {&TFormR::SAnalyzer1, "   TS Analyzer   ", true, {
            {&TFormR::SW7160B1, "SW7160B1", "SW-7160B", true, true, false, false},
            {&TFormR::VLCMediaPlayer1, "VLCMediaPlayer1", "VLC Media Player", true, true, false, false},
            {&TFormR::TSReaderLite1, "TSReaderLite1", "TS Reader Lite", true, true, false, false},
            {&TFormR::Wireshark1, "Wireshark1", "Wireshark", true, true, false, false}}},
        {&TFormR::SpecialFunctionsMenu, "   Special Functions   ", true, {
            {&TFormR::AddToIPconnectionList, "AddToIPconnectionList", "Add IP Connection file to IP Connection List", false, true, false, false},
            {&TFormR::AddPIDfilterPGMfile, "AddPIDfilterPGMfile", "Add PID Filter Pgm file to PID Filter Program", false, true, false, false},
            {nullptr, nullptr, nullptr, true, true, false, false}}},
        {&TFormR::Helpmenu, "   Help      ", true, {
            {&TFormR::English1, "English1", "English", true, true, true, true},
            {&TFormR::Hungarian1, "Hungarian1", "Magyar", true, true, true, false},
            {nullptr, nullptr, nullptr, true, true, false, false},
            {&TFormR::Help_1a, "Help_1a", "SW-7602 IP Remultiplexer Help (7602Help_a.pdf)", true, true, false, false},
            {&TFormR::IP_Streamer_Help, "IP_Streamer_Help", "SW-7510 IP Streamer Help (7510Help_a.pdf)", true, true, false, false},
            {&TFormR::Help_2a, "Help_2a", "Transport Stream Managing over IP (Flumox-a.pdf)", true, true, false, false}}},
        {&TFormR::men5, "   About   ", true, {
            {&TFormR::About_1a, "About_1a", "SW-7602", true, true, false, false},
            {&TFormR::About_2a, "About_2a", "Tovernalis Ltd.", true, true, false, false}}},
    };
    return defs;
}

const char* const MenuNames[] = {"Men1", "View1", "Load_from", "Saveasmenu1", "ReadbackprogramfromDevice1",
                                 "StreamerProgrammer", "SAnalyzer1", "SpecialFunctionsMenu", "Helpmenu", "men5"};

struct TimerDef {
    TTimer* TFormR::*Member;
    const char* Name;
    int Interval;
};

struct DialogDef {
    TFileDialog* TFormR::*Member;
    const char* Name;
    TFileDialog::TKind Kind;
    const char* Ext;
    const char* Filter;
    const char* Title;
    const char* Folder; // below the program folder; empty: the folder itself
};

const char* const FilterA = "Settings files (*.ini)|*.ini|All files (*.*)|*.*";
const char* const FilterB = "IP Address files (*.ini)|*.ini|All files (*.*)|*.*";
const char* const FilterC = "Source Report files (*.srp)|*.srp|All files (*.*)|*.*";
const char* const FilterD = "TS Report files (*.srp)|*.srp|All files (*.*)|*.*";
const char* const FilterE = "PID Filter PGM files (*.dpi)|*.dpi|All files (*.*)|*.*";
const char* const FilterF = "IP Connection files (*.ini)|*.ini|All files (*.*)|*.*";
const char* const FilterG = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
const char* const FilterH = "PSI Inserter program files (*.doi)|*.doi|All files (*.*)|*.*";
const char* const FilterI = "...files (*.ini)|*.ini|All files (*.*)|*.*";
const char* const FilterJ = "TS Files (*.ts)|*.ts|All files (*.*)|*.*";
const char* const FilterK = "PID Filter PGM Files (*.dpi)|*.dpi|All files (*.*)|*.*";
const char* const FilterL = "PSI Inserter pgm files (*.doi)|*.doi|TS files (*.ts)|*.ts|All files (*.*)|*.*";

const DialogDef DialogDefs[] = {
    {&TFormR::SaveDialog1, "SaveDialog1", TFileDialog::SaveKind, "ini", FilterA, "Settings Save as ...", "\\Settings"},
    {&TFormR::SaveDialog2, "SaveDialog2", TFileDialog::SaveKind, "ini", FilterB, "IP Address List Save as ...", "\\Settings\\AddrList"},
    {&TFormR::SaveDialog3, "SaveDialog3", TFileDialog::SaveKind, "srp", FilterC, "TS Source Report Save as ...", "\\Sources"},
    {&TFormR::SaveDialog4, "SaveDialog4", TFileDialog::SaveKind, "srp", FilterD, "New Output TS Report Save as ...", "\\New_TS"},
    {&TFormR::SaveDialog5, "SaveDialog5", TFileDialog::SaveKind, "dpi", FilterE, "Save PID Filter Program as ...", "\\IP_PGM\\PIDf_PGM"},
    {&TFormR::SaveDialog6, "SaveDialog6", TFileDialog::SaveKind, "ini", FilterF, "Save IP Connection List as ...", "\\IP_PGM\\IPconPGM"},
    {&TFormR::SaveDialog7, "SaveDialog7", TFileDialog::SaveKind, "txt", FilterG, "Save Diagnostics Report as ...", "\\RemuxDoc\\Diagnostics"},
    {&TFormR::SaveDialog8, "SaveDialog8", TFileDialog::SaveKind, "doi", FilterH, "Save PSI Inserter Program as ...", "\\IP_PGM\\PSI_PGM"},
    {&TFormR::SaveDialog9, "SaveDialog9", TFileDialog::SaveKind, "ini", FilterI, "Save ....... as ...", ""},
    {&TFormR::OpenDialog1, "OpenDialog1", TFileDialog::OpenKind, "ini", FilterA, "Load Settings from ...", "\\Settings"},
    {&TFormR::OpenDialog2, "OpenDialog2", TFileDialog::OpenKind, "ini", FilterB, "Load IP Address List from ...", "\\Settings\\AddrList"},
    {&TFormR::OpenDialog3, "OpenDialog3", TFileDialog::OpenKind, "srp", FilterC, "Load TS Source Report from ...", "\\Sources"},
    {&TFormR::OpenDialog4, "OpenDialog4", TFileDialog::OpenKind, "ts", FilterJ, "Load TS File from ...", "\\Sources\\TS_Files"},
    {&TFormR::OpenDialog5, "OpenDialog5", TFileDialog::OpenKind, "dpi", FilterK, "Load PID Filter Program File from ...", "\\IP_PGM\\PIDf_PGM"},
    {&TFormR::OpenDialog6, "OpenDialog6", TFileDialog::OpenKind, "ini", FilterF, "Load IP Connection List from ...", "\\IP_PGM\\IPconPGM"},
    {&TFormR::OpenDialog7, "OpenDialog7", TFileDialog::OpenKind, "doi", FilterH, "Load User Defined PSI Inserter program from ...", "\\IP_PGM\\PSI_PGM"},
    {&TFormR::OpenDialog8, "OpenDialog8", TFileDialog::OpenKind, "doi", FilterL, "Load PSI Inserter Program to PSI Inserter Program Editor", "\\IP_PGM\\PSI_PGM"},
    {&TFormR::OpenDialog9, "OpenDialog9", TFileDialog::OpenKind, "ini", FilterI, "Load ...... from ...", ""},
    {&TFormR::OpenDialog10, "OpenDialog10", TFileDialog::OpenKind, "srp", FilterC, "Load New Output TS Report from ...", "\\New_TS"},
};

AnsiString CurrentFolder()
{
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? AnsiString(cwd) : AnsiString(".");
}

} // namespace

TFormR::TFormR(QWidget* parent) : TFrame(parent)
{
    setObjectName("FormR");
    setWindowTitle("SW-7602 Corvantis 1.05");
    // The pages are laid out for a small, narrow dialog font, as the devices'
    // other tools use; the menu bar, the nine tabs and every page then fit the
    // window's opening width.
    QFont small = font();
    small.setFamily("DejaVu Sans");
    small.setStretch(QFont::SemiCondensed);
    small.setPointSize(8);
    // The application's font, not only the window's: the page control's style
    // sheet would keep a window font from reaching the pages.
    QApplication::setFont(small);
    setFont(small);
    // Disabled text in a grey that stays readable on the pages' light panels,
    // not the style's pale one; on coloured fills the style finds another.
    UseReadableStyle();
    QPalette palette = QApplication::palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, DisabledTextColour);
    QApplication::setPalette(palette);
    FormFolder = CurrentFolder();

    // Main menu.
    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    MainMenu1->setStyleSheet("QMenuBar::item { padding: 2px 1px; }");
    const auto& menus = MainMenuDefs();
    for (size_t m = 0; m < menus.size(); ++m) {
        const MenuDef& def = menus[m];
        QMenu* menu = MainMenu1->addMenu(QString::fromLatin1(def.Caption));
        menu->setObjectName(MenuNames[m]);
        menu->menuAction()->setEnabled(def.Enabled);
        this->*def.Member = menu;
        for (const MenuItemDef& item : def.Items) {
            if (!item.Member) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromLatin1(item.Caption));
            action->setObjectName(item.Name);
            action->setEnabled(item.Enabled);
            action->setVisible(item.Visible);
            action->setCheckable(item.Checkable);
            action->setChecked(item.Checked);
            this->*item.Member = action;
        }
    }

    // Timers: all off; the owners of the step machines connect OnTimer. The
    // device panel makes Timer1 (1000 ms) with its handler.
    const TimerDef timers[] = {
        {&TFormR::AnswerTimer, "AnswerTimer", 100}, {&TFormR::ReadTimer, "ReadTimer", 10},
        {&TFormR::ProgrammerTimer, "ProgrammerTimer", 2000}, {&TFormR::ASI_pgm_Timer, "ASI_pgm_Timer", 1000},
        {&TFormR::ASI6PgmTimer, "ASI6PgmTimer", 1000},    {&TFormR::DiagnosticsTimer, "DiagnosticsTimer", 900},
        {&TFormR::ASI_Diag_Timer, "ASI_Diag_Timer", 250}, {&TFormR::ASI6Timer, "ASI6Timer", 1000},
        {&TFormR::GaugeTimer, "GaugeTimer", 1000},
    };
    for (const TimerDef& t : timers) {
        TTimer* timer = new TTimer(this, t.Interval);
        timer->setObjectName(t.Name);
        this->*t.Member = timer;
    }
    AnswerTimer->OnTimer = [this] { AnswerTimerTimer(); };

    // File dialogs: each starts in its folder below the program folder.
    for (const DialogDef& d : DialogDefs) {
        AnsiString folder = *d.Folder ? JoinPath(FormFolder, d.Folder) : FormFolder;
        this->*d.Member = new TFileDialog(this, d.Name, d.Kind, d.Ext, d.Filter, d.Title, folder);
    }

    // Client area: the page control, and the status line below it.
    auto* central = new QWidget(this);
    central->setObjectName("ClientArea");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setTabPosition(QTabWidget::South);
    // The narrow tabs' style sheet on the tab bar alone: the pages keep the
    // program's style and their panels' palettes.
    PageControl1->tabBar()->setStyleSheet("QTabBar::tab { padding: 3px 1px; }");
    layout->addWidget(PageControl1, 1);
    CommentPanel1 = new QFrame(central);
    CommentPanel1->setObjectName("CommentPanel1");
    CommentPanel1->setFrameShape(QFrame::Panel);
    CommentPanel1->setFrameShadow(QFrame::Sunken);
    CommentPanel1->setAutoFillBackground(true);
    QPalette pal = CommentPanel1->palette();
    pal.setColor(QPalette::Window, ColorFromBgr(0xA5CACF));
    CommentPanel1->setPalette(pal);
    CommentPanel1->setFixedHeight(22);
    auto* statusLayout = new QVBoxLayout(CommentPanel1);
    statusLayout->setContentsMargins(6, 0, 6, 0);
    CommentLabel1 = new QLabel(CommentPanel1);
    CommentLabel1->setObjectName("CommentLabel1");
    CommentLabel1->setTextFormat(Qt::PlainText);
    statusLayout->addWidget(CommentLabel1);
    layout->addWidget(CommentPanel1);
    setCentralWidget(central);

    // The nine sheets in tab order, each with the builder of its page (none:
    // the page is not built yet and its sheet stays empty).
    struct PageDef { const char* sheet; const char* caption; std::function<void(QWidget*)> build; };
    const PageDef pages[] = {
        {"TabSheet1", "Source Analyzer", [this](QWidget* sheet) {
             auto* page = new TSourceAnalyzerPage(this);
             SourceAnalyzerPage = page;
             page->Build(sheet);
             BuildDevicePanel(sheet);
         }},
        {"TabSheet2", "TS Constructor", [this](QWidget* sheet) {
             TsConstructorPage = new TTsConstructorPage(this);
             TsConstructorPage->Build(sheet);
         }},
        {"TabSheet3", "PAT - PMT  Editor", [this](QWidget* sheet) {
             PatPmtEditorPage = new TPatPmtEditorPage(this);
             PatPmtEditorPage->Build(sheet);
         }},
        {"TabSheet4", "SDT - NIT - ... Editor", [this](QWidget* sheet) {
             SdtNitEditorPage = new TSdtNitEditorPage(this);
             SdtNitEditorPage->Build(sheet);
         }},
        {"TabSheet5", "IP Remultiplexer Programmer", [this](QWidget* sheet) { BuildIpProgrammerPage(sheet); }},
        {"TabSheet6", "ASI Remultiplexer Programmer", [this](QWidget* sheet) { BuildAsiProgrammerPage(sheet); }},
        {"TabSheet9", "Data Rate   (PSI+)", [this](QWidget* sheet) { BuildDataRatePage(sheet); }},
        {"TabSheet8", "Diagnostics", [this](QWidget* sheet) { BuildDiagnosticsPage(sheet); }},
        {"TabSheet7", "SW-7602", [this](QWidget* sheet) {
             TitlePage = new TTitlePage(this);
             TitlePage->Build(sheet);
         }},
    };
    // Each sheet sits in a scroll area, so a page whose controls need more room
    // than the client area scrolls instead of widening the window. The scroll
    // area is on its tab and the sheet in its viewport before the page is
    // built: the controls are made where they stay instead of being moved
    // twice afterwards.
    //
    // A sheet is built when it is first shown or one of its pages is asked for:
    // the window starts with the work of its first page only.
    for (int i = 0; i < int(std::size(pages)); ++i) {
        const PageDef& p = pages[i];
        auto* scroll = new QScrollArea(PageControl1);
        scroll->setObjectName(QString::fromLatin1(p.sheet) + "Scroll");
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        PageControl1->addTab(scroll, p.caption);
        auto* sheet = new QWidget(scroll->viewport());
        sheet->setObjectName(p.sheet);
        scroll->setWidget(sheet);
        Sheets[i].SetBuilder([this, build = p.build, sheet, i] { BuildOutOfSight(sheet, i, build); });
    }
    SourceAnalyzerPage.BuiltBy(&Sheets[0]);
    DevicePanel.BuiltBy(&Sheets[0]);
    TsConstructorPage.BuiltBy(&Sheets[1]);
    PatPmtEditorPage.BuiltBy(&Sheets[2]);
    SdtNitEditorPage.BuiltBy(&Sheets[3]);
    IpProgrammerPage.BuiltBy(&Sheets[IpProgrammerSheet]);
    AsiProgrammerPage.BuiltBy(&Sheets[5]);
    MultiformatPage.BuiltBy(&Sheets[5]);
    DataRatePage.BuiltBy(&Sheets[6]);
    DiagnosticsPage.BuiltBy(&Sheets[7]);
    TitlePage.BuiltBy(&Sheets[8]);
    // The menus' items are served by the pages: a menu about to open has
    // every page built behind it.
    for (QMenu* menu : MainMenu1->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [this] { BuildAllSheets(); });
    connect(Save_InputAddressList, &QAction::triggered, this, [this] { Save_InputAddressListClick(); });
    connect(Load_InputIPAddressList, &QAction::triggered, this, [this] { Load_InputIPAddressListClick(); });
    connect(About_1a, &QAction::triggered, this, [this] { About_1aClick(); });
    HelpMenu = new THelpMenu(this);

    FormCreate();

    // Settings, the end of the program, the View menu and the page refresh.
    // The page control's change is connected after the start page is set: the
    // first refresh comes with the first page change, View choice or status answer.
    connect(SaveSettings1, &QAction::triggered, this, [this] { SaveSettings1Click(); });
    connect(File_SaveAndExit, &QAction::triggered, this, [this] { File_SaveAndExitClick(); });
    connect(File_Exit, &QAction::triggered, this, [this] { File_ExitClick(); });
    connect(Save_Settings, &QAction::triggered, this, [this] { Save_SettingsClick(); });
    connect(Load_Settings, &QAction::triggered, this, [this] { Load_SettingsClick(); });
    for (QAction* item : {ViewMulticastNetworkAnalyzer1, ViewQZ720xTSRemultiplexerController1,
                          ViewQZ7206TSRemultiplexerController, ViewQZ760xIPRemultiplexerandStreamerController1})
        connect(item, &QAction::triggered, this, [this, item] { ControllerItemClick(item); });
    const std::pair<QAction*, int> outputs[] = {{ViewIPRemultiplexerModul1Controller1, 1},
                                                {ViewIPRemultiplexerModul2Controller1, 2},
                                                {ViewIPRemultiplexerModul3Controller1, 3},
                                                {ViewIPRemultiplexerModul4Controller1, 4}};
    for (const auto& [item, n] : outputs)
        connect(item, &QAction::triggered, this, [this, n = n] { OutputItemClick(n); });
    connect(ViewOutputInserter1121, &QAction::triggered, this, [this] { ViewOutputInserter1121Click(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        BuildSheet(index);
        RefreshActivePage();
    });
    ConnectPageRequests();
    Created = true;
}

// A sheet is built out of sight, then shown again if it was shown: a control
// made on a widget that shows stays hidden until it is shown by itself, one
// made on a hidden widget shows with it, and a sheet shows the same controls
// whichever road builds it (its tab shows the sheet before it is built; a
// menu, an answer, a load or a run builds it hidden). Shown after the window's
// late work, it is shown as it stays.
void TFormR::BuildOutOfSight(QWidget* sheet, int index, const std::function<void(QWidget*)>& build)
{
    const bool shown = sheet->isVisible();
    if (shown)
        sheet->hide();
    build(sheet);
    SheetBuiltLate(index);
    if (shown)
        sheet->show();
}

// A sheet built after the window was made takes, on its own controls, what
// the window gave every control by name before: the controller view and the
// language's texts. Nothing outside the sheet changes: a sheet may be built
// in the middle of other work (a menu opening, a device answer, a run).
void TFormR::SheetBuiltLate(int index)
{
    if (!Created)
        return;
    if (SettingsLoaded && index == IpProgrammerSheet)
        ShowTsPortOffsetSetting();
    // In the order a settings load gives them: the view, then the language.
    ApplyControllerViewToSheet(PageSheet(index));
    if (LanguageApplied)
        ApplyLanguageToSheet(PageSheet(index));
}

void TFormR::ShutDownWorkers()
{
    for (TTimer* timer : findChildren<TTimer*>())
        timer->SetEnabled(false);
    SampleCapture.Shutdown();
    if (FormRd)
        FormRd->FormClose();
}

void TFormR::closeEvent(QCloseEvent* event)
{
    // The close question; asked only when the settings were loaded, so a
    // window that never loaded them never writes them. A save that fails
    // keeps the window open.
    if (!EndingProgram && SettingsLoaded &&
        ConfirmYesNo(FromAnsi(LanguageTexts[98]), QPoint(745, 40)) && !SaveSettings(QZnet.SettingsFile)) {
        event->ignore();
        return;
    }
    ShutDownWorkers();
    QMainWindow::closeEvent(event);
}

TFormR::~TFormR()
{
    if (FormR == this)
        FormR = nullptr;
}

void TFormR::BuildSheet(int index)
{
    if (index >= 0 && index < int(std::size(Sheets)))
        Sheets[index].Ensure();
}

void TFormR::BuildAllSheets()
{
    for (TSheetBuilder& sheet : Sheets)
        sheet.Ensure();
}

bool TFormR::SheetBuilt(int index) const
{
    return index >= 0 && index < int(std::size(Sheets)) && Sheets[index].Built();
}
