// One exchange at a time on every road to the device link: every starter of
// the window, pressed while each kind of holder has the link in flight, is
// refused with the one text that names the holder; nothing of it reaches the
// device, no lamp of it turns green, and the holder ends as it would alone.
// Against the device emulator over real UDP, acting only through the window.
#include "ProgramFixture.h"

#include "common/forms/Ansi.h"
#include "common/forms/Controls.h"
#include "common/forms/Timer.h"
#include "common/IniFile.h"
#include "device/asi/AsiProgrammingMachine.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/Capture.h"
#include "device/link/forms/FormRd.h"
#include "device/link/LinkTiming.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "DeviceEmulator.h"
#include "fixtures/CaptureTestSupport.h"
#include "IpDeviceSetup.h"
#include "shell/forms/FormR.h"
#include "state/LinkGate.h"
#include "state/QZnet.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cctype>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int AnalyzerTab = 0;
constexpr int IpProgrammerTab = 4;
constexpr int AsiProgrammerTab = 5;
constexpr int DataRateTab = 6;
constexpr int DiagnosticsTab = 7;
constexpr uint32_t Green = 0x20B040, LoadGreen = 0x00B040, SettingsGreen = 0x00D040;

// The controller views (View menu items).
enum class TView { Analyzer, Ip, Asi, Multiformat };
const char* ViewItem(TView v)
{
    switch (v) {
    case TView::Analyzer:
        return "ViewMulticastNetworkAnalyzer1";
    case TView::Ip:
        return "ViewQZ760xIPRemultiplexerandStreamerController1";
    case TView::Asi:
        return "ViewQZ720xTSRemultiplexerController1";
    case TView::Multiformat:
        return "ViewQZ7206TSRemultiplexerController";
    }
    return "";
}

bool IsText(const emu::Datagram& d, const std::string& text)
{
    return std::search(d.Bytes.begin(), d.Bytes.end(), text.begin(), text.end()) != d.Bytes.end();
}
// A command frame of the IP family with this programming sub-command (E0 xx yy cc).
bool IpCommand(const emu::Datagram& d, uint8_t command)
{
    return d.Bytes.size() > 26 && d.Bytes[22] == 0xE0 && d.Bytes[25] == command;
}
bool Never(const emu::Datagram&) { return false; }

class LinkGateTable;

// A starter of the window: where it is and how a user presses it.
struct TStarter {
    const char* Name;
    TView View;
    int Tab;
    const char* Button;     // a button (null: a menu item)
    const char* Menu;       // the menu of the item
    const char* Item;
    // Its own frames (those no holder of the table sends).
    std::function<bool(const emu::Datagram&)> Frame;
    // The lamp a success of it turns green (null: none).
    std::function<QLabel*(TFormR&)> Lamp;
    // A cycle's Run: its ticks wait for the link (no refusal text); the cycle
    // is stopped again with this button.
    const char* StopButton = nullptr;
};

// Every starter of the window.
std::vector<TStarter> Starters()
{
    auto panel = [](QLabel* TDevicePanel::*l) {
        return [l](TFormR& f) { return f.DevicePanel.IfBuilt() ? f.DevicePanel.IfBuilt()->*l : nullptr; };
    };
    return {
        {"device panel Query", TView::Ip, AnalyzerTab, "QueryButton", nullptr, nullptr, Never,
         panel(&TDevicePanel::QueryLED)},
        {"device panel Reset", TView::Ip, AnalyzerTab, "ResetButton", nullptr, nullptr,
         [](const emu::Datagram& d) { return IsText(d, " Reset RQZ"); }, nullptr},
        {"IP page Query", TView::Ip, IpProgrammerTab, "Button2", nullptr, nullptr, Never,
         [](TFormR& f) { return f.IpProgrammerPage->Panel44; }},
        {"IP Load PID Filter", TView::Ip, IpProgrammerTab, "SpeedButton35", nullptr, nullptr,
         [](const emu::Datagram& d) { return IpCommand(d, 0x10) || IpCommand(d, 0x11); }, nullptr},
        {"IP Load PSI Inserter", TView::Ip, IpProgrammerTab, "Load_PSI_Pgm_SpeedButton", nullptr, nullptr, Never,
         nullptr},
        {"IP Load Connection List", TView::Ip, IpProgrammerTab, "SpeedButton29", nullptr, nullptr,
         [](const emu::Datagram& d) { return IpCommand(d, 0x01) || IpCommand(d, 0x02); },
         [](TFormR& f) { return f.IpProgrammerPage->Panel53; }},
        {"IP Read back PID Filter", TView::Ip, IpProgrammerTab, nullptr, "ReadbackprogramfromDevice1",
         "ReadbackPIDFilterprogram1", Never, nullptr},
        {"IP Read back PSI Inserter", TView::Ip, IpProgrammerTab, nullptr, "ReadbackprogramfromDevice1",
         "Readback_IP_PSI_1", Never, nullptr},
        {"IP Read back Connection List", TView::Ip, IpProgrammerTab, nullptr, "ReadbackprogramfromDevice1",
         "ReadIPConnectionList1", Never, nullptr},
        {"Data Rate Query", TView::Ip, DataRateTab, "Button6", nullptr, nullptr, Never,
         [](TFormR& f) { return f.DataRatePage->Panel83; }},
        {"Data Rate Load Data Rate Pgm", TView::Ip, DataRateTab, "LoadDataRatePgmButton", nullptr, nullptr,
         [](const emu::Datagram& d) { return IpCommand(d, 0x27); }, [](TFormR& f) { return f.DataRatePage->Panel84; }},
        {"Data Rate PCR corrector", TView::Ip, DataRateTab, "PCRcorrButton", nullptr, nullptr,
         [](const emu::Datagram& d) { return IpCommand(d, 0x30); }, [](TFormR& f) { return f.DataRatePage->Panel14; }},
        {"IP Diagnostics Run", TView::Ip, DiagnosticsTab, "SpeedButton32", nullptr, nullptr, Never, nullptr,
         "SpeedButton31"},
        {"IP Diagnostics Diagnosis", TView::Ip, DiagnosticsTab, "SpeedButton34", nullptr, nullptr, Never, nullptr},
        {"ASI Load PID Filter", TView::Asi, AsiProgrammerTab, "LoadASI_PID_Filterpgm_Button", nullptr, nullptr,
         [](const emu::Datagram& d) { return IsText(d, "Load Data"); }, nullptr},
        {"ASI Load PSI Inserter", TView::Asi, AsiProgrammerTab, "LoadASI_PSI_Button", nullptr, nullptr,
         [](const emu::Datagram& d) { return IsText(d, "Load_Data_"); }, nullptr},
        {"ASI Read back PID Filter", TView::Asi, AsiProgrammerTab, nullptr, "ReadbackprogramfromDevice1",
         "ReadbackASIPIDFilterprogram1", Never, nullptr},
        {"ASI Read back PSI Inserter", TView::Asi, AsiProgrammerTab, nullptr, "ReadbackprogramfromDevice1",
         "ReadbackASIPSIprogram1", [](const emu::Datagram& d) { return IsText(d, "Readback_A"); }, nullptr},
        {"ASI Set NCO", TView::Asi, AsiProgrammerTab, "Button4", nullptr, nullptr,
         [](const emu::Datagram& d) { return IsText(d, "SetO_OR") || IsText(d, "Set_And"); },
         [](TFormR& f) { return f.AsiProgrammerPage->Panel81; }},
        {"ASI Read back Settings", TView::Asi, AsiProgrammerTab, "Button3", nullptr, nullptr,
         [](const emu::Datagram& d) { return IsText(d, "Send ACK 2"); }, nullptr},
        {"ASI Diagnostics Run", TView::Asi, DiagnosticsTab, "SpeedButton41", nullptr, nullptr,
         [](const emu::Datagram& d) { return IsText(d, "Send ACK 2"); }, nullptr, "SpeedButton43"},
        {"ASI Diagnostics Diagnosis", TView::Asi, DiagnosticsTab, "SpeedButton44", nullptr, nullptr,
         [](const emu::Datagram& d) { return IsText(d, "Send ACK 2"); }, nullptr},
        {"multiformat Load PID Filter", TView::Multiformat, AsiProgrammerTab, "LoadASI6_PIDfilterPgmButton", nullptr,
         nullptr, Never, nullptr},
        {"multiformat Load PSI Inserter", TView::Multiformat, AsiProgrammerTab, "Load_ASI6_PSIpgm_Button", nullptr,
         nullptr, Never, nullptr},
        {"multiformat Read back PID Filter", TView::Multiformat, AsiProgrammerTab, nullptr,
         "ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1", Never, nullptr},
        {"multiformat Read back PSI Inserter", TView::Multiformat, AsiProgrammerTab, nullptr,
         "ReadbackprogramfromDevice1", "Readback_IP_PSI_1", Never, nullptr},
        {"multiformat Query", TView::Multiformat, AsiProgrammerTab, "Query_ASI6_Button", nullptr, nullptr, Never,
         [](TFormR& f) { return f.MultiformatPage->Panel87; }},
        {"multiformat Diagnostics Run", TView::Multiformat, DiagnosticsTab, "ASI6_Run_SpeedButton", nullptr, nullptr,
         Never, nullptr, "ASI6_Stop_SpeedButton"},
        {"multiformat Diagnostics Diagnosis", TView::Multiformat, DiagnosticsTab, "ASI6_Diagnostics_SpeedButton",
         nullptr, nullptr, Never, nullptr},
        {"analyzer Start Analyzes", TView::Analyzer, AnalyzerTab, "StartAutoSpeedButton", nullptr, nullptr,
         [](const emu::Datagram& d) { return d.Bytes.size() == 89 || IsText(d, "SetOut1"); }, nullptr},
        {"analyzer Get Sample", TView::Analyzer, AnalyzerTab, "GetSampleButton", nullptr, nullptr,
         [](const emu::Datagram& d) { return d.Bytes.size() == 89 || IsText(d, "SetOut1"); }, nullptr},
    };
}

// A holder of the link: how it is started, when it is in flight, how it ends.
struct THolder {
    const char* Name;
    TLinkHolder Holds;
    TView View;
    emu::Kind Device;
    std::function<void(LinkGateTable&)> Start;
    std::function<bool(LinkGateTable&)> InFlight;
    std::function<bool(LinkGateTable&)> Running;
    std::function<bool(LinkGateTable&)> Succeeded;
    // The starter whose frames are the holder's own (none: null).
    const char* OwnStarter = nullptr;
    // Lets the holder's exchange end once a starter has been tried (none: it
    // ends by itself).
    std::function<void(LinkGateTable&)> LetGo = nullptr;
    // Makes the device answer at once again, before the holder ends alone.
    std::function<void(LinkGateTable&)> Unhold = nullptr;
    // Stops what keeps a starter's button disabled while the holder runs,
    // its exchange left out (none: nothing to stop).
    std::function<void(LinkGateTable&)> Quiet = nullptr;
};

class LinkGateTable : public TProgramFixture, public ::testing::WithParamInterface<const char*> {
public:
    using TProgramFixture::AnswerQuestion;
    using TProgramFixture::ChooseMenu;
    using TProgramFixture::Click;
    using TProgramFixture::FindAs;
    using TProgramFixture::RunUntil;
    using TProgramFixture::StatusLine;
    using TProgramFixture::Window;

    void BeforeStart() override
    {
        // One enabled input of the analyzer's list, fed by the test's stream.
        inputPort_ = captest::FreeUdpPort();
        TIniFile ini(PathOf("Settings/DO7602d.ini"));
        for (int i = 1; i <= 256; ++i)
            ini.WriteString("Input IP Address List", "Enabled-" + std::to_string(i), i == 1 ? "1" : "0");
        ini.WriteString("Input IP Address List", "IP Address-1", "127.0.0.1");
        ini.WriteString("Input IP Address List", "Port-1", std::to_string(inputPort_));
        ASSERT_TRUE(ini.UpdateFile());
    }

    ::testing::AssertionResult ChooseView(TView v)
    {
        if (view_ == v)
            return ::testing::AssertionSuccess();
        auto r = ChooseMenu("View1", ViewItem(v));
        if (r)
            view_ = v;
        return r;
    }
    ::testing::AssertionResult Reach(TView v, int tab)
    {
        auto r = ChooseView(v);
        if (!r)
            return r;
        if (Window()->PageControl1->currentIndex() != tab)
            return SelectPage(tab);
        return ::testing::AssertionSuccess();
    }

    // Presses a starter as a user does: a left click on its visible, enabled
    // button, or on its menu item in the opened menu. The click's handler
    // has run when this returns (no further events are processed), so the
    // status line still holds what the press wrote.
    ::testing::AssertionResult Press(const TStarter& s)
    {
        if (s.Button) {
            QWidget* w = Find(s.Button);
            if (!w)
                return ::testing::AssertionFailure() << s.Button << " not found";
            if (!w->isVisible() || !w->isEnabled())
                return ::testing::AssertionFailure() << s.Button << " hidden or disabled";
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
            return ::testing::AssertionSuccess();
        }
        QMenu* menu = Window()->findChild<QMenu*>(s.Menu);
        QMenuBar* bar = Window()->menuBar();
        if (!menu || !menu->menuAction()->isEnabled() || !menu->menuAction()->isVisible())
            return ::testing::AssertionFailure() << s.Menu << " not reachable";
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
        if (!RunUntil([menu] { return menu->isVisible(); }, std::chrono::seconds(5)))
            return ::testing::AssertionFailure() << s.Menu << " did not open";
        for (QAction* a : menu->actions())
            if (a->objectName() == s.Item) {
                if (!a->isVisible() || !a->isEnabled()) {
                    menu->close();
                    return ::testing::AssertionFailure() << s.Item << " hidden or disabled";
                }
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                return ::testing::AssertionSuccess();
            }
        menu->close();
        return ::testing::AssertionFailure() << s.Item << " not found";
    }

    emu::DeviceEmulator& Device() { return *dev_; }
    uint16_t InputPort() const { return inputPort_; }

    std::unique_ptr<emu::DeviceEmulator> dev_;
    std::unique_ptr<captest::TsSender> sender_;
    TView view_ = TView::Ip;
    uint16_t inputPort_ = 0;
};

TIpProgrammerPage* Ip(LinkGateTable& t) { return t.Window()->IpProgrammerPage; }

std::vector<THolder> Holders()
{
    return {
        {"an IP load", TLinkHolder::IpProgramming, TView::Ip, emu::Kind::IpRemultiplexer,
         [](LinkGateTable& t) {
             ASSERT_TRUE(t.Reach(TView::Ip, IpProgrammerTab));
             t.AnswerQuestion(true);
             ASSERT_TRUE(t.Click("SpeedButton35"));
         },
         [](LinkGateTable& t) { return Ip(t)->Machine().Running(); },
         [](LinkGateTable& t) { return Ip(t)->Machine().Running() || FormRd->Busy(); },
         [](LinkGateTable& t) { return Ip(t)->Machine().Outcome() == TProgrammerOutcome::Succeeded; },
         "IP Load PID Filter"},
        {"an IP read back between two fast reads", TLinkHolder::IpReadBack, TView::Ip, emu::Kind::IpRemultiplexer,
         [](LinkGateTable& t) {
             ASSERT_TRUE(t.Reach(TView::Ip, IpProgrammerTab));
             t.AnswerQuestion(true);
             ASSERT_TRUE(t.ChooseMenu("ReadbackprogramfromDevice1", "ReadbackPIDFilterprogram1"));
         },
         [](LinkGateTable& t) {
             return Ip(t)->ReadBack().Outcome() == TReadBackOutcome::Running && !FormRd->Busy() &&
                    t.Window()->ReadTimer->Enabled();
         },
         [](LinkGateTable& t) { return Ip(t)->ReadBack().Outcome() == TReadBackOutcome::Running || FormRd->Busy(); },
         [](LinkGateTable& t) { return Ip(t)->ReadBack().Outcome() == TReadBackOutcome::Succeeded; }},
        {"an ASI dialogue between two steps", TLinkHolder::AsiProgramming, TView::Asi, emu::Kind::AsiRemultiplexer,
         [](LinkGateTable& t) {
             ASSERT_TRUE(t.Reach(TView::Asi, AsiProgrammerTab));
             t.AnswerQuestion(true);
             ASSERT_TRUE(t.ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1"));
         },
         [](LinkGateTable& t) { return t.Window()->AsiProgrammerPage->DialogueRunning() && !FormRd->Busy(); },
         [](LinkGateTable& t) { return t.Window()->AsiProgrammerPage->DialogueRunning() || FormRd->Busy(); },
         [](LinkGateTable& t) { return t.Window()->AsiProgrammerPage->Machine().Succeeded; }},
        {"a multiformat dialogue between two steps", TLinkHolder::Multiformat, TView::Multiformat,
         emu::Kind::Multiformat,
         [](LinkGateTable& t) {
             ASSERT_TRUE(t.Reach(TView::Multiformat, AsiProgrammerTab));
             t.AnswerQuestion(true);
             ASSERT_TRUE(t.ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1"));
         },
         [](LinkGateTable& t) { return !t.Window()->MultiformatPage->Machine.Stopped() && !FormRd->Busy(); },
         [](LinkGateTable& t) { return !t.Window()->MultiformatPage->Machine.Stopped() || FormRd->Busy(); },
         [](LinkGateTable& t) { return t.Window()->MultiformatPage->Machine.Succeeded; }},
        {"an analyzer capture", TLinkHolder::Analyzer, TView::Analyzer, emu::Kind::IpRemultiplexer,
         [](LinkGateTable& t) {
             ASSERT_TRUE(t.Reach(TView::Analyzer, AnalyzerTab));
             // A slow stream: the capture takes its time limit.
             t.sender_ = std::make_unique<captest::TsSender>(captest::TestStream(3000), "127.0.0.1", t.InputPort(), 0, 1);
             ASSERT_TRUE(t.Click("SpeedButton11")); // Auto - Fast
             ASSERT_TRUE(t.Click("StartAutoSpeedButton"));
         },
         [](LinkGateTable&) { return SampleCapture.Busy(); },
         [](LinkGateTable&) { return LinkGate.HeldBy(TLinkHolder::Analyzer); },
         [](LinkGateTable& t) {
             // Ended as a run ends (not with "Error"), its sample analysed.
             QLabel* lamp = t.FindAs<QLabel>("AutoManPanel");
             QPlainTextEdit* memo = t.FindAs<QPlainTextEdit>("Memo1");
             return lamp && lamp->text() == "Switched Off" && memo && memo->toPlainText().contains("Report - 1");
         }},
        {"a Diagnostics cycle's exchange while it is out", TLinkHolder::Cycle, TView::Ip, emu::Kind::IpRemultiplexer,
         [](LinkGateTable& t) {
             t.Device().SetFaults(emu::Faults {});
             ASSERT_TRUE(t.Reach(TView::Ip, DiagnosticsTab));
             // The device keeps its answers until the starter has been tried:
             // each exchange of the cycle stays out however long the view
             // changes on the way take, and the link waits for it as long.
             LinkTiming.QueryWaitMs = LinkTiming.SendToWaitMs = 30000;
             emu::Faults held;
             held.Held = true;
             t.Device().SetFaults(held);
             ASSERT_TRUE(t.Click("SpeedButton32")); // Run
             // Its first exchange is out (leaving the page stops the cycle,
             // not the exchange).
             ASSERT_TRUE(t.RunUntil([] { return LinkGate.HeldBy(TLinkHolder::Cycle) && FormRd->Busy(); },
                                    std::chrono::seconds(30)));
         },
         [](LinkGateTable&) { return LinkGate.HeldBy(TLinkHolder::Cycle) && FormRd->Busy(); },
         [](LinkGateTable&) { return LinkGate.HeldBy(TLinkHolder::Cycle); },
         [](LinkGateTable& t) { return TagOf(t.Window()->DiagnosticsPage->Chart5) > 0; }, nullptr,
         [](LinkGateTable& t) {
             // The kept answer handled before the next starter: the cycle's
             // exchange has ended, or its next one is kept in turn. (Left
             // for later, it could end the holder under the next starter
             // and let that starter's own exchange go out.)
             t.Device().ReleaseHeld();
             ASSERT_TRUE(t.RunUntil([&t] { return !LinkGate.HeldBy(TLinkHolder::Cycle) || t.Device().HeldCount() > 0; },
                                    std::chrono::seconds(30)));
         },
         [](LinkGateTable& t) {
             t.Device().SetFaults(emu::Faults {});
             t.Device().ReleaseHeld();
         },
         // Diagnosis is offered once the cycle is stopped; Stop leaves its
         // last exchange out.
         [](LinkGateTable& t) { ASSERT_TRUE(t.Click("SpeedButton31")); }},
    };
}

const THolder& HolderNamed(const std::string& name)
{
    static const std::vector<THolder> holders = Holders();
    for (const THolder& h : holders)
        if (name == h.Name)
            return h;
    return holders.front();
}

TEST_P(LinkGateTable, EveryStarterIsRefusedWhileTheHolderIsInFlight)
{
    const THolder& holder = HolderNamed(GetParam());
    dev_ = std::make_unique<emu::DeviceEmulator>(holder.Device);
    ASSERT_TRUE(PrepareIpDevice(*dev_, PathOf("Settings/DO7602d.ini")));
    QZnet.CommandPort = dev_->Port();
    ASSERT_TRUE(SelectPage(AnalyzerTab));
    ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
    ASSERT_TRUE(ChooseMenu("View1", ViewItem(TView::Ip)));
    view_ = TView::Ip;
    const std::string refusal = LinkRefusalText(holder.Holds);
    const auto idle = [this] { return LinkGate.Free() && !FormRd->Busy() && !Window()->AnswerTimer->Enabled(); };
    bool started = false;

    for (const TStarter& s : Starters()) {
        SCOPED_TRACE(std::string(s.Name) + " while " + holder.Name);
        // The holder in flight (started anew when its last run has ended).
        if (!holder.Running(*this)) {
            ASSERT_TRUE(RunUntil(idle, std::chrono::seconds(60))) << StatusLine();
            if (started) {
                EXPECT_TRUE(holder.Succeeded(*this)) << "the holder's last run; " << StatusLine();
            }
            ASSERT_NO_FATAL_FAILURE(holder.Start(*this));
            started = true;
        }
        ASSERT_TRUE(Reach(s.View, s.Tab));
        if (std::string(s.Name) == "analyzer Get Sample" && holder.Holds != TLinkHolder::Analyzer) {
            ASSERT_TRUE(Click("SpeedButton14")); // Manual: Get Sample is offered
        }
        ASSERT_TRUE(RunUntil([&] { return holder.InFlight(*this) || !holder.Running(*this); }, std::chrono::seconds(60)))
            << StatusLine();
        if (!holder.InFlight(*this)) {
            // The view or page change ended it (a cycle stops when its page
            // is left): once more, then straight to the starter.
            ASSERT_TRUE(RunUntil(idle, std::chrono::seconds(60))) << StatusLine();
            EXPECT_TRUE(holder.Succeeded(*this)) << "the holder's last run; " << StatusLine();
            ASSERT_NO_FATAL_FAILURE(holder.Start(*this));
            ASSERT_TRUE(Reach(s.View, s.Tab));
            ASSERT_TRUE(RunUntil([&] { return holder.InFlight(*this); }, std::chrono::seconds(60))) << StatusLine();
        }
        if (holder.Quiet && s.Button) {
            QWidget* button = Find(s.Button);
            if (button && button->isVisible() && !button->isEnabled()) {
                ASSERT_NO_FATAL_FAILURE(holder.Quiet(*this));
                ASSERT_TRUE(holder.InFlight(*this));
            }
        }
        // The analyzer's own buttons are not offered while its run is on.
        if (holder.Holds == TLinkHolder::Analyzer && s.View == TView::Analyzer) {
            EXPECT_FALSE(Find(s.Button)->isEnabled());
            continue;
        }
        const int32_t state = QZnet.RequestState;
        const std::string frame = QZnet.CommandFrame;
        QLabel* lamp = s.Lamp ? s.Lamp(*Window()) : nullptr;
        const uint32_t lampBefore = lamp ? PanelColor(lamp) : 0;
        const size_t asked = QuestionsAsked().size();
        ASSERT_TRUE(Press(s));
        // Refused at once, before any question: the reason on the status
        // line, the holder's request and frame untouched, the holder holding.
        if (!s.StopButton) {
            EXPECT_EQ(StatusLine(), refusal);
        }
        EXPECT_EQ(QuestionsAsked().size(), asked);
        EXPECT_EQ(QZnet.RequestState, state);
        EXPECT_EQ(QZnet.CommandFrame, frame);
        EXPECT_TRUE(LinkGate.HeldBy(holder.Holds));
        if (lamp) {
            EXPECT_EQ(PanelColor(lamp), lampBefore);
        }
        if (s.StopButton) {
            // A cycle started now waits while the holder holds the link (the
            // holder may also end meanwhile); it is stopped again at once,
            // with no event run in between, so none of its exchanges goes out.
            QApplication::processEvents();
            if (holder.Running(*this)) {
                EXPECT_TRUE(LinkGate.HeldBy(holder.Holds));
            }
            QWidget* stop = Find(s.StopButton);
            ASSERT_TRUE(stop && stop->isVisible() && stop->isEnabled()) << s.StopButton;
            QTest::mouseClick(stop, Qt::LeftButton, Qt::NoModifier, stop->rect().center());
        }
        if (s.View == TView::Analyzer && std::string(s.Name) == "analyzer Get Sample") {
            ASSERT_TRUE(Click("SpeedButton12")); // back to Auto - Normal
        }
        if (holder.LetGo) {
            ASSERT_NO_FATAL_FAILURE(holder.LetGo(*this));
        }
    }
    if (holder.Unhold) {
        holder.Unhold(*this);
    }
    // The holder ends as it would alone.
    ASSERT_TRUE(RunUntil([&] { return !holder.Running(*this); }, std::chrono::seconds(120))) << StatusLine();
    EXPECT_TRUE(holder.Succeeded(*this)) << StatusLine();
    ASSERT_TRUE(RunUntil(idle, std::chrono::seconds(60))) << StatusLine();
    // Nothing of a refused starter reached the device, and no lamp of one
    // turned green.
    for (const TStarter& s : Starters()) {
        SCOPED_TRACE(s.Name);
        if (!holder.OwnStarter || std::string(holder.OwnStarter) != s.Name) {
            for (const emu::Datagram& d : dev_->Log())
                EXPECT_FALSE(s.Frame(d)) << "a frame of " << s.Name << " reached the device";
        }
        if (QLabel* lamp = s.Lamp ? s.Lamp(*Window()) : nullptr) {
            const uint32_t c = PanelColor(lamp);
            EXPECT_TRUE(c != Green && c != LoadGreen && c != SettingsGreen) << std::hex << c;
        }
    }
    sender_.reset();
}

INSTANTIATE_TEST_SUITE_P(Holders, LinkGateTable,
                         ::testing::Values("an IP load", "an IP read back between two fast reads",
                                           "an ASI dialogue between two steps",
                                           "a multiformat dialogue between two steps", "an analyzer capture",
                                           "a Diagnostics cycle's exchange while it is out"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string n;
                             for (const char* c = i.param; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     n += *c;
                             return n;
                         });

} // namespace
