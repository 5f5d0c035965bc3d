// The Data Rate and Diagnostics pages as a user drives them, against the
// device emulator over real UDP on the loopback.
#include "ProgramFixture.h"

#include "common/forms/Ansi.h"
#include "common/forms/RadioGroupBox.h"
#include "common/forms/Timer.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DiagnosticsCharts.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/link/forms/FormRd.h"
#include "device/link/LinkTiming.h"
#include "DeviceEmulator.h"
#include "shell/forms/FormR.h"
#include "state/LinkGate.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

constexpr int DataRateTab = 6;
constexpr int DiagnosticsTab = 7;
constexpr uint32_t LoadGreen = 0x00B040;

std::string Text(const QPlainTextEdit* m) { return ToAnsi(m->toPlainText()); }

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Contains(const std::vector<emu::Datagram>& log, const std::vector<uint8_t>& bytes)
{
    for (const emu::Datagram& d : log)
        if (std::search(d.Bytes.begin(), d.Bytes.end(), bytes.begin(), bytes.end()) != d.Bytes.end())
            return true;
    return false;
}

// The bar sets of the series, which the chart keeps items and bookkeeping for.
std::set<QBarSet*> SetsOf(std::initializer_list<QAbstractBarSeries*> series)
{
    std::set<QBarSet*> sets;
    for (QAbstractBarSeries* s : series)
        for (QBarSet* b : s->barSets())
            sets.insert(b);
    return sets;
}

// The texts a chart draws (titles, axis labels, bar labels).
std::vector<QGraphicsTextItem*> ChartTexts(QChartView* view)
{
    std::vector<QGraphicsTextItem*> texts;
    for (QGraphicsItem* i : view->scene()->items())
        if (auto* t = qgraphicsitem_cast<QGraphicsTextItem*>(i); t && t->isVisible())
            texts.push_back(t);
    return texts;
}

bool RoundStep(int step)
{
    if (step <= 0)
        return false;
    while (step % 10 == 0)
        step /= 10;
    return step == 1 || step == 2 || step == 5;
}

// What a user reads off the charts of a panel: no legend, no text cut short
// ("..."), and the numbers along each axis stepping by 1, 2 or 5 times a power
// of ten from a multiple of that step.
void ExpectChartsReadable(QWidget* panel, const std::string& when)
{
    for (QChartView* view : panel->findChildren<QChartView*>()) {
        if (!view->isVisible())
            continue;
        const std::string name = when + ": " + view->objectName().toStdString();
        EXPECT_FALSE(view->chart()->legend()->isVisible()) << name;
        const QRectF plot = view->chart()->plotArea();
        std::map<int, std::vector<int>> left, bottom; // by right edge, by top edge
        for (QGraphicsTextItem* t : ChartTexts(view)) {
            const QString text = t->toPlainText();
            EXPECT_FALSE(text.contains("...")) << name << " cuts \"" << text.toStdString() << "\"";
            bool number = false;
            const int value = text.toInt(&number);
            const QRectF r = t->sceneBoundingRect();
            if (number && r.right() <= plot.left() + 1)
                left[qRound(r.right())].push_back(value);
            else if (number && r.top() >= plot.bottom() - 1)
                bottom[qRound(r.top())].push_back(value);
        }
        for (auto* axis : {&left, &bottom})
            for (auto& [edge, values] : *axis) {
                std::sort(values.begin(), values.end());
                if (values.size() < 2)
                    continue;
                const int step = values[1] - values[0];
                EXPECT_TRUE(RoundStep(step)) << name << ": ticks step by " << step;
                EXPECT_EQ(values[0] % step, 0) << name << ": ticks from " << values[0];
                for (size_t i = 1; i < values.size(); ++i)
                    EXPECT_EQ(values[i] - values[i - 1], step) << name << ": ticks " << values[i - 1] << ", " << values[i];
            }
    }
}

class DevicePages : public TProgramFixture {
protected:
    // The device: its address typed into IPCombo on the device panel as a
    // user does (the emulator's command port is the test's own). The pages'
    // tests measure no answer window unless they set their own.
    void Use(emu::DeviceEmulator& e)
    {
        QZnet.CommandPort = e.Port();
        ASSERT_TRUE(SelectPage(0));
        ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
        ASSERT_EQ(QZnet.DeviceIp, "127.0.0.1");
    }
    // Saves the diagnostics text through the File menu's "Save as" item (the
    // refresh of the Diagnostics page enables it).
    void SaveDiagnosticsText(const std::string& file)
    {
        ChooseFile(file);
        ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SaveDiagnosticstextfileas1"));
    }
    TDataRatePage* DataRate() const { return Window()->DataRatePage; }
    TDiagnosticsPage* Diagnostics() const { return Window()->DiagnosticsPage; }
    // No exchange out and none waiting for the dispatcher: a stopped cycle's
    // last exchange has been handled.
    bool LinkQuiet() const { return LinkGate.Free() && !FormRd->Busy() && !Window()->AnswerTimer->Enabled(); }
};

} // namespace

TEST_F(DevicePages, OutputClockProgrammedOnThePageIsWhatTheQueryShows)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(SelectPage(DataRateTab));
    // 48 000 000 bit/s typed: the byte clock 6 000 000 Hz, 188-byte packets, NCO.
    ASSERT_TRUE(TypeText("Edit7", "48000000", false));
    ASSERT_TRUE(Click("ApplyUserButton"));
    EXPECT_EQ(DataRate()->NCOEdit->text().toStdString(), "   6000000 Hz");
    EXPECT_NE(Text(DataRate()->Memo4).find("User Defined Data Rate applied."), std::string::npos);
    ASSERT_TRUE(Click("PFRadioGroup_0"));
    ASSERT_TRUE(Click("NCOPLLRadioGroup_0"));
    // The page shows the output's settings: high PSI priority, as the shipped
    // settings hold it; the user takes it off.
    ASSERT_TRUE(DataRate()->PSIpriorityIPCheckBox9->isChecked());
    ASSERT_TRUE(Click("PSIpriorityIPCheckBox9"));
    AnswerQuestion(true);
    ASSERT_TRUE(Click("LoadDataRatePgmButton"));
    ASSERT_TRUE(RunUntil([&] { return PanelColor(DataRate()->Panel84) == LoadGreen; })) << StatusLine();
    EXPECT_EQ(StatusLine(), "Load Data Rate program successfully completed.");
    // Output 1, clock 6 000 000 Hz (0x005B8D80); format flags 188 bytes.
    const auto log = dev.Log();
    EXPECT_TRUE(Contains(log, {0x40, 0x00, 0x05, 0x01, 0x00, 0x5B, 0x8D, 0x80}));
    EXPECT_TRUE(Contains(log, {0xE0, 0x00, 0x03, 0x27, 0x01, 0x80}));
    EXPECT_EQ(dev.Ip().Nco[0], 6000000u);

    // A fresh look at the device: the page shows what the device reports.
    DataRate()->Memo4->clear();
    SetCaption(DataRate()->NCOEdit, "");
    ASSERT_TRUE(Click("Button6"));
    ASSERT_TRUE(RunUntil([&] { return Text(DataRate()->Memo4).find("6 000 000") != std::string::npos; }))
        << Text(DataRate()->Memo4);
    EXPECT_EQ(DataRate()->NCOEdit->text().toStdString(), "   6000000 Hz");
    EXPECT_EQ(OutputReadback[1].NcoFrequency, 6000000);
    EXPECT_EQ(DataRate()->PFRadioGroup->property("ItemIndex").toInt(), 0);
}

// Opening the page, and choosing another output while it is open, lists the
// chosen output's clock settings.
TEST_F(DevicePages, ThePageListsTheChosenOutputsClockSettings)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul1Controller1"));
    ASSERT_TRUE(SelectPage(DataRateTab));
    EXPECT_NE(Text(DataRate()->Memo4).find(" TS Remultiplexer - 1"), std::string::npos) << Text(DataRate()->Memo4);
    EXPECT_NE(Text(DataRate()->Memo4).find("Click Query button to read settings !"), std::string::npos);
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul3Controller1"));
    EXPECT_NE(Text(DataRate()->Memo4).find(" TS Remultiplexer - 3"), std::string::npos) << Text(DataRate()->Memo4);
    EXPECT_EQ(DataRate()->Label135->text().indexOf("Output - 3"), 0);
}

TEST_F(DevicePages, LoadAnsweredNoSendsNothing)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(SelectPage(DataRateTab));
    AnswerQuestion(false);
    ASSERT_TRUE(Click("LoadDataRatePgmButton"));
    EXPECT_EQ(StatusLine(), "Load Data Rate program to Device ...       Cancel.");
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(dev.LogCount(), 0u);
}

TEST_F(DevicePages, PcrCorrectorSwitchedOnForOutputOne)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    emu::IpState s = dev.Ip();
    s.PcrBits = 0x04;
    dev.SetIp(s);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    OutputSettings[3].PcrCorrector = 1;
    ASSERT_TRUE(SelectPage(DataRateTab));
    ASSERT_TRUE(Click("RadioGroup4_1"));
    AnswerQuestion(true);
    ASSERT_TRUE(Click("PCRcorrButton"));
    ASSERT_TRUE(RunUntil([&] { return PanelColor(DataRate()->Panel14) == LoadGreen; })) << StatusLine();
    EXPECT_TRUE(Contains(dev.Log(), {0xE0, 0x00, 0x02, 0x30, 0x05}));

    EXPECT_EQ(dev.Ip().PcrBits, 0x05);
}

// An output clock typed after a query is the operator's: leaving the page or
// the output and coming back keeps it, and the data-rate program loads it.
TEST_F(DevicePages, TheOperatorsClockStaysOverPageAndOutputChanges)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul1Controller1"));
    ASSERT_TRUE(SelectPage(DataRateTab));
    ASSERT_TRUE(Click("Button6")); // Query: the device's 5 000 000 Hz
    ASSERT_TRUE(RunUntil([&] { return DataRate()->NCOEdit->text().toStdString() == "   5000000 Hz"; }))
        << DataRate()->NCOEdit->text().toStdString();
    ASSERT_TRUE(RunUntil([&] { return !FormRd->Busy(); }));
    ASSERT_TRUE(TypeText("NCOEdit", "7200000"));
    EXPECT_EQ(DataRate()->NCOEdit->text().toStdString(), "   7200000 Hz");
    // Another page, another output, and back.
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(SelectPage(DataRateTab));
    EXPECT_EQ(DataRate()->NCOEdit->text().toStdString(), "   7200000 Hz");
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul2Controller1"));
    EXPECT_EQ(DataRate()->NCOEdit->text().toStdString(), "   6000000 Hz"); // output 2 as queried
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul1Controller1"));
    EXPECT_EQ(DataRate()->NCOEdit->text().toStdString(), "   7200000 Hz");
    AnswerQuestion(true);
    ASSERT_TRUE(Click("LoadDataRatePgmButton"));
    ASSERT_TRUE(RunUntil([&] { return PanelColor(DataRate()->Panel84) == LoadGreen; })) << StatusLine();
    // Output 1, clock 7 200 000 Hz (0x006DDD00).
    EXPECT_TRUE(Contains(dev.Log(), {0x40, 0x00, 0x05, 0x01, 0x00, 0x6D, 0xDD, 0x00}));
    EXPECT_EQ(dev.Ip().Nco[0], 7200000u);
}

// The output clock and the PCR corrector commands while the device link waits
// for another answer: not sent, and the status line says so.
TEST_F(DevicePages, DataRateCommandsOnABusyLinkSayWhy)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(SelectPage(DataRateTab));
    // The device's answer to the query is held back: the link stays busy
    // until the test lets it go.
    LinkTiming.QueryWaitMs = 60000;
    dev.SetFaults({.Held = true});
    ASSERT_TRUE(Click("Button6"));
    ASSERT_TRUE(FormRd->Busy());
    const std::string busy =
        "The device link is busy with a device command !     The command was not sent: wait for its end, then repeat "
        "the command.";
    for (const char* button : {"LoadDataRatePgmButton", "PCRcorrButton"}) {
        SCOPED_TRACE(button);
        SetCaption(Window()->CommentLabel1, "");
        const size_t asked = QuestionsAsked().size();
        ASSERT_TRUE(Click(button));
        EXPECT_EQ(StatusLine(), busy);
        EXPECT_EQ(QuestionsAsked().size(), asked);
    }
    dev.SetFaults({});
    dev.ReleaseHeld();
    ASSERT_TRUE(RunUntil([&] { return !FormRd->Busy(); }, std::chrono::seconds(30)));
    for (const emu::Datagram& d : dev.Log())
        EXPECT_FALSE(d.Bytes.size() > 26 && d.Bytes[22] == 0xE0) << "a command went out on the busy link";
}

TEST_F(DevicePages, IpDiagnosticsCycleDrawsTheAnswerAndTheReportSavesAsShown)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    TDiagnosticsPage* d = Diagnostics();
    ASSERT_TRUE(d->Panel67->isVisible());
    ASSERT_TRUE(Click("SpeedButton32")); // Run
    EXPECT_FALSE(d->SpeedButton34->isEnabled());
    ASSERT_TRUE(RunUntil([&] { return d->LineSeries[1]->count() >= 2; }, std::chrono::seconds(15))) << StatusLine();
    // The emulator's answer: port filter 10 000 packets/s = 15 040 kbit/s; output 1
    // SDRAM 5 000 packets = 7 520 kbit, PSI 332 packets/s = 499 kbit/s, free 6 649
    // packets/s = 10 000 kbit/s, NCO 5 000 000 Hz with 188-byte packets.
    EXPECT_EQ(BarValue(d->Series1, 0), 15);
    EXPECT_EQ(BarValue(d->BarSeries1, 0), 7520);
    EXPECT_EQ(BarValue(d->BarSeries1, 1), 150);
    EXPECT_EQ(BarValue(d->BarSeries2, 0), 499);
    EXPECT_EQ(BarValue(d->BarSeries3, 0), 40000 - 10000 + 499);
    EXPECT_EQ(BarColour(d->BarSeries3, 0), ColorFromBgr(0x01E060)); // (96, 224, 1)
    // Output 2 reports an SDRAM overflow (flags bit 6): its bars turn red.
    EXPECT_EQ(BarColour(d->BarSeries1, 1), ColorFromBgr(0x0040FF));
    EXPECT_EQ(PanelColor(d->OutputPanels[2]), 0x0040F0u);
    EXPECT_EQ(d->LineSeries[1]->at(0), QPointF(0, 40000));
    EXPECT_EQ(d->LineSeries[1]->at(1), QPointF(1, 40000));
    EXPECT_EQ(d->AreaSeries[1]->upperSeries()->at(0), QPointF(0, 30499));
    EXPECT_EQ(d->LineSeries[2]->count(), 0); // output 2 not ticked
    EXPECT_EQ(BottomTitle(d->Chart1).toStdString(), "Data Rate: 15 040 kbit/s");
    EXPECT_EQ(d->Label85->text().toStdString(), "TS-1 Useful Data Rate max = 30 499 kbit/s");

    // Stop: at most one more query, then quiet.
    ASSERT_TRUE(Click("SpeedButton31"));
    EXPECT_TRUE(d->SpeedButton34->isEnabled());
    ASSERT_TRUE(RunUntil([&] { return LinkQuiet(); }));
    const size_t sent = dev.LogCount();
    RunFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(dev.LogCount(), sent);

    // The one-time report.
    ASSERT_TRUE(RunUntil([&] { return true; }));
    ASSERT_TRUE(Click("SpeedButton34"));
    ASSERT_TRUE(RunUntil([&] { return Text(d->Memo6).find("Write your comment here !") != std::string::npos; }))
        << Text(d->Memo6);
    const std::string report = Text(d->Memo6);
    EXPECT_EQ(report.rfind(" Diagnostics Report \n", 0), 0u) << report;
    EXPECT_NE(report.find(" Port Filter Input Data Rate \t15 040 000 bit/s"), std::string::npos) << report;

    // Saved as shown, one line per memo line, CR LF.
    const std::string file = PathOf("RemuxDoc/Diagnostics/report.txt");
    SaveDiagnosticsText(file);
    EXPECT_EQ(StatusLine(), "Diagnostics Report saved as  " + file);
    std::string expected;
    for (const QString& line : d->Memo6->toPlainText().split('\n'))
        expected += ToAnsi(line) + "\r\n";
    EXPECT_EQ(FileBytes(file), expected);
}

TEST_F(DevicePages, LeavingThePageStopsTheCycle)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    ASSERT_TRUE(Click("SpeedButton32"));
    ASSERT_TRUE(RunUntil([&] { return dev.LogCount() >= 1; }));
    ASSERT_TRUE(SelectPage(0));
    EXPECT_TRUE(Diagnostics()->SpeedButton31->isChecked());
    EXPECT_EQ(Window()->DiagnosticsTimer->Tag, 0);
    ASSERT_TRUE(RunUntil([&] { return LinkQuiet(); }));
    const size_t sent = dev.LogCount();
    RunFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(dev.LogCount(), sent);
}

TEST_F(DevicePages, SilentDeviceKeepsTheCycleGoingWithoutOverlappingExchanges)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    emu::Faults f;
    f.Silent = true;
    dev.SetFaults(f);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    LinkTiming.SendToWaitMs = TLinkTiming {}.SendToWaitMs; // measured below
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    ASSERT_TRUE(Click("SpeedButton32"));
    ASSERT_TRUE(RunUntil([&] { return dev.LogCount() >= 3; }, std::chrono::seconds(10)));
    ASSERT_TRUE(Click("SpeedButton31"));
    // Each query waited its full answer time before the next went out.
    const auto log = dev.Log();
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_GE(log[i].At - log[i - 1].At, std::chrono::milliseconds(900));
    EXPECT_NE(StatusLine().find("Device answer not received !"), std::string::npos) << StatusLine();
}

// The QZ-720x panel, shown by its controller view chosen from the View menu.
TEST_F(DevicePages, AsiDiagnosticsReportRunsTheStepsOnce)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    emu::AsiState s = dev.Asi();
    s.OutputInputs[0].Count = 1000;
    s.OutputInputs[1].Count = 2000;
    s.OutputInputs[1].Flags = 0x07; // overflow
    dev.SetAsi(s);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    TDiagnosticsPage* d = Diagnostics();
    ASSERT_TRUE(Click("SpeedButton44"));
    ASSERT_TRUE(RunUntil([&] { return TagOf(d->SpeedButton44) == 0; }, std::chrono::seconds(20)));
    // Five exchanges for a 7204: "Send ACK 1..3", "Read $0F  ", "Read $0E  ".
    const auto log = dev.Log();
    ASSERT_EQ(log.size(), 5u);
    const char* tags[] = {"Send ACK 1", "Send ACK 2", "Send ACK 3", "Read $0F  ", "Read $0E  "};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::string(log[i].Bytes.begin() + 8, log[i].Bytes.end()), tags[i]);
    EXPECT_EQ(d->Gauge6->value(), 1);
    EXPECT_FALSE(Window()->ASI_Diag_Timer->Enabled());
    const std::string report = Text(d->Memo7);
    EXPECT_EQ(report.rfind(" Diagnostics Report \n", 0), 0u) << report;
    EXPECT_NE(report.find(" Device Type \t\tQZ - 7204"), std::string::npos) << report;
    EXPECT_NE(report.find(" TS Input-1 Data Rate \t1 504 000 bit/s   (188/p)"), std::string::npos) << report;
    EXPECT_NE(report.find(" Write your comment here !"), std::string::npos);
    EXPECT_EQ(d->Label119->text().toStdString(), "Type: QZ-7204");
    EXPECT_EQ(BarValue(d->Series10, 0), 1504);
    EXPECT_EQ(BarValue(d->Series10, 1), 3008);
    EXPECT_EQ(BarColour(d->Series10, 1), ColorFromBgr(0x40F0));

    // Saved with the ASI view chosen.
    const std::string file = PathOf("asi.txt");
    SaveDiagnosticsText(file);
    std::string expected;
    for (const QString& line : d->Memo7->toPlainText().split('\n'))
        expected += ToAnsi(line) + "\r\n";
    EXPECT_EQ(FileBytes(file), expected);
}

// The FIFO gauge of the internal multiplexer counts packets up to 127: a
// 7208's fill of 120 stands on it as it is.
TEST_F(DevicePages, AsiFifoGaugeShowsUpTo127Packets)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    emu::AsiState s = dev.Asi();
    s.Type = 7208;
    s.FifoPackets = 120;
    dev.SetAsi(s);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    TDiagnosticsPage* d = Diagnostics();
    EXPECT_EQ(d->Gauge4->minimum(), 0);
    EXPECT_EQ(d->Gauge4->maximum(), 127);
    ASSERT_TRUE(Click("SpeedButton44"));
    ASSERT_TRUE(RunUntil([&] { return TagOf(d->SpeedButton44) == 0; }, std::chrono::seconds(20)));
    EXPECT_NE(d->Label99->text().toStdString().find("120"), std::string::npos) << d->Label99->text().toStdString();
    EXPECT_EQ(d->Gauge4->value(), 120);
    EXPECT_EQ(d->Gauge5->value(), 120);
}

TEST_F(DevicePages, AsiCycleLoopsOverTheModuleSteps)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    TDiagnosticsPage* d = Diagnostics();
    ASSERT_TRUE(Click("SpeedButton41"));
    ASSERT_TRUE(RunUntil([&] { return dev.LogCount() >= 6; }, std::chrono::seconds(20)));
    ASSERT_TRUE(Click("SpeedButton43"));
    const auto log = dev.Log();
    EXPECT_EQ(std::string(log[5].Bytes.begin() + 8, log[5].Bytes.end()), "Send ACK 1");
    EXPECT_FALSE(d->Memo7->isVisible());
    EXPECT_GE(TagOf(d->Chart6), 6);
    EXPECT_NE(d->Label109to118[4]->text().toStdString().find("Correct"), std::string::npos);
}

TEST_F(DevicePages, AsiViewFromTheViewMenu)
{
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    EXPECT_TRUE(Diagnostics()->Panel67->isVisible());
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    EXPECT_TRUE(Diagnostics()->Panel68->isVisible());
    EXPECT_FALSE(Diagnostics()->Panel67->isVisible());
    EXPECT_FALSE(Diagnostics()->Panel93->isVisible());
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
    EXPECT_TRUE(Diagnostics()->Panel93->isVisible());
    EXPECT_FALSE(Diagnostics()->Panel68->isVisible());
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    EXPECT_TRUE(Diagnostics()->Panel67->isVisible());
    EXPECT_FALSE(Diagnostics()->Panel93->isVisible());
}

// The multiformat panel goes when the analyzer view is chosen after it: the
// page shows the IP panel, the one the analyzer view shows.
TEST_F(DevicePages, AnalyzerViewAfterTheMultiformatViewHidesTheMultiformatPanel)
{
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
    EXPECT_TRUE(Diagnostics()->Panel93->isVisible());
    ASSERT_TRUE(ChooseMenu("View1", "ViewMulticastNetworkAnalyzer1"));
    EXPECT_FALSE(Diagnostics()->Panel93->isVisible());
    EXPECT_FALSE(Diagnostics()->Panel68->isVisible());
    EXPECT_TRUE(Diagnostics()->Panel67->isVisible());
    // From another page too: the Diagnostics page shows the IP panel when chosen.
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(ChooseMenu("View1", "ViewMulticastNetworkAnalyzer1"));
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    EXPECT_FALSE(Diagnostics()->Panel93->isVisible());
    EXPECT_TRUE(Diagnostics()->Panel67->isVisible());
}

TEST_F(DevicePages, MultiformatReportAndStatusCycle)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
    TDiagnosticsPage* d = Diagnostics();
    ASSERT_TRUE(Click("ASI6_Clear_SpeedButton"));
    ASSERT_TRUE(Click("ASI6_Diagnostics_SpeedButton"));
    ASSERT_TRUE(RunUntil([&] { return Text(d->Memo8).find("Programmer Id") != std::string::npos; })) << StatusLine();
    const std::string report = Text(d->Memo8);
    EXPECT_EQ(report.rfind(" Diagnostics Report \n", 0), 0u) << report;
    EXPECT_NE(report.find(" Version Number \t\tV 2.12"), std::string::npos) << report;
    // The status display from the same answer: SDRAM usage 1 234 packets = 1 855 kbit.
    EXPECT_EQ(BarValue(d->Series12, 0), 1855);
    EXPECT_EQ(d->Series14->count(), 1);
    // The report takes the input table's place; the rates, the packet format
    // and the clock source of the answer stay in view.
    EXPECT_FALSE(d->Panel85->isVisible());
    const std::pair<QLabel*, const char*> shown[] = {{d->Label183, "Input Data Rate: "},
                                                     {d->Label184, "Inserted Data Rate: "},
                                                     {d->Label185, "Output Data Rate: "},
                                                     {d->Label186, "Output Packet Format: "},
                                                     {d->Label187, "The Source of TS Clock: "}};
    for (const auto& [label, text] : shown) {
        const std::string name = label->objectName().toStdString();
        EXPECT_TRUE(label->isVisible()) << name;
        EXPECT_TRUE(Window()->rect().contains(QRect(label->mapTo(Window(), QPoint(0, 0)), label->size()))) << name;
        EXPECT_EQ(label->text().toStdString().rfind(text, 0), 0u) << name << ": " << label->text().toStdString();
    }

    // Saved with the multiformat view chosen.
    const std::string file = PathOf("mf.txt");
    SaveDiagnosticsText(file);
    std::string expected;
    for (const QString& line : d->Memo8->toPlainText().split('\n'))
        expected += ToAnsi(line) + "\r\n";
    EXPECT_EQ(FileBytes(file), expected);

    // The running cycle: a status request per tick, each drawn by the next.
    ASSERT_TRUE(Click("ASI6_Run_SpeedButton"));
    ASSERT_TRUE(RunUntil([&] { return d->Series14->count() >= 3; }, std::chrono::seconds(15)));
    ASSERT_TRUE(Click("ASI6_Stop_SpeedButton"));
    EXPECT_FALSE(Window()->ASI6Timer->Enabled());
    EXPECT_TRUE(Text(d->Memo8).empty()); // the status answers clear the report
}

TEST_F(DevicePages, SaveMenuItemReachable)
{
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    const std::string file = PathOf("menu.txt");
    ChooseFile(file);
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SaveDiagnosticstextfileas1"));
    EXPECT_EQ(StatusLine(), "Diagnostics Report saved as  " + file);
}

TEST_F(DevicePages, SaveCancelledAndUnwritable)
{
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    CancelFileDialog();
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SaveDiagnosticstextfileas1"));
    EXPECT_EQ(StatusLine(), "Save Diagnostics Report as ...     - Cancel.");
    const std::string file = PathOf("no/such/folder/report.txt");
    ChooseFile(file);
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SaveDiagnosticstextfileas1"));
    EXPECT_EQ(StatusLine(), "Cannot write  " + file);
}

TEST_F(DevicePages, AnotherDeviceEndsTheCycle)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    ASSERT_NO_FATAL_FAILURE(Use(dev));
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    ASSERT_TRUE(Click("SpeedButton32"));
    ASSERT_TRUE(RunUntil([&] { return Diagnostics()->LineSeries[1]->count() >= 1; }));
    QZnet.DeviceIp = "127.0.0.2"; // the device address was changed on the device panel
    ASSERT_TRUE(RunUntil([&] { return Diagnostics()->SpeedButton31->isChecked(); }, std::chrono::seconds(5)));
    EXPECT_EQ(Window()->DiagnosticsTimer->Tag, 0);
    EXPECT_FALSE(Window()->DiagnosticsTimer->Enabled());
}

// The charts as a user reads them in each view: no legend beside a chart,
// titles and axis titles whole, round ticks, and the port filter's bar
// labelled with its share of 1000 Mbit/s.
TEST_F(DevicePages, ChartsShowRoundTicksWholeTitlesTheBarLabelAndNoLegend)
{
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    TDiagnosticsPage* d = Diagnostics();
    // What the charts show at start: the port filter bar of 120 Mbit/s.
    ExpectChartsReadable(d->Panel67, "at start");
    EXPECT_EQ(BarLabel(d->Series1).toStdString(), "12 %");
    {
        emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
        ASSERT_NO_FATAL_FAILURE(Use(dev));
        ASSERT_TRUE(SelectPage(DiagnosticsTab));
        ASSERT_TRUE(Click("SpeedButton32"));
        ASSERT_TRUE(RunUntil([&] { return d->LineSeries[1]->count() >= 2; }, std::chrono::seconds(15)));
        ASSERT_TRUE(Click("SpeedButton31"));
        ExpectChartsReadable(d->Panel67, "IP cycle");
        // 15 Mbit/s: "1 %", drawn above the bar in a readable colour.
        EXPECT_EQ(BarLabel(d->Series1).toStdString(), "1 %");
        bool drawn = false;
        for (QGraphicsTextItem* t : ChartTexts(d->Chart1))
            if (t->toPlainText() == "1 %") {
                drawn = true;
                EXPECT_LT(t->defaultTextColor().lightness(), 100);
            }
        EXPECT_TRUE(drawn) << "no bar label in Chart1";
        ASSERT_TRUE(RunUntil([&] { return LinkQuiet(); }));
        ASSERT_TRUE(Click("SpeedButton34")); // the report beside a narrowed Chart5
        ASSERT_TRUE(RunUntil([&] { return Text(d->Memo6).find("Write your comment here !") != std::string::npos; }));
        RunFor(std::chrono::milliseconds(100));
        ExpectChartsReadable(d->Panel67, "IP report");
    }
    {
        emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
        emu::AsiState s = dev.Asi();
        s.OutputInputs[0].Count = 8000;
        dev.SetAsi(s);
        QZnet.CommandPort = dev.Port();
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
        ASSERT_TRUE(Click("SpeedButton41"));
        // Step 6 (the output multiplexer) has answered: 8 000 packets/s = 12 032 kbit/s.
        ASSERT_TRUE(RunUntil([&] { return BarValue(d->Series10, 0) == 12032; }, std::chrono::seconds(20)));
        ASSERT_TRUE(Click("SpeedButton43"));
        RunFor(std::chrono::milliseconds(100));
        ExpectChartsReadable(d->Panel68, "ASI cycle");
        // Each input's bar marked with its rate.
        bool marked = false;
        for (QGraphicsTextItem* t : ChartTexts(d->Chart6))
            marked = marked || t->toPlainText() == "12032";
        EXPECT_TRUE(marked) << "no mark on input 1's bar";
    }
    {
        emu::DeviceEmulator dev(emu::Kind::Multiformat);
        QZnet.CommandPort = dev.Port();
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
        ExpectChartsReadable(d->Panel93, "multiformat at start");
        ASSERT_TRUE(Click("ASI6_Clear_SpeedButton"));
        ASSERT_TRUE(Click("ASI6_Run_SpeedButton"));
        ASSERT_TRUE(RunUntil([&] { return TimeTrace(d->Series14)->Count() >= 3; }, std::chrono::seconds(15)));
        ASSERT_TRUE(Click("ASI6_Stop_SpeedButton"));
        RunFor(std::chrono::milliseconds(100));
        ExpectChartsReadable(d->Panel93, "multiformat cycle");
    }
}

// A long cycle keeps every point of the run (until Clear), but the charts are
// given only the points of their time window, and their bars stay the same
// items: what a chart holds does not grow with the run. The time axes move on
// as the Parts say: Chart10 by 60 after tick 70, Chart5 by 100 at tick 120.
TEST_F(DevicePages, ALongCycleKeepsEveryPointAndDrawsOnlyTheTimeWindow)
{
    LinkTiming.StepIntervalPercent = 1;
    LinkTiming.AnswerDelayMs = 1;
    TDiagnosticsPage* d = nullptr;
    {
        emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
        ASSERT_NO_FATAL_FAILURE(Use(dev));
        ASSERT_TRUE(SelectPage(DiagnosticsTab));
        d = Diagnostics();
        ASSERT_TRUE(Click("CheckBox57"));
        ASSERT_TRUE(Click("SpeedButton33"));
        ASSERT_TRUE(Click("SpeedButton32"));
        ASSERT_TRUE(RunUntil([&] { return TimeTrace(d->LineSeries[1])->Count() >= 3; }, std::chrono::seconds(30)));
        const std::set<QBarSet*> bars = SetsOf({d->Series1, d->BarSeries1, d->BarSeries2, d->BarSeries3});
        ASSERT_TRUE(RunUntil([&] { return TimeTrace(d->LineSeries[1])->Count() >= 125; }, std::chrono::seconds(120)));
        ASSERT_TRUE(Click("SpeedButton31"));
        ASSERT_TRUE(RunUntil([&] { return LinkQuiet(); }));
        EXPECT_EQ(SetsOf({d->Series1, d->BarSeries1, d->BarSeries2, d->BarSeries3}), bars);
        for (int n : {1, 2}) {
            const qsizetype count = TimeTrace(d->LineSeries[n])->Count();
            EXPECT_EQ(TimeTrace(d->AreaSeries[n])->Count(), count) << n;
            // The window 100 .. 220 and the point before it.
            ASSERT_GT(d->LineSeries[n]->count(), 0) << n;
            EXPECT_EQ(d->LineSeries[n]->at(0).x(), 99) << n;
            EXPECT_EQ(d->LineSeries[n]->count(), count - 99) << n;
            EXPECT_EQ(d->AreaSeries[n]->upperSeries()->count(), count - 99) << n;
        }
        EXPECT_EQ(TimeTrace(d->LineSeries[3])->Count(), 0); // output 3 not ticked
    }
    {
        emu::DeviceEmulator dev(emu::Kind::Multiformat);
        QZnet.CommandPort = dev.Port();
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
        ASSERT_TRUE(Click("ASI6_Clear_SpeedButton"));
        ASSERT_TRUE(Click("ASI6_Run_SpeedButton"));
        ASSERT_TRUE(RunUntil([&] { return TimeTrace(d->Series14)->Count() >= 3; }, std::chrono::seconds(30)));
        const std::set<QBarSet*> bars = SetsOf({d->Series11, d->Series12, d->BarSeries4, d->BarSeries5});
        ASSERT_TRUE(RunUntil([&] { return TimeTrace(d->Series14)->Count() >= 75; }, std::chrono::seconds(120)));
        ASSERT_TRUE(Click("ASI6_Stop_SpeedButton"));
        RunFor(std::chrono::milliseconds(100));
        EXPECT_EQ(SetsOf({d->Series11, d->Series12, d->BarSeries4, d->BarSeries5}), bars);
        // A point a tick (the first tick has no answer to show yet).
        const TTimeTrace* kept = TimeTrace(d->Series14);
        const qsizetype n = kept->Count();
        const int last = static_cast<int>(kept->At(n - 1).x());
        EXPECT_EQ(last - kept->At(0).x(), n - 1);
        EXPECT_EQ(TimeTrace(d->Series13)->Count(), n);
        // The window 60 .. 130 and the point before it.
        ASSERT_GT(d->Series14->count(), 0);
        EXPECT_EQ(d->Series14->at(0).x(), 59);
        EXPECT_EQ(d->Series14->count(), last - 58);
        EXPECT_EQ(d->Series13->upperSeries()->count(), last - 58);
        // Clear empties the run.
        ASSERT_TRUE(Click("ASI6_Clear_SpeedButton"));
        EXPECT_EQ(kept->Count(), 0);
        EXPECT_EQ(d->Series14->count(), 0);
    }
}
