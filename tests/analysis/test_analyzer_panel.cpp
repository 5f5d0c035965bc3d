// The analyzer controls of the Source Analyzer page end to end: the real
// handlers, the capture link, AnswerTimer and the answer dispatcher, over UDP
// on 127.0.0.1 (a test sender for direct inputs, the emulator's capture device
// for the IP remultiplexer and ASI roads).
#include "fixtures/CaptureTestSupport.h"
#include "fixtures/ResidentMemory.h"
#include "fixtures/SanitizerBuild.h"

#include "analysis/forms/AnalyzerPanel.h"
#include "analysis/forms/SourceAnalyzerPage.h"
#include "common/forms/FileDialog.h"
#include "common/forms/Timer.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/link/forms/FormRd.h"
#include "device/link/LinkTiming.h"
#include "emulator/CaptureStreamer.h"
#include "emulator/DeviceEmulator.h"
#include "shell/forms/FormR.h"
#include "state/forms/Confirm.h"
#include "state/LinkGate.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace captest;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "analysis_panel_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class AnalyzerPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        LinkTiming = TLinkTiming {};
        LinkTiming.LocalPort = 0;
        // Answer waits and capture waits with room for a starved machine.
        LinkTiming.QueryWaitMs = 1500;
        LinkTiming.SendToWaitMs = 2500;
        LinkTiming.AnswerDelayMs = 10;
        LinkTiming.SecondQueryDelayMs = 30;
        CaptureTiming = TCaptureTiming {};
        CaptureTiming.ReceiveWaitMs = 1000;
        CaptureTiming.StartAnswerWaitMs = 3000;
        CaptureTiming.StopAnswerWaitMs = 3000;
        CaptureTiming.AsiStopAnswerWaitMs = 200; // the emulator does not answer "DoNotSend TS"
        CaptureTiming.DirectPauseMs = 10;
        CaptureTiming.MarkerPauseMs = 500;
        FormR = new TFormR();
        FormRd = new TFormRd();
        ASSERT_EQ(BindReceiverLibrary(), 0);
        Panel = FormR->SourceAnalyzerPage->AnalyzerPanel;
        ASSERT_NE(Panel, nullptr);
        ASSERT_EQ(Panel, AnalyzerPanel());
        for (int i = 1; i <= InputListSize; ++i)
            InGrid[i] = TInGrid {};
        ControllerType = 0;
        SelectedIp = 1;
        SelectedAsi = 0;
        QZnet.DeviceIp = "127.0.0.1";
        QZnet.TsPort = FreeUdpPort();
        QZnet.RequestState = 0;
    }
    void TearDown() override
    {
        RunUntil([] {
            const TDevicePanel* panel = FormR->DevicePanel.IfBuilt();
            return !SampleCapture.Busy() && !(panel && panel->AnswerTimer->Enabled());
        });
        SampleCapture.LinkBusy = nullptr;
        delete FormRd;
        FormRd = nullptr;
        delete FormR;
        FormR = nullptr;
        LinkTiming = TLinkTiming {};
        QZnet.AnalyzerMode = amManual;
    }
    template <class T>
    T* Find(const char* name)
    {
        return FormR->findChild<T*>(name);
    }
    std::string Memo() { return Find<QPlainTextEdit>("Memo1")->toPlainText().toStdString(); }
    std::string Comment() { return FormR->CommentLabel1->text().toStdString(); }
    bool RunEnded() { return Comment().find("End of") != std::string::npos || Comment() == "User Stop !"; }
    // Automatic mode, a source report to fill, and a target small enough for
    // the test senders.
    void FastRun()
    {
        Find<QToolButton>("SpeedButton11")->click();
        ASSERT_EQ(QZnet.AnalyzerMode, amFast);
    }
    void Live(int row, uint16_t port, const char* address = "127.0.0.1")
    {
        InGrid[row].Address = address;
        InGrid[row].Port = port;
        InGrid[row].Flags = 1;
        InGrid[row].Name = "Input " + std::to_string(row);
    }

    TAnalyzerPanel* Panel = nullptr;
};

TEST_F(AnalyzerPage, ModesButtonsAndSampleSize)
{
    EXPECT_TRUE(Find<QToolButton>("SpeedButton12")->isChecked()) << "Normal when the page is created";
    EXPECT_FALSE(Find<QPushButton>("GetSampleButton")->isEnabled());
    EXPECT_EQ(Find<QLabel>("SampleSizeLabel")->text().toStdString(), "Sample Size: 10 MByte");
    Find<QSpinBox>("SampleSizeUD")->setValue(50);
    EXPECT_EQ(Find<QLabel>("SampleSizeLabel")->text().toStdString(), "Sample Size: 50 MByte");

    Find<QToolButton>("SpeedButton14")->click();
    EXPECT_EQ(QZnet.AnalyzerMode, amManual);
    EXPECT_TRUE(Find<QPushButton>("GetSampleButton")->isEnabled());
    EXPECT_FALSE(Find<QToolButton>("StartAutoSpeedButton")->isEnabled());
    EXPECT_NE(Memo().find(" Quaventor Mode\tManual"), std::string::npos);

    Find<QToolButton>("SpeedButton13")->click();
    EXPECT_EQ(QZnet.AnalyzerMode, amDeep);
    EXPECT_FALSE(Find<QPushButton>("GetSampleButton")->isEnabled());
    EXPECT_TRUE(Find<QToolButton>("StartAutoSpeedButton")->isEnabled());
    EXPECT_NE(Memo().find(" Working Mode \t\t\tDeep\n Sample Size   \t\t\t50 Mbyte/TS\n Sample Time   \t\t\tmax 50 sec"),
              std::string::npos)
        << Memo();
    EXPECT_NE(Memo().find(" The Deep Mode use >100 Mbyte RAM"), std::string::npos);

    Find<QCheckBox>("CheckBox2")->setChecked(true);
    Find<QCheckBox>("CheckBox5")->setChecked(true);
    EXPECT_EQ(SelectedAsi, 0x09);
    EXPECT_EQ(Find<QCheckBox>("CheckBox2")->text().toStdString(), "ASI Input 1");
}

TEST_F(AnalyzerPage, InputListEditing)
{
    InGrid[4].Address = "239.1.1.4";
    InGrid[4].Port = 58000;
    InGrid[6].Port = 58010;
    Panel->RefreshInputGrid();
    QTableWidget* grid = FormR->SourceAnalyzerPage->InputGrid;
    EXPECT_EQ(grid->item(4, 1)->text().toStdString(), " 239.1.1.4");
    EXPECT_EQ(grid->item(4, 4)->text().toStdString(), "  M");
    EXPECT_EQ(grid->item(4, 3)->text().toStdString(), " Disabled");

    Panel->InputGridSelectCell(4, 2);
    EXPECT_EQ(SelectedIp, 4);
    EXPECT_EQ(InGrid[4].Flags, 1u);
    EXPECT_EQ(InGrid[4].Color, InputEnabledColor);
    EXPECT_EQ(grid->item(4, 3)->text().toStdString(), " Enabled");
    EXPECT_EQ(Find<QLineEdit>("Edit2")->text().toStdString(), " Selected IP: 239.1.1.4   Port: 58 000");

    // A port typed without digits becomes 57000; a port another row has is
    // reported and kept.
    grid->item(4, 2)->setText("abc");
    EXPECT_EQ(InGrid[4].Port, 57000);
    grid->item(4, 2)->setText("58010");
    EXPECT_EQ(InGrid[4].Port, 58010);
    EXPECT_NE(Memo().find(" Error found !\n The Port Number = 58 010 is used at Input 6 !"), std::string::npos) << Memo();
    grid->item(4, 1)->setText("192.168.001.7");
    EXPECT_EQ(InGrid[4].Address, "192.168.1.7");
    EXPECT_EQ(grid->item(4, 4)->text().toStdString(), "  U");
    grid->item(4, 5)->setText("News");
    EXPECT_EQ(InGrid[4].Name, "News");

    Panel->InputGridSelectCell(4, 5); // the name column disables the row
    EXPECT_EQ(InGrid[4].Flags, 0u);
}

// An input address list loaded through the menu shows in the grid at once.
TEST_F(AnalyzerPage, ALoadedInputListIsShownInTheGrid)
{
    const std::string file = ::testing::TempDir() + "inputlist_" + std::to_string(::getpid()) + ".ini";
    std::ofstream(file, std::ios::binary)
        << "[Settings]\r\nSelected IP=3\r\n[Input IP Address List]\r\nIP Address-3=239.3.3.3\r\nPort-3=3333\r\n";
    TFileDialog::Chooser = [file](TFileDialog& d) {
        d.FileName = file;
        return d.objectName() == "OpenDialog2";
    };
    FormR->Load_InputIPAddressList->trigger();
    TFileDialog::Chooser = nullptr;
    std::remove(file.c_str());
    ASSERT_EQ(InGrid[3].Address, "239.3.3.3");
    ASSERT_NE(FormR->SourceAnalyzerPage->InputGrid->item(3, 1), nullptr);
    EXPECT_EQ(FormR->SourceAnalyzerPage->InputGrid->item(3, 1)->text().toStdString(), " 239.3.3.3");
}

// An automatic run over three inputs, the second silent, through the whole
// window: captures, AnswerTimer, the dispatcher, the analysis, the next input.
TEST_F(AnalyzerPage, AutomaticRunOverThreeInputsOneSilent)
{
    std::vector<uint8_t> ts = TestStream(3000);
    const uint16_t p1 = FreeUdpPort(), p2 = FreeUdpPort(), p3 = FreeUdpPort();
    TsSender s1(ts, "127.0.0.1", p1), s3(ts, "127.0.0.1", p3);
    Live(1, p1);
    Live(2, p2);
    Live(3, p3);
    FastRun();
    int starts = 0;
    // 1 MB samples instead of the Fast mode's 5 MB.
    SampleCapture.LinkBusy = [&] {
        ++starts;
        QZnet.SampleTarget = 1'000'000;
        return !LinkGate.MayStart(TLinkHolder::Analyzer) || (FormRd && FormRd->Busy());
    };
    Find<QToolButton>("StartAutoSpeedButton")->click();
    EXPECT_EQ(Find<QLabel>("AutoManPanel")->text().toStdString(), "Switched On");
    EXPECT_FALSE(Find<QToolButton>("StartAutoSpeedButton")->isEnabled());
    EXPECT_TRUE(SampleCapture.Busy());
    // A second start while the capture runs is refused.
    Find<QToolButton>("StartAutoSpeedButton")->setEnabled(true);
    Find<QToolButton>("StartAutoSpeedButton")->click();
    EXPECT_EQ(starts, 1);

    ASSERT_TRUE(RunUntil([&] { return RunEnded(); }, 60000)) << Memo();
    EXPECT_EQ(Comment(), "End of Auto Analyzer process");
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(Find<QLabel>("AutoManPanel")->text().toStdString(), "Switched Off");
    EXPECT_TRUE(Find<QToolButton>("StartAutoSpeedButton")->isEnabled());
    EXPECT_EQ(FormR->SourceAnalyzerPage->Gauge1->value(), FormR->SourceAnalyzerPage->Gauge1->maximum());
    EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 2) << Memo();
    EXPECT_EQ(ReportPids(1), TestPids());
    EXPECT_EQ(ReportPids(2), TestPids());
    const std::string memo = Memo();
    const size_t r2 = memo.find("Report - 2"), r3 = memo.find("Report - 3");
    ASSERT_NE(r2, std::string::npos);
    ASSERT_NE(r3, std::string::npos);
    EXPECT_NE(memo.find("Input - 2)", r2), std::string::npos);
    EXPECT_EQ(QZnet.SampleStream.Size(), 0);
}

TEST_F(AnalyzerPage, StopEndsTheRunAfterTheCaptureUnderWay)
{
    std::vector<uint8_t> ts = TestStream(3000);
    const uint16_t p1 = FreeUdpPort(), p2 = FreeUdpPort();
    TsSender s1(ts, "127.0.0.1", p1), s2(ts, "127.0.0.1", p2);
    Live(1, p1);
    Live(2, p2);
    FastRun();
    SampleCapture.LinkBusy = [] {
        QZnet.SampleTarget = 2'000'000;
        return false;
    };
    Find<QToolButton>("StartAutoSpeedButton")->click();
    ASSERT_TRUE(SampleCapture.Busy());
    Find<QToolButton>("StopAutoSpeedButton")->click();
    EXPECT_EQ(Comment(), "User Stop !");
    EXPECT_FALSE(Find<QToolButton>("StartAutoSpeedButton")->isEnabled()) << "not while the capture runs";
    ASSERT_TRUE(RunUntil([] { return !SampleCapture.Busy() && !FormR->DevicePanel->AnswerTimer->Enabled(); }));
    RunUntil([] { return false; }, 100);
    EXPECT_NE(Memo().find(" User Stop !"), std::string::npos) << Memo();
    EXPECT_EQ(Memo().find("Report - 2"), std::string::npos);
    EXPECT_TRUE(Find<QToolButton>("StartAutoSpeedButton")->isEnabled());
}

// A capture that fails ends the run with the failure display.
TEST_F(AnalyzerPage, AFailedCaptureEndsTheRunWithAnError)
{
    emu::CaptureDevice device;
    device.Streamer().SetStream(TestStream(700));
    ControllerType = 1;
    QZnet.CommandPort = device.Port();
    Live(1, 57001, "239.1.1.1");
    Live(2, 57002, "239.1.1.2");
    FastRun();
    BindReceiverLibrary("/nonexistent/libundrosa.so");
    Find<QToolButton>("StartAutoSpeedButton")->click();
    ASSERT_TRUE(RunUntil([&] { return Find<QLabel>("AutoManPanel")->text() == "Error"; })) << Memo();
    EXPECT_EQ(QZnet.AnswerStatus, asCaptureFailed) << "the stop command's answer does not hide the failure";
    EXPECT_EQ(FormR->DevicePanel->Label9->text().toStdString(), "Cannot connect to Network !");
    EXPECT_EQ(device.Log().size(), 2u) << "one capture: the run does not go on";
    EXPECT_TRUE(Find<QToolButton>("StartAutoSpeedButton")->isEnabled());
    BindReceiverLibrary();
}

// The bytes captured for TS report n of the source report container.
int64_t CapturedBytes(int n)
{
    TMemoryStream report;
    if (ExtractTSReport(QZnet.SourceReportStream, report, n) <= 0)
        return 0;
    return TTsReport(report, 0).Get(TTsReport::BytesCaptured);
}

// A Deep run takes a 51 MB sample of each input. At its end the sample
// buffers go back to the system: the resident memory returns to within 20 MB
// of what it was before the run, round after round; a run the user stops
// gives them back too.
TEST_F(AnalyzerPage, ADeepRunGivesItsSampleMemoryBack)
{
#ifdef VARENHOLT_ASAN
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
    std::vector<uint8_t> ts = TestStream(3000);
    const uint16_t p1 = FreeUdpPort(), p2 = FreeUdpPort();
    TsSender s1(ts, "127.0.0.1", p1, 0, 48), s2(ts, "127.0.0.1", p2, 0, 48);
    Live(1, p1);
    Live(2, p2);
    Find<QToolButton>("SpeedButton13")->click();
    ASSERT_EQ(QZnet.AnalyzerMode, amDeep);
    const long before = ResidentKb();
    ASSERT_GT(before, 0);
    constexpr long AllowedKb = 20 * 1024;
    QToolButton* start = Find<QToolButton>("StartAutoSpeedButton");
    for (int round = 1; round <= 2; ++round) {
        start->click();
        ASSERT_FALSE(start->isEnabled());
        ASSERT_TRUE(RunUntil([&] { return start->isEnabled() && RunEnded(); }, 120000)) << Memo();
        ASSERT_EQ(Comment(), "End of Auto Analyzer process") << round;
        ASSERT_EQ(CountTSReports(QZnet.SourceReportStream), 2) << Memo();
        EXPECT_GE(CapturedBytes(1), 51'250'000) << "a Deep sample";
        EXPECT_LE(ResidentKb(), before + AllowedKb) << "after round " << round << " (" << before << " kB before)";
    }
    // Stopped while its first capture runs.
    start->click();
    ASSERT_TRUE(SampleCapture.Busy());
    Find<QToolButton>("StopAutoSpeedButton")->click();
    ASSERT_TRUE(RunUntil([] { return !SampleCapture.Busy() && !FormR->DevicePanel->AnswerTimer->Enabled(); }, 120000));
    RunUntil([] { return false; }, 100);
    EXPECT_NE(Memo().find(" User Stop !"), std::string::npos) << Memo();
    EXPECT_LE(ResidentKb(), before + AllowedKb) << "after the stopped run (" << before << " kB before)";
}

// Closing the window while a capture waits for the device ends the capture
// at once; its completion never runs.
TEST_F(AnalyzerPage, ClosingTheWindowEndsACaptureUnderWay)
{
    ControllerType = 1;
    QZnet.CommandPort = FreeUdpPort(); // no device answers the capture-start frame
    CaptureTiming.StartAnswerWaitMs = 60000;
    Live(5, 57005, "239.1.1.5");
    SelectedIp = 5;
    Find<QToolButton>("SpeedButton14")->click();
    Find<QPushButton>("GetSampleButton")->click();
    ASSERT_TRUE(SampleCapture.Busy());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(FormR->close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(SampleCapture.Busy());
    QApplication::processEvents();
    EXPECT_FALSE(FormR->DevicePanel->AnswerTimer->Enabled());
    EXPECT_FALSE(SampleCapture.StartGetSample()) << "no capture starts after the window closed";
}

// Each road through the window ends with a TS report of the stream sent.
TEST_F(AnalyzerPage, ManualSampleThroughTheIpRemultiplexer)
{
    emu::CaptureDevice device;
    device.Streamer().SetStream(TestStream(3000));
    ControllerType = 1;
    QZnet.CommandPort = device.Port();
    Live(5, 57005, "239.1.1.5");
    SelectedIp = 5;
    Find<QToolButton>("SpeedButton14")->click();
    Find<QSpinBox>("SampleSizeUD")->setValue(1);
    Find<QPushButton>("GetSampleButton")->click();
    EXPECT_EQ(Find<QLabel>("AutoManPanel")->text().toStdString(), "Manual");
    ASSERT_TRUE(RunUntil([&] { return RunEnded(); }, 60000)) << Memo();
    EXPECT_EQ(Comment(), "End of Manual Analyzer process");
    EXPECT_TRUE(Find<QPushButton>("GetSampleButton")->isEnabled());
    EXPECT_EQ(PanelColor(Find<QLabel>("GetSampleLED")), GetSampleLedOffColor);
    // The end-of-run colour replaces the run colour (both through the style sheet).
    QProgressBar* gauge = FormR->SourceAnalyzerPage->Gauge1;
    EXPECT_EQ(gauge->property("ForeColor").toUInt(), 0x20E040u);
    EXPECT_TRUE(gauge->styleSheet().contains(ColorFromBgr(0x20E040).name())) << gauge->styleSheet().toStdString();
    ASSERT_EQ(CountTSReports(QZnet.SourceReportStream), 1) << Memo();
    EXPECT_EQ(ReportPids(1), TestPids());
    auto log = device.Log();
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0][34], 0x61) << "multicast input";
}

TEST_F(AnalyzerPage, AsiRunAfterTheDeviceQuery)
{
    emu::CaptureDevice device;
    device.Streamer().SetStream(TestStream(3000));
    ControllerType = 2;
    QZnet.CommandPort = device.Port();
    SelectedAsi = 0x04; // input 3
    FastRun();
    SampleCapture.LinkBusy = [] {
        QZnet.SampleTarget = 1'000'000;
        return false;
    };
    // Start was pressed and the device query went out; the dispatcher starts
    // the run when the ASI identity came and a run waits.
    Find<QToolButton>("StartAutoSpeedButton")->setChecked(true);
    QZnet.AnalyzerPending = true;
    Panel->StartAsiRun(); // as the dispatcher does after the identity answer
    EXPECT_EQ(Comment(), "Sampling Input - 3 ....");
    ASSERT_TRUE(RunUntil([&] { return RunEnded(); }, 60000)) << Memo();
    EXPECT_EQ(Comment(), "End of Auto Analyzer process");
    ASSERT_EQ(CountTSReports(QZnet.SourceReportStream), 1) << Memo();
    EXPECT_EQ(ReportPids(1), TestPids());
    auto log = device.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0][8], 0x04) << "SetOut1 for input 3";
    EXPECT_NE(Memo().find(" Transport Stream Source \t\tASI Input 3"), std::string::npos);
}


const char* const LinkBusyText =
    "The device link is busy with the analyzer !     The command was not sent: wait for its end, then repeat the command.";

// An automatic run over one live direct input whose capture lasts a while.
struct TLiveRun {
    std::vector<uint8_t> Ts = TestStream(3000);
    uint16_t Port = FreeUdpPort();
    TsSender Sender {Ts, "127.0.0.1", Port};
};

// Device commands pressed while an automatic run's capture holds the link are
// refused with a word to the operator: the device receives nothing, the
// request state and command frame stay, and the sample is analysed as if
// nothing had been pressed.
TEST_F(AnalyzerPage, DeviceCommandsDuringACaptureAreRefused)
{
    struct Case {
        const char* Name;
        QPushButton* TDevicePanel::*Button;
    } cases[] = {
        {"ARP and IGMP time", &TDevicePanel::TimeProgrammerButton},
        {"TS port interval", &TDevicePanel::TSportIntervalButton},
        {"reset", &TDevicePanel::ResetButton},
        {"query", &TDevicePanel::QueryButton},
    };
    const auto savedConfirm = ConfirmYesNo;
    const auto savedInput = InputQuery;
    ConfirmYesNo = [](const QString&, QPoint) { return true; };
    InputQuery = [](const QString&, const QString&, const QString&, QString& answer) {
        answer = " 57100";
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        emu::DeviceEmulator device(emu::Kind::IpRemultiplexer);
        QZnet.CommandPort = device.Port();
        TLiveRun live;
        Live(1, live.Port);
        FastRun();
        SampleCapture.LinkBusy = [] {
            QZnet.SampleTarget = 2'000'000;
            return !LinkGate.MayStart(TLinkHolder::Analyzer) || (FormRd && FormRd->Busy());
        };
        Find<QToolButton>("StartAutoSpeedButton")->click();
        ASSERT_TRUE(SampleCapture.Busy());
        const int32_t state = QZnet.RequestState;
        const std::string frame = "untouched";
        QZnet.CommandFrame = frame;
        (FormR->DevicePanel->*c.Button)->click();
        EXPECT_EQ(Comment(), LinkBusyText);
        EXPECT_EQ(QZnet.RequestState, state);
        EXPECT_EQ(QZnet.CommandFrame, frame);
        EXPECT_FALSE(FormRd->Busy());

        ASSERT_TRUE(RunUntil([&] { return RunEnded(); }, 60000)) << Memo();
        EXPECT_EQ(Comment(), "End of Auto Analyzer process");
        EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 1) << Memo();
        EXPECT_EQ(ReportPids(1), TestPids());
        EXPECT_NE(FormR->DevicePanel->Label9->text().toStdString(), "Reset Process finished");
        EXPECT_EQ(FormR->DevicePanel->ARP_IGMP_Label->text().toStdString(), "");
        RunUntil([] { return false; }, 100);
        EXPECT_EQ(device.LogCount(), 0u) << "the device received nothing";
        SampleCapture.LinkBusy = nullptr;
    }
    ConfirmYesNo = savedConfirm;
    InputQuery = savedInput;
}

// A capture's result waits for the dispatcher: a query pressed after the
// capture ended but before AnswerTimer ran is refused, and the sample is
// analysed; after the run the query goes out.
TEST_F(AnalyzerPage, TheLinkStaysBusyUntilTheCapturesResultWasHandled)
{
    emu::DeviceEmulator device(emu::Kind::IpRemultiplexer);
    QZnet.CommandPort = device.Port();
    TLiveRun live;
    Live(1, live.Port);
    FastRun();
    SampleCapture.LinkBusy = [] {
        QZnet.SampleTarget = 500'000;
        return !LinkGate.MayStart(TLinkHolder::Analyzer) || (FormRd && FormRd->Busy());
    };
    Find<QToolButton>("StartAutoSpeedButton")->click();
    ASSERT_TRUE(SampleCapture.Busy());
    TTimer* answerTimer = FormR->DevicePanel->AnswerTimer;
    answerTimer->SetInterval(1500);
    ASSERT_TRUE(RunUntil([&] { return !SampleCapture.Busy() && answerTimer->Enabled(); }));
    const int32_t state = QZnet.RequestState;
    FormR->DevicePanel->QueryButton->click();
    EXPECT_EQ(Comment(), LinkBusyText);
    EXPECT_EQ(QZnet.RequestState, state);
    EXPECT_FALSE(FormRd->Busy());

    ASSERT_TRUE(RunUntil([&] { return RunEnded(); }, 60000)) << Memo();
    EXPECT_EQ(Comment(), "End of Auto Analyzer process");
    EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 1) << Memo();
    EXPECT_EQ(device.LogCount(), 0u);
    SampleCapture.LinkBusy = nullptr;

    // The link is free again: the query reaches the device.
    FormR->DevicePanel->QueryButton->click();
    EXPECT_TRUE(FormRd->Busy());
    ASSERT_TRUE(RunUntil([] { return !FormRd->Busy() && !FormR->DevicePanel->AnswerTimer->Enabled(); }));
    EXPECT_EQ(device.LogCount(), 1u);
}

// Load TS File while a capture holds the link is refused with a message; the
// captured sample is analysed and the run ends.
TEST_F(AnalyzerPage, LoadTsFileWaitsForTheCaptureUnderWay)
{
    const std::string file = ::testing::TempDir() + "/panel_load_" + std::to_string(::getpid()) + ".ts";
    {
        const std::vector<uint8_t> ts = TestStream(100);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ts.data()),
                                                   static_cast<std::streamsize>(ts.size()));
    }
    TLiveRun live;
    Live(1, live.Port);
    FastRun();
    SampleCapture.LinkBusy = [] {
        QZnet.SampleTarget = 2'000'000;
        return !LinkGate.MayStart(TLinkHolder::Analyzer) || (FormRd && FormRd->Busy());
    };
    Find<QToolButton>("StartAutoSpeedButton")->click();
    ASSERT_TRUE(SampleCapture.Busy());
    const int32_t state = QZnet.RequestState;
    FormR->SourceAnalyzerPage->LoadTsFile(QString::fromStdString(file));
    EXPECT_EQ(Comment(), LinkBusyText);
    EXPECT_EQ(QZnet.RequestState, state);
    ASSERT_TRUE(RunUntil([&] { return RunEnded(); }, 60000)) << Memo();
    EXPECT_EQ(Comment(), "End of Auto Analyzer process");
    EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 1) << Memo();
    EXPECT_NE(Memo().find("Report - 1"), std::string::npos) << Memo();
    EXPECT_TRUE(Find<QToolButton>("StartAutoSpeedButton")->isEnabled());
    SampleCapture.LinkBusy = nullptr;

    // Afterwards the file loads.
    FormR->SourceAnalyzerPage->LoadTsFile(QString::fromStdString(file));
    EXPECT_EQ(Comment(), "Analyzer Process finished.");
    std::remove(file.c_str());
}

// Closing a window shuts the capture link; the next window opens it again.
TEST_F(AnalyzerPage, ANewWindowOpensTheCaptureLinkAgain)
{
    EXPECT_TRUE(FormR->close());
    EXPECT_FALSE(SampleCapture.StartGetSample());
    delete FormRd;
    delete FormR;
    FormR = new TFormR();
    FormRd = new TFormRd();
    Panel = FormR->SourceAnalyzerPage->AnalyzerPanel;
    TLiveRun live;
    Live(1, live.Port);
    SelectedIp = 1;
    Find<QToolButton>("SpeedButton14")->click();
    Find<QSpinBox>("SampleSizeUD")->setValue(1);
    Find<QPushButton>("GetSampleButton")->click();
    ASSERT_TRUE(RunUntil([&] { return RunEnded(); }, 60000)) << Memo();
    EXPECT_EQ(Comment(), "End of Manual Analyzer process");
    EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 1) << Memo();
}

} // namespace
