/*
 * Checks the main window as it is built: pages, menus, timers, file dialogs, start values, painted
 * backgrounds, the about box and the shutdown. Each test calls ShellTestApp first, because Qt
 * needs an application object before any widget, then builds a TFormR and looks up its children by
 * object name. Several tests compare the children with a table of expected rows, and some also
 * compare the number of children, so that one added without a row is noticed. Two tests set the
 * global window pointers through which the windows reach each other, and have to clear or free
 * them before they end.
 */
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/forms/Timer.h"
#include "common/WindowArt.h"
#include "construction/forms/PatPmtEditorPage.h"
#include "construction/forms/SdtNitEditorPage.h"
#include "device/forms/DiagnosticsCharts.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/link/Capture.h"
#include "device/link/forms/FormRd.h"
#include "device/link/LinkTiming.h"
#include "shell/forms/AboutBox.h"
#include "shell/forms/FormR.h"
#include "shell/forms/TitlePage.h"
#include "state/LinkGate.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include "ShellTestApp.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <tuple>
#include <unistd.h>

// The system's font configuration library keeps a cache for the process'
// life, which the leak checker of the sanitizer build reports at exit.
extern "C" const char* __lsan_default_suppressions()
{
    // The text is a suppression rule: leaks whose call stack passes through this library are not
    // reported. The sanitizer's runtime finds the function by its symbol, so the exact name and
    // the C linkage are needed.
    return "leak:libfontconfig.so\n";
}

namespace {

struct MenuEntry {
    // Name is the object name that findChild looks for. Caption is compared with its blanks, so
    // padding such as "   File   " counts.
    const char* Name;
    const char* Caption;
    // An item's own state, regardless of its menu: Load_Settings is listed as enabled although its
    // menu Load_from is disabled.
    bool Enabled;
    const char* Menu; // null for a menu of the menu bar
};

// Every menu and item of the main menu, in order, with its caption as designed.
const MenuEntry kMenus[] = {
    {"Men1", "   File   ", true, nullptr},
    {"File_NewSource", "New Source - Clear Reports", true, "Men1"},
    {"File_AddReportFile", "Add TS Report file to the TS Report", true, "Men1"},
    {"Load_TSFile", "Load TS File (* . ts)  from ...", true, "Men1"},
    {"File_Load1", "Load my Descriptor File (*.ini) from ...", true, "Men1"},
    {"SaveSettings1", "Save Settings", true, "Men1"},
    {"File_SaveAndExit", "Save Settings and Exit", true, "Men1"},
    {"File_Exit", "Exit", true, "Men1"},
    {"View1", "   View   ", true, nullptr},
    {"ViewMulticastNetworkAnalyzer1", "View Multicast Network Analyzer", true, "View1"},
    {"ViewQZ720xTSRemultiplexerController1", "View QZ-720x TS Remultiplexer Controller (ASI Input)", true, "View1"},
    {"ViewQZ7206TSRemultiplexerController", "View QZ-7206 Multiformat TS Remultiplexer Controller (3 ASI + 3 IP Input)", true, "View1"},
    {"ViewQZ760xIPRemultiplexerandStreamerController1", "View QZ-760x Corvantis (IP Input)", true, "View1"},
    {"ViewIPRemultiplexerModul1Controller1", "View IP Remultiplexer TS Output-1 Controller", true, "View1"},
    {"ViewIPRemultiplexerModul2Controller1", "View IP Remultiplexer TS Output-2 Controller", true, "View1"},
    {"ViewIPRemultiplexerModul3Controller1", "View IP Remultiplexer TS Output-3 Controller", true, "View1"},
    {"ViewIPRemultiplexerModul4Controller1", "View IP Remultiplexer TS Output-4 Controller", true, "View1"},
    {"ViewOutputInserter1121", "View Output Inserter 1 ... 12", false, "View1"},
    {"Load_from", "   Load from ...   ", false, nullptr},
    {"Load_Settings", "Load Settings (* . ini)  from ...", true, "Load_from"},
    {"Load_InputIPAddressList", "Load Input IP Address List (* . ini)  from ...", true, "Load_from"},
    {"Load_SourceReport", "Load Source Report (* . srp)  from ...", true, "Load_from"},
    {"Load_ConstructedTS", "Load the Report of New Output TS  (*.srp) from ...", true, "Load_from"},
    {"LoadIPConnectionListinifrom1", "Load IP Connection List (*.ini) from ...", true, "Load_from"},
    {"LoadPIDFilterPGM", "Load PID Filter Pgm (*.dpi) from ...", true, "Load_from"},
    {"LoadTableReport", "Load Table Report  (*.srp)  from ...", true, "Load_from"},
    {"LoadPSIInserterProgramToEditor", "Load PSI Inserter Program (*.doi, *.ts) to Editor", true, "Load_from"},
    {"LoadASIPIDFilterPGM", "Load PID Filter Pgm (PIDfilt.dpf) from ... (QZ-720x)", true, "Load_from"},
    {"LoadASIPSIPGMPSIinfodatfromASIversion1", "Load PSI Pgm (PSIinfo.dat or PSIpgm.da) from ... (QZ-720x)", true, "Load_from"},
    {"Saveasmenu1", "   Save as ....   ", false, nullptr},
    {"Save_Settings", "Save Settings as ...", true, "Saveasmenu1"},
    {"Save_InputAddressList", "Save Input IP Address List as ...", true, "Saveasmenu1"},
    {"Save_SourceReport", "Save TS Analyzer Source Report as ...", true, "Saveasmenu1"},
    {"Save_ConstructedTS", "Save the Report of New Output TS as ... ", true, "Saveasmenu1"},
    {"SaveIPConnectionListas1", "Save IP Connection List as ... (IP only)", true, "Saveasmenu1"},
    {"Save_PIDFilterPGM", "Save PID Filter Pgm as ... (IP version)", true, "Saveasmenu1"},
    {"SaveTableReport", "Save Table Report as ...", true, "Saveasmenu1"},
    {"SavePSIEditorProgramas1", "Save PSI Inserter Editor Program as ...", true, "Saveasmenu1"},
    {"SavePIDFilterpgmasQZ720x1", "Save PID Filter Pgm as ... (QZ-720x)", true, "Saveasmenu1"},
    {"SavePSIpgmasQZ720x1", "Save PSI Inserter Pgm as ... (QZ-720x)", true, "Saveasmenu1"},
    {"SaveDiagnosticstextfileas1", "Save Diagnostics text file as ...", true, "Saveasmenu1"},
    {"ReadbackprogramfromDevice1", "Read back Program from Device", false, nullptr},
    {"ReadIPConnectionList1", "Read back IP Connection List", true, "ReadbackprogramfromDevice1"},
    {"ReadbackPIDFilterprogram1", "Read back PID Filter Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_1", "Read back PAT-PMT Inserter Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_2", "Read back SDT Inserter Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_3", "Read back NIT Inserter Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_4", "Read back TDT-TOT Inserter Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_5", "Read back Output Inserter - 5  Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_6", "Read back Output Inserter - 6  Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_7", "Read back Output Inserter - 7  Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_8", "Read back Output Inserter - 8  Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_9", "Read back Output Inserter - 9  Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_10", "Read back Output Inserter - 10  Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_11", "Read back Output Inserter - 11  Program", true, "ReadbackprogramfromDevice1"},
    {"Readback_IP_PSI_12", "Read back Output Inserter - 12  Program", true, "ReadbackprogramfromDevice1"},
    {"ReadbackASIPIDFilterprogram1", "Read back PID Filter Program (QZ-720x)", true, "ReadbackprogramfromDevice1"},
    {"ReadbackASIPSIprogram1", "Read back PSI Inserter Program (QZ-720x)", true, "ReadbackprogramfromDevice1"},
    {"StopReadback1", "Stop Read back ...", true, "ReadbackprogramfromDevice1"},
    {"StreamerProgrammer", "   Streamer Programmer   ", true, nullptr},
    {"RunSW7510", "SW-7510 Gigabit Ethernet Controller", true, "StreamerProgrammer"},
    {"RunSW7190", "SW-7190 ASI-IP-ASI Converter Programmer", true, "StreamerProgrammer"},
    {"SAnalyzer1", "   TS Analyzer   ", true, nullptr},
    {"SW7160B1", "SW-7160B", true, "SAnalyzer1"},
    {"VLCMediaPlayer1", "VLC Media Player", true, "SAnalyzer1"},
    {"TSReaderLite1", "TS Reader Lite", true, "SAnalyzer1"},
    {"Wireshark1", "Wireshark", true, "SAnalyzer1"},
    {"SpecialFunctionsMenu", "   Special Functions   ", true, nullptr},
    {"AddToIPconnectionList", "Add IP Connection file to IP Connection List", false, "SpecialFunctionsMenu"},
    {"AddPIDfilterPGMfile", "Add PID Filter Pgm file to PID Filter Program", false, "SpecialFunctionsMenu"},
    {"Helpmenu", "   Help      ", true, nullptr},
    {"English1", "English", true, "Helpmenu"},
    {"Hungarian1", "Magyar", true, "Helpmenu"},
    {"Help_1a", "SW-7602 IP Remultiplexer Help (7602Help_a.pdf)", true, "Helpmenu"},
    {"IP_Streamer_Help", "SW-7510 IP Streamer Help (7510Help_a.pdf)", true, "Helpmenu"},
    {"Help_2a", "Transport Stream Managing over IP (Flumox-a.pdf)", true, "Helpmenu"},
    {"men5", "   About   ", true, nullptr},
    {"About_1a", "SW-7602", true, "men5"},
    {"About_2a", "Tovernalis Ltd.", true, "men5"},
};

} // namespace

// Every page of the window, in tab order: a page added to the window gets its
// row here (docs/extending.md).
TEST(MainWindow, PagesInOrderStartingOnTheTitlePage)
{
    ShellTestApp();
    TFormR form;
    // Object name and tab text of each page. The numbers in the names do not follow the tab order,
    // as TabSheet9 stands before TabSheet8 and TabSheet7, so an index cannot be worked out from a
    // name.
    const char* expected[][2] = {
        {"TabSheet1", "Source Analyzer"}, {"TabSheet2", "TS Constructor"}, {"TabSheet3", "PAT - PMT  Editor"},
        {"TabSheet4", "SDT - NIT - ... Editor"}, {"TabSheet5", "IP Remultiplexer Programmer"},
        {"TabSheet6", "ASI Remultiplexer Programmer"}, {"TabSheet9", "Data Rate   (PSI+)"},
        {"TabSheet8", "Diagnostics"}, {"TabSheet7", "SW-7602"},
    };
    const int count = int(std::size(expected));
    QTabWidget* pages = form.findChild<QTabWidget*>("PageControl1");
    ASSERT_TRUE(pages);
    // This has to be an ASSERT, because the loop below addresses the pages by index and would run
    // past the end if there were fewer.
    ASSERT_EQ(pages->count(), count);
    for (int i = 0; i < count; ++i) {
        // The mapping is checked both ways, from index to sheet here and from sheet to index in
        // the next line.
        EXPECT_EQ(form.PageSheet(i)->objectName(), expected[i][0]) << i;
        EXPECT_EQ(form.PageIndexOf(form.findChild<QWidget*>(expected[i][0])), i);
        EXPECT_EQ(pages->tabText(i), expected[i][1]) << i;
    }
    EXPECT_EQ(pages->tabPosition(), QTabWidget::South);
    // Index 8 is the last row of the table, TabSheet7, which is the title page.
    EXPECT_EQ(pages->currentIndex(), 8);
    EXPECT_EQ(form.windowTitle(), "SW-7602 Corvantis 1.05");

    // Title page: the picture, not the service panel (built when the
    // developing mode first shows it).
    QLabel* picture = form.findChild<QLabel*>("Image7");
    ASSERT_TRUE(picture);
    // The form is not shown in this test, so isVisible would be false for the picture in any case;
    // isHidden asks whether it was hidden itself.
    EXPECT_FALSE(picture->isHidden());
    EXPECT_EQ(form.findChild<QFrame*>("Panel15"), nullptr);
    EXPECT_TRUE(form.findChild<QLabel*>("CommentLabel1"));
    EXPECT_TRUE(form.findChild<QFrame*>("CommentPanel1"));
}

TEST(MainWindow, StartValuesOfTheState)
{
    ShellTestApp();
    // These values all differ from the start values, so the checks below pass only if building the
    // form resets them.
    DevelopingMode = true;
    MultiformatSelected = false;
    SelectedInputItem = SelectedOutputItem = 7;
    QZnet.UserBreak = true;
    TFormR form;
    EXPECT_FALSE(DevelopingMode);
    EXPECT_TRUE(MultiformatSelected);
    EXPECT_EQ(SelectedInputItem, 0u);
    EXPECT_EQ(SelectedOutputItem, 0u);
    EXPECT_FALSE(QZnet.UserBreak);
    // Placed at the top-left with a client area of 992 x 676.
    EXPECT_EQ(form.pos(), QPoint(0, 0));
    form.show();
    // The sizes are settled once the events that show has caused are handled, so they are
    // processed before the client area is measured.
    QApplication::processEvents();
    EXPECT_EQ(form.centralWidget()->size(), QSize(992, 676));
}

TEST(MainWindow, EveryMenuItemByNameWithItsCaption)
{
    ShellTestApp();
    TFormR form;
    QMenuBar* bar = form.findChild<QMenuBar*>("MainMenu1");
    ASSERT_TRUE(bar);
    // Carries the latest menu row through the loop. The table has to begin with a menu, or the
    // first item would be checked through a null pointer.
    QMenu* menu = nullptr;
    int menus = 0, items = 0;
    int menuIndex = 0;
    for (const MenuEntry& e : kMenus) {
        if (!e.Menu) {
            menu = form.findChild<QMenu*>(e.Name);
            ASSERT_TRUE(menu) << e.Name;
            EXPECT_EQ(menu->title(), QString::fromLatin1(e.Caption)) << e.Name;
            EXPECT_EQ(menu->menuAction()->isEnabled(), e.Enabled) << e.Name;
            // The next line reads the menu bar at this position, so the test must end here if the
            // bar has fewer menus than the table.
            ASSERT_LT(menuIndex, bar->actions().size());
            // The bar holds the menu's own action, so comparing by position checks the order of
            // the menus as well as their presence.
            EXPECT_EQ(bar->actions()[menuIndex++], menu->menuAction()) << e.Name;
            ++menus;
            continue;
        }
        QAction* action = form.findChild<QAction*>(e.Name);
        ASSERT_TRUE(action) << e.Name;
        EXPECT_EQ(action->text(), QString::fromLatin1(e.Caption)) << e.Name;
        // The item is looked for in the menu of the last menu row, while the Menu field serves
        // only the message. Item rows must therefore stand below their own menu in the table.
        EXPECT_TRUE(menu->actions().contains(action)) << e.Name << " in " << e.Menu;
        EXPECT_EQ(action->isEnabled(), e.Enabled) << e.Name;
        ++items;
    }
    // The totals are taken over the table: 7 items under File, 9 under View and so on make 69, so
    // a row lost in an edit is noticed.
    EXPECT_EQ(menus, 10);
    EXPECT_EQ(items, 69);
    // The multiformat item is hidden as designed and shown by the creation;
    // the inserter view is switched off; English is ticked.
    EXPECT_TRUE(form.ViewQZ7206TSRemultiplexerController->isVisible());
    EXPECT_FALSE(form.ViewOutputInserter1121->isEnabled());
    EXPECT_TRUE(form.English1->isChecked());
    EXPECT_FALSE(form.Hungarian1->isChecked());
    // Separators sit where the menus have them: File has three.
    int separators = 0;
    // Separators are actions too but have no row in the table, so they are counted apart.
    for (QAction* a : form.Men1->actions())
        separators += a->isSeparator();
    EXPECT_EQ(separators, 3);
}

TEST(MainWindow, TimersWithTheirIntervalsAllOff)
{
    ShellTestApp();
    TFormR form;
    const std::pair<const char*, int> expected[] = {
        {"AnswerTimer", 100}, {"ReadTimer", 10}, {"ProgrammerTimer", 2000}, {"ASI_pgm_Timer", 1000},
        {"ASI6PgmTimer", 1000}, {"DiagnosticsTimer", 900}, {"ASI_Diag_Timer", 250}, {"ASI6Timer", 1000},
        {"Timer1", 1000}, {"GaugeTimer", 1000},
    };
    // AnswerTimer and Timer1 come with the device panel, built with its page.
    ASSERT_TRUE(form.DevicePanel.Get());
    for (const auto& [name, interval] : expected) {
        TTimer* timer = form.findChild<TTimer*>(name);
        ASSERT_TRUE(timer) << name;
        EXPECT_EQ(timer->Interval(), interval) << name;
        EXPECT_FALSE(timer->Enabled()) << name;
        EXPECT_EQ(timer->Tag, 0) << name;
    }
    // Ten rows, ten timers: one added to the form without a row in the table fails here. The
    // device panel had to be fetched before, or its two timers would be missing from the count.
    EXPECT_EQ(form.findChildren<TTimer*>().size(), 10);
}

// Closing the window ends the capture link and the device link before the
// window goes: the timers stop and no worker can start afterwards.
TEST(MainWindow, ClosingShutsTheWorkersDown)
{
    ShellTestApp();
    // Both windows are stored in the globals, since closing the main window has to reach the link
    // of the other one. They are made with new so that the test decides when each is destroyed.
    FormR = new TFormR();
    FormRd = new TFormRd();
    FormR->show();
    TTimer* answer = FormR->findChild<TTimer*>("AnswerTimer");
    ASSERT_TRUE(answer);
    // An exchange waits for an answer that never comes (nothing listens on
    // the command port): closing must wake and join it, not sit out the wait.
    const TLinkTiming savedTiming = LinkTiming;
    // When a socket is bound, port 0 asks the system for any free port, so a port already in use
    // does not disturb the test.
    LinkTiming.LocalPort = 0;
    // 60 seconds is twice the limit of 30 seconds checked after the close, so a close that sat out
    // the wait would fail there.
    LinkTiming.QueryWaitMs = 60000;
    QZnet.CommandPort = 9; // discard: no device answers
    // The gate is taken before the query starts, and the same holder is passed to StartQuery.
    // Nothing in the test releases it before the close, so finding it free afterwards is the work
    // of the close.
    ASSERT_TRUE(LinkGate.TryAcquire(TLinkHolder::Command));
    ASSERT_TRUE(FormRd->StartQuery("127.0.0.1", TLinkHolder::Command));
    // Runs the event loop for 200 ms, which gives the exchange time to get under way but is far
    // from its time-out. Each turn is limited to 10 ms so that the deadline is looked at often.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
         std::chrono::steady_clock::now() < until;)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(FormRd->Busy()); // still waiting
    // The timer is switched on by hand, so that finding it off afterwards is the effect of the
    // close.
    answer->SetEnabled(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(FormR->close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The timing is global, so it is put back as soon as the close is over.
    LinkTiming = savedTiming;
    EXPECT_FALSE(FormRd->Busy());
    QApplication::processEvents(); // a completion still queued is dropped
    EXPECT_FALSE(answer->Enabled());
    EXPECT_TRUE(LinkGate.Free()); // the closed link forgot its holder
    // The gate is acquired again so that StartQuery has the holder it is given; the refusal then
    // comes from the closed link and not from a gate that nobody holds.
    ASSERT_TRUE(LinkGate.TryAcquire(TLinkHolder::Command));
    EXPECT_FALSE(FormRd->StartQuery("127.0.0.1", TLinkHolder::Command));
    // The test took the gate itself, so it gives it back; the gate is shared by the whole program
    // and would stay held for later tests.
    LinkGate.Release(TLinkHolder::Command);
    EXPECT_FALSE(SampleCapture.StartGetSample());
    EXPECT_FALSE(SampleCapture.Busy());
    // FormRd goes first, and its global is cleared by hand. For FormR the last check expects the
    // destruction of the window to clear the global.
    delete FormRd;
    FormRd = nullptr;
    delete FormR;
    EXPECT_EQ(FormR, nullptr);
}

TEST(MainWindow, FileDialogsFollowTheCurrentFolder)
{
    ShellTestApp();
    char cwd[4096];
    // getcwd returns null when the path does not fit the buffer. The test then ends here, before a
    // string is made from a buffer that was not filled.
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    const std::string here = cwd;
    TFormR form;
    // The folder is appended to the current folder; an empty one, as for SaveDialog9, means the
    // current folder itself.
    struct D { const char* name; const char* ext; const char* title; const char* folder; const char* qtFilter; };
    const D expected[] = {
        {"SaveDialog1", "ini", "Settings Save as ...", "/Settings", "Settings files (*.ini);;All files (*)"},
        {"SaveDialog2", "ini", "IP Address List Save as ...", "/Settings/AddrList", "IP Address files (*.ini);;All files (*)"},
        {"SaveDialog3", "srp", "TS Source Report Save as ...", "/Sources", "Source Report files (*.srp);;All files (*)"},
        {"SaveDialog4", "srp", "New Output TS Report Save as ...", "/New_TS", "TS Report files (*.srp);;All files (*)"},
        {"SaveDialog5", "dpi", "Save PID Filter Program as ...", "/IP_PGM/PIDf_PGM", "PID Filter PGM files (*.dpi);;All files (*)"},
        {"SaveDialog6", "ini", "Save IP Connection List as ...", "/IP_PGM/IPconPGM", "IP Connection files (*.ini);;All files (*)"},
        {"SaveDialog7", "txt", "Save Diagnostics Report as ...", "/RemuxDoc/Diagnostics", "Text files (*.txt);;All files (*)"},
        {"SaveDialog8", "doi", "Save PSI Inserter Program as ...", "/IP_PGM/PSI_PGM", "PSI Inserter program files (*.doi);;All files (*)"},
        {"SaveDialog9", "ini", "Save ....... as ...", "", "...files (*.ini);;All files (*)"},
        {"OpenDialog1", "ini", "Load Settings from ...", "/Settings", "Settings files (*.ini);;All files (*)"},
        {"OpenDialog2", "ini", "Load IP Address List from ...", "/Settings/AddrList", "IP Address files (*.ini);;All files (*)"},
        {"OpenDialog3", "srp", "Load TS Source Report from ...", "/Sources", "Source Report files (*.srp);;All files (*)"},
        {"OpenDialog4", "ts", "Load TS File from ...", "/Sources/TS_Files", "TS Files (*.ts);;All files (*)"},
        {"OpenDialog5", "dpi", "Load PID Filter Program File from ...", "/IP_PGM/PIDf_PGM", "PID Filter PGM Files (*.dpi);;All files (*)"},
        {"OpenDialog6", "ini", "Load IP Connection List from ...", "/IP_PGM/IPconPGM", "IP Connection files (*.ini);;All files (*)"},
        {"OpenDialog7", "doi", "Load User Defined PSI Inserter program from ...", "/IP_PGM/PSI_PGM", "PSI Inserter program files (*.doi);;All files (*)"},
        {"OpenDialog8", "doi", "Load PSI Inserter Program to PSI Inserter Program Editor", "/IP_PGM/PSI_PGM",
         "PSI Inserter pgm files (*.doi);;TS files (*.ts);;All files (*)"},
        {"OpenDialog9", "ini", "Load ...... from ...", "", "...files (*.ini);;All files (*)"},
        {"OpenDialog10", "srp", "Load New Output TS Report from ...", "/New_TS", "Source Report files (*.srp);;All files (*)"},
    };
    for (const D& d : expected) {
        TFileDialog* dialog = form.findChild<TFileDialog*>(d.name);
        ASSERT_TRUE(dialog) << d.name;
        EXPECT_EQ(dialog->DefaultExt, d.ext) << d.name;
        EXPECT_EQ(dialog->Title, d.title) << d.name;
        EXPECT_EQ(dialog->InitialDir, here + d.folder) << d.name;
        // Filter holds pairs of text and pattern divided by bars, and QtFilter gives the same in
        // Qt's form. For OpenDialog2 "IP Address files (*.ini)|*.ini|All files (*.*)|*.*" becomes
        // "IP Address files (*.ini);;All files (*)".
        EXPECT_EQ(dialog->QtFilter(), d.qtFilter) << d.name;
        // The first letter of the object name tells the kind: S for the save dialogs, O for the
        // open dialogs.
        EXPECT_EQ(dialog->Kind, d.name[0] == 'S' ? TFileDialog::SaveKind : TFileDialog::OpenKind) << d.name;
    }
    // Nine save dialogs and ten open dialogs; one added to the form without a row in the table
    // fails here.
    EXPECT_EQ(form.findChildren<TFileDialog*>().size(), 19);
    EXPECT_EQ(form.OpenDialog2->Filter, "IP Address files (*.ini)|*.ini|All files (*.*)|*.*");
}

TEST(MainWindow, CreationFillsThePagesPlaceholders)
{
    ShellTestApp();
    TFormR form;
    form.FormCreate();
    // The diagnostics charts show their start values until the first answers.
    ASSERT_TRUE(form.DiagnosticsPage.Get());
    QChartView* chart4 = form.DiagnosticsPage->Chart4;
    QAbstractBarSeries* bars = form.DiagnosticsPage->BarSeries3;
    // The bars are numbered from 0, so the count of 4 is made sure of before bars 0 and 3 are
    // read.
    ASSERT_EQ(BarCount(bars), 4);
    EXPECT_EQ(BarValue(bars, 0), 36478);
    EXPECT_EQ(BarValue(bars, 3), 7000);
    EXPECT_EQ(BarColour(bars, 0), ColorFromBgr(0x01C956));
    EXPECT_EQ(BottomTitle(chart4), "Free Space: 1522 kbit/s");
    EXPECT_EQ(ValueMax(chart4), 50000);
    // Both Clear PSI Editor buttons start with their two-line caption.
    ASSERT_TRUE(form.PatPmtEditorPage.Get() && form.SdtNitEditorPage.Get());
    EXPECT_EQ(form.PatPmtEditorPage->ClearPSI_Button->text(), "Clear PSI Editor and\nset Full Auto Mode");
    EXPECT_EQ(form.SdtNitEditorPage->Button9->text(), "Clear PSI Editor and\nset Full Auto Mode");

    // The editor backgrounds: one colour per pixel row, darkening downwards
    // on the PAT - PMT page, lightening on the SDT - NIT page; each picture 4
    // pixels smaller than its panel, which fills the page.
    EXPECT_EQ(PatPmtBackgroundColor(42), 0x90999Au);
    // The fixed values pin down the two colour functions. The pixel checks further down then
    // compare the painted pictures with these functions.
    EXPECT_EQ(SdtNitBackgroundColor(0), 0xA09473u);
    ASSERT_NE(form.PatPmtEditorPage, nullptr);
    ASSERT_NE(form.SdtNitEditorPage, nullptr);
    form.show();
    // The page is made current before the events are processed, because the picture takes its size
    // from the panel, and the panel gets its final size when the page is laid out.
    form.PageControl1->setCurrentIndex(2);
    QApplication::processEvents();
    QLabel* image = form.PatPmtEditorPage->Image8;
    // Rules out a panel that was not laid out yet, for which the comparison of sizes in the next
    // line would say little.
    ASSERT_GT(form.PatPmtEditorPage->Panel5->width(), 100);
    ASSERT_EQ(image->pixmap().size(), form.PatPmtEditorPage->Panel5->size() - QSize(4, 4));
    QImage rows = image->pixmap().toImage();
    // A row has one colour over its whole width, so the choice of x does not matter; row 42 is the
    // one pinned down above.
    EXPECT_EQ(rows.pixelColor(50, 42), ColorFromBgr(PatPmtBackgroundColor(42)));
    form.PageControl1->setCurrentIndex(3);
    QApplication::processEvents();
    QImage rows9 = form.SdtNitEditorPage->Image9->pixmap().toImage();
    // An empty image has no valid pixels to read, so it is ruled out before the colours are
    // compared.
    ASSERT_FALSE(rows9.isNull());
    EXPECT_EQ(rows9.pixelColor(10, 0), ColorFromBgr(SdtNitBackgroundColor(0)));
    // A second row is compared as well, so a picture filled with the colour of row 0 alone would
    // not pass.
    EXPECT_EQ(rows9.pixelColor(10, 90), ColorFromBgr(SdtNitBackgroundColor(90)));

    // In a taller window each picture keeps its colours, spread over its
    // height: from row to row no channel moves by more than a step (it would
    // run past its end into bands of other colours), and the lowest row shows
    // what the lowest row of the designed height shows.
    form.resize(form.width(), 1600);
    // Both pages run through the same checks. The third element is a pointer to the page's colour
    // function, called below with a row number.
    for (auto [index, picture, colour] : {std::tuple{2, form.PatPmtEditorPage->Image8, &PatPmtBackgroundColor},
                                          std::tuple{3, form.SdtNitEditorPage->Image9, &SdtNitBackgroundColor}}) {
        form.PageControl1->setCurrentIndex(index);
        QApplication::processEvents();
        const QImage tall = picture->pixmap().toImage();
        // Of the window's 1600 pixels, menus and tabs take a part. More than 1400 rows show that
        // the picture has grown with the window, so the checks below do not run on the old size.
        ASSERT_GT(tall.height(), 1400) << index;
        // Starts at row 1, as each row is compared with the one above it.
        for (int y = 1; y < tall.height(); ++y) {
            const QColor above = tall.pixelColor(0, y - 1), here = tall.pixelColor(0, y);
            // The largest of the three channel differences is taken, so one limit covers red,
            // green and blue. An ASSERT stops at the first bad row instead of reporting each of
            // the many that may follow.
            ASSERT_LE(std::max({std::abs(here.red() - above.red()), std::abs(here.green() - above.green()),
                                std::abs(here.blue() - above.blue())}),
                      1)
                << "page " << index << " row " << y;
        }
        // Both indexes are last rows, of the grown picture and of the colour function's range, so
        // the colours must be stretched to end exactly at the lower edge.
        EXPECT_EQ(tall.pixelColor(0, tall.height() - 1), ColorFromBgr(colour(BackgroundRows - 1))) << index;
    }
}

TEST(MainWindow, AboutBoxAndTheDevelopingModeSwitch)
{
    ShellTestApp();
    TFormR form;
    // The menu action reaches the box, and the box reaches the main window, through these globals.
    // Both objects live on the stack, so the globals are cleared at the end, before the objects
    // are destroyed.
    FormR = &form;
    TAboutBox box;
    AboutBox = &box;
    form.show();
    form.About_1a->trigger();
    EXPECT_TRUE(box.isVisible());
    // The box blocks the main window by disabling it and not by a waiting loop of its own, so
    // trigger returns and the test can go on while the box is open.
    EXPECT_FALSE(form.isEnabled());
    EXPECT_TRUE(box.isEnabled());

    // The double click is a switch: the first call turns the developing mode on and the second
    // turns it off, and the version text, the panel and the picture change together each time.
    box.VersionDblClick();
    EXPECT_TRUE(DevelopingMode);
    EXPECT_EQ(box.Version->text(), "Version Number :    V 1.05 - Developing Mode");
    // The panel is not built with the window but when the mode first shows it, so it is read only
    // after the first switch.
    EXPECT_FALSE(form.TitlePage->Panel15->isHidden());
    EXPECT_TRUE(form.TitlePage->Image7->isHidden());
    box.VersionDblClick();
    EXPECT_FALSE(DevelopingMode);
    EXPECT_EQ(box.Version->text(), "Version Number :    V 1.05");
    EXPECT_TRUE(form.TitlePage->Panel15->isHidden());
    EXPECT_FALSE(form.TitlePage->Image7->isHidden());
    // This item is visible after the creation of the window, so switching the mode on and off does
    // not lead back to the start state.
    EXPECT_FALSE(form.ViewQZ7206TSRemultiplexerController->isVisible()); // off again: hidden

    // The box can be left by its button or by its title bar. Both ways are tried, because the main
    // window would stay disabled if one of them did not enable it again.
    box.OKButton->click();
    EXPECT_TRUE(form.isEnabled());
    EXPECT_FALSE(box.isVisible());
    form.About_1a->trigger();
    box.close(); // by the title bar
    EXPECT_TRUE(form.isEnabled());
    AboutBox = nullptr;
    FormR = nullptr;
}
