// The analyzer run: modes, request-state codes, the input list, the order of
// the inputs, stop and end; and whole automatic runs over real captures.
#include "fixtures/CaptureTestSupport.h"

#include "analysis/AnalyzerSequencing.h"
#include "common/StreamHelpers.h"
#include "emulator/CaptureStreamer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace captest;

namespace {

// Plays the analyzer window for the sequencing code. Each call leaves a trace in a field, and no
// capture takes place unless OnCapture is set, so the tests call AnalyzerSampleDone by hand to
// play the end of a capture and move the run on.
struct RecordingView : TAnalyzerView {
    std::vector<std::string> Lines;
    std::string Comment;
    int32_t Gauge = 0, GaugeMax = 0, GaugeStep = 0;
    uint32_t GaugeColor = 0;
    bool GaugeTimer = false, StartAutoEnabled = true, Stop = false;
    int AutoEnded = 0, ManualEnded = 0, Captures = 0, AsiCaptures = 0, GridRefreshes = 0;
    int32_t AsiInput = 1;
    bool Refuse = false;
    std::vector<int32_t> CaptureStates;
    std::function<bool()> OnCapture; // a real capture; default records only

    void AddLine(const AnsiString& l) override { Lines.push_back(l); }
    void ClearLines() override { Lines.clear(); }
    // Clamped to GaugeMax, so a position set before the maximum is cut to 0 and the order of the
    // two calls shows in the result.
    void SetGauge(int32_t p) override { Gauge = std::min(p, GaugeMax); }
    void SetGaugeMaximum(int32_t m) override { GaugeMax = m; }
    void SetGaugeColor(uint32_t c) override { GaugeColor = c; }
    void SetComment(const AnsiString& t) override { Comment = t; }
    bool StopRequested() override { return Stop; }
    void StopGaugeTimer() override { GaugeTimer = false; }
    int32_t GaugePosition() override { return Gauge; }
    void FillGauge() override { Gauge = GaugeMax; }
    void StartGaugeTimer(int32_t step) override
    {
        GaugeTimer = true;
        GaugeStep = step;
    }
    void SetStartAutoEnabled(bool on) override { StartAutoEnabled = on; }
    void ShowAutoRunEnded() override { ++AutoEnded; }
    void ShowManualRunEnded() override { ++ManualEnded; }
    void RefreshInputGrid() override { ++GridRefreshes; }
    int32_t SourceReportId() override { return 4711; }
    int32_t ManualAsiInput() override { return AsiInput; }
    AnsiString NowText() override { return "2026-12-17   02:40:00"; }
    // Keeps QZnet.RequestState as it stands at the moment of the call, so the run must have set
    // the state before it asks for the capture. A refused capture is counted and recorded too.
    bool StartGetSample() override
    {
        ++Captures;
        CaptureStates.push_back(QZnet.RequestState);
        return Refuse ? false : (OnCapture ? OnCapture() : true);
    }
    bool StartGetSample2() override
    {
        ++AsiCaptures;
        CaptureStates.push_back(QZnet.RequestState);
        return Refuse ? false : (OnCapture ? OnCapture() : true);
    }
    // Compares whole lines, tabs and trailing blanks included; a line that merely contains the
    // text does not count.
    bool Has(const std::string& l) const { return std::find(Lines.begin(), Lines.end(), l) != Lines.end(); }
    std::string Text() const
    {
        std::string t;
        for (const auto& l : Lines)
            t += l + "\n";
        return t;
    }
};

// The run works on globals (QZnet, InGrid, ControllerType, SelectedIp, SelectedAsi) that outlive a
// test, so SetUp puts them back each time. Rows start disabled in Normal mode, and a test enables
// the ones it needs through bit 0 of Flags.
class Sequencing : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateQZnetStreams(QZnet);
        InitSourceReport(QZnet.SourceReportStream, 1);
        // Rows count from 1 up to and including InputListSize. Each row gets a port of its own,
        // 57000 + i, so two rows clash only where a test makes them.
        for (int i = 1; i <= InputListSize; ++i) {
            InGrid[i] = TInGrid {};
            InGrid[i].Address = "239.0.0." + std::to_string(i);
            InGrid[i].Port = 57000 + i;
            InGrid[i].Name = "TS " + std::to_string(i);
        }
        ControllerType = 0;
        SelectedIp = 1;
        SelectedAsi = 0;
        QZnet.AnalyzerMode = amNormal;
        // The end of a run clears this flag, so it has to be raised again for the next test.
        QZnet.AnalyzerPending = true;
    }
    RecordingView View;
};

TEST(AnalyzerModes, SizesTargetsLimitsAndGaugeSteps)
{
    // The wanted values stand in the order sample size, scratch size, target, time limit, gauge
    // step. The manual rows scale with m in megabytes: the sample is 2,000,000 + 1,000,000 * m,
    // the scratch 25,000 * m, the target 1,025,000 * m, the limit 1,000 * m ms and the step 90 / m
    // rounded down, so m = 50 gives 1. In each row the target stays below the sample size.
    struct {
        int32_t mode, m;
        TAnalyzerModeSettings want;
    } cases[] = {
        {amManual, 10, {12000000, 250000, 10250000, 10000, 9}},
        {amManual, 50, {52000000, 1250000, 51250000, 50000, 1}},
        {amManual, 0, {3000000, 25000, 1025000, 1000, 90}}, // held at 1 MB
        {amFast, 10, {11000000, 250000, 5125000, 5000, 15}},
        {amNormal, 10, {21000000, 500000, 20500000, 20000, 5}},
        {amDeep, 10, {52000000, 1500000, 51250000, 50000, 2}},
    };
    for (auto c : cases) {
        TAnalyzerModeSettings s = AnalyzerModeSettings(c.mode, c.m);
        EXPECT_EQ(s.SampleSize, c.want.SampleSize) << c.mode << "/" << c.m;
        EXPECT_EQ(s.ScratchSize, c.want.ScratchSize) << c.mode << "/" << c.m;
        EXPECT_EQ(s.Target, c.want.Target) << c.mode << "/" << c.m;
        EXPECT_EQ(s.TimeLimitMs, c.want.TimeLimitMs) << c.mode << "/" << c.m;
        EXPECT_EQ(s.GaugeStep, c.want.GaugeStep) << c.mode << "/" << c.m;
    }
    CreateQZnetStreams(QZnet);
    // Applying a mode resizes the streams, so they have to exist first. The sample and work
    // streams get the same size; the target and the time limit go into QZnet.
    ApplyAnalyzerMode(amManual, 50);
    EXPECT_EQ(QZnet.SampleStream.Size(), 52000000);
    EXPECT_EQ(QZnet.WorkStream.Size(), 52000000);
    EXPECT_EQ(QZnet.ScratchStream.Size(), 1250000);
    EXPECT_EQ(QZnet.SampleTarget, 51250000);
    EXPECT_EQ(QZnet.SampleTimeLimit, 50000);
}

TEST(AnalyzerCodes, RowsInputsAndCounters)
{
    // An IP state has bit 31 set, the row from bit 16 up and the counter in the low 16 bits. The
    // top bit makes the signed value negative, hence the cast before comparing.
    EXPECT_EQ(static_cast<uint32_t>(IpAnalyzerState(3, 1)), 0x80030001u);
    // Row 256 and counter 300 both need more than a byte: the state is 0x8100012C, and neither
    // part may spill into the other.
    EXPECT_EQ(IpAnalyzerRow(IpAnalyzerState(256, 300)), 256);
    EXPECT_EQ(IpAnalyzerCounter(IpAnalyzerState(256, 300)), 300);
    // An ASI state carries bit 30 as well as bit 31, which tells it from an IP state.
    EXPECT_EQ(static_cast<uint32_t>(AsiAnalyzerState(3, 1)), 0xC0030001u);
    EXPECT_EQ(AsiAnalyzerInput(AsiAnalyzerState(8, 2)), 8);
    EXPECT_TRUE(IsIpAnalyzerCode(IpAnalyzerState(256, 300)));
    EXPECT_FALSE(IsIpAnalyzerCode(TsFileAnalyzerState));
    EXPECT_TRUE(IsAsiAnalyzerCode(AsiAnalyzerState(8, 2)));
    EXPECT_FALSE(IsAsiAnalyzerCode(IpAnalyzerState(1, 1)));
}

TEST(InputList, TypedPortsAndAddresses)
{
    struct {
        const char* text;
        int32_t port;
    } ports[] = {{"abc", 57000}, {"70000", 65535}, {" 58 000", 58}, {"port 1234", 1234}, {"0", 0}};
    // The first run of digits counts and what stands before it is skipped, so " 58 000" stops at
    // the inner blank and gives 58. Text without digits gives 57000, too large a number is cut to
    // 65535, and a typed 0 stays 0.
    for (auto c : ports)
        EXPECT_EQ(PortFromText(c.text), c.port) << c.text;
    // Blanks and leading zeros go, and a part above 255 is held at 255.
    EXPECT_EQ(AddressFromText(" 239.001.2.300"), "239.1.2.255");
    EXPECT_TRUE(IsMulticastText("224.0.0.1"));
    EXPECT_TRUE(IsMulticastText("239.255.1.1"));
    // The last address below the multicast range, which starts at 224.0.0.0.
    EXPECT_FALSE(IsMulticastText("223.255.255.255"));
    EXPECT_FALSE(IsMulticastText("192.168.1.20"));
}

TEST_F(Sequencing, EnabledRowsAreSampledInOrderThenTheRunEnds)
{
    InGrid[3].Flags = 1;
    InGrid[7].Flags = 1;
    InGrid[5].Flags = 0x30000000; // marks of an earlier run, not enabled
    StartIpAutoAnalyzer(View, 10);
    // The start clears old marks on rows it is not going to sample as well.
    EXPECT_EQ(InGrid[5].Flags, 0u);
    // Each stream to be sampled takes 100 on the gauge, so two enabled rows make 200.
    EXPECT_EQ(View.GaugeMax, 200);
    EXPECT_TRUE(View.Has(" Port Violation \t\t\tNot found"));
    EXPECT_TRUE(View.Has(" Number of Transport Streams \t2"));
    EXPECT_TRUE(View.Has(" Date \t\t\t\t2026-12-17   02:40:00"));
    EXPECT_TRUE(View.Has(" Transport Stream Source \t\tIP Network"));
    EXPECT_FALSE(View.StartAutoEnabled);
    EXPECT_TRUE(View.GaugeTimer);
    EXPECT_EQ(View.GaugeStep, 5);
    EXPECT_EQ(View.GaugeColor, GaugeRunColor);
    EXPECT_EQ(QZnet.SampleTarget, 20500000);
    ASSERT_EQ(View.Captures, 1);
    // Row 3 with counter 1. The same counter numbers the report heading checked below.
    EXPECT_EQ(static_cast<uint32_t>(View.CaptureStates[0]), 0x80030001u);
    EXPECT_TRUE(View.Has(" <<<<<<<<<<<<<<<       Report - 1\t>>>>>>>>>>>>>>>"));
    EXPECT_TRUE(View.Has(" Transport Stream Name \t\tTS 3"));
    EXPECT_TRUE(View.Has(" Port Number\t\t\t57 003  (Input - 3)"));
    EXPECT_TRUE(View.Has(" Multicast IP Address \t\t239.0.0.3"));
    EXPECT_EQ(QZnet.InputPort, 57003);
    EXPECT_TRUE(QZnet.InputMulticast);
    EXPECT_EQ(QZnet.InputGroupIp, "239.0.0.3");
    // A capture starts at (counter - 1) * 100 + 2 on the gauge: 2 for the first stream, 102 for
    // the second.
    EXPECT_EQ(View.Gauge, 2);

    QZnet.SampleStream.SetPosition(0); // the capture got nothing
    // This call carries the run on: it looks for the next enabled row after the one just sampled
    // and starts its capture. An empty sample does not end the run, and rows 4 to 6 are passed
    // over, so the state is row 7 with counter 2.
    AnalyzerSampleDone(View);
    ASSERT_EQ(View.Captures, 2);
    EXPECT_EQ(static_cast<uint32_t>(View.CaptureStates[1]), 0x80070002u);
    EXPECT_TRUE(View.Has(" <<<<<<<<<<<<<<<       Report - 2\t>>>>>>>>>>>>>>>"));
    EXPECT_EQ(View.Gauge, 102);

    // No enabled row follows 7, so this call ends the run and starts no third capture.
    AnalyzerSampleDone(View);
    EXPECT_EQ(View.Captures, 2);
    EXPECT_EQ(View.AutoEnded, 1);
    EXPECT_EQ(View.Comment, "End of Auto Analyzer process");
    EXPECT_FALSE(View.GaugeTimer);
    EXPECT_EQ(View.Gauge, View.GaugeMax);
    EXPECT_EQ(View.GaugeColor, GaugeDoneColor);
    EXPECT_FALSE(QZnet.AnalyzerPending);
    // The end of the run gives up the buffers, so a later run has to size them anew.
    EXPECT_EQ(QZnet.SampleStream.Size(), 0);
    EXPECT_EQ(QZnet.WorkStream.Size(), 0);
    EXPECT_EQ(QZnet.ScratchStream.Size(), 0);
}

TEST_F(Sequencing, DuplicatePortsAreReportedAndStillSampled)
{
    InGrid[2].Flags = 1;
    InGrid[2].Port = 58000;
    InGrid[9].Flags = 1;
    InGrid[9].Port = 58000;
    InGrid[4].Port = 58000; // disabled: no clash
    InGrid[9].Address = "192.168.1.9";
    StartIpAutoAnalyzer(View, 10);
    EXPECT_TRUE(View.Has(" Port Violation on Input 2\t\tPort: 58 000")) << View.Text();
    EXPECT_TRUE(View.Has(" Port Violation on Input 9\t\tPort: 58 000"));
    EXPECT_FALSE(View.Has(" Port Violation on Input 4\t\tPort: 58 000"));
    // Bit 31 marks the clash and bit 0 keeps the row enabled. Losing bit 0 here would drop the row
    // from the run.
    EXPECT_EQ(InGrid[2].Flags, 0x80000001u);
    EXPECT_EQ(InGrid[9].Flags, 0x80000001u);
    EXPECT_EQ(InGrid[4].Flags, 0u);
    AnalyzerSampleDone(View);
    ASSERT_EQ(View.Captures, 2);
    // The clash does not stop row 9 from being sampled. Its address is unicast, so it is taken as
    // the sender's address and the multicast flag goes off.
    EXPECT_EQ(IpAnalyzerRow(View.CaptureStates[1]), 9);
    EXPECT_TRUE(View.Has(" Unicast IP Address \t\t192.168.1.9 - Sender"));
    EXPECT_FALSE(QZnet.InputMulticast);
    EXPECT_EQ(QZnet.InputSenderIp, "192.168.1.9");
}

TEST_F(Sequencing, NoEnabledRowEndsAtOnce)
{
    // The search for a first row finds none, so the run ends inside the start call, without any
    // AnalyzerSampleDone.
    StartIpAutoAnalyzer(View, 10);
    EXPECT_EQ(View.Captures, 0);
    EXPECT_EQ(View.AutoEnded, 1);
    EXPECT_EQ(View.Comment, "End of Auto Analyzer process");
}

TEST_F(Sequencing, ManualModeSamplesTheSelectedRowWhateverItsFlags)
{
    QZnet.AnalyzerMode = amManual;
    SelectedIp = 12;
    InGrid[12].Flags = 0x80000000; // disabled, marked
    InGrid[3].Flags = 1;
    View.Stop = true; // the Stop button is down during a manual sample
    StartIpAutoAnalyzer(View, 2);
    EXPECT_TRUE(View.Has(" Selected Input of IP Address List \tInput - 12"));
    EXPECT_EQ(View.GaugeMax, 100);
    // The size of 2 MB gives a step of 90 / 2 = 45 and a target of 2 * 1,025,000 bytes. The gauge
    // runs to 100 because a manual run has one stream.
    EXPECT_EQ(View.GaugeStep, 45);
    ASSERT_EQ(View.Captures, 1);
    EXPECT_EQ(static_cast<uint32_t>(View.CaptureStates[0]), 0x800C0001u);
    // The mark is gone and the enable bit is set. Row 3 is enabled too, yet the single capture
    // goes to row 12 (0x0C in the state).
    EXPECT_EQ(InGrid[12].Flags, 1u);
    EXPECT_GE(View.GridRefreshes, 1);
    EXPECT_EQ(QZnet.SampleTarget, 2050000);
    // Released before the sample is reported done, so that the run takes its normal manual ending.
    View.Stop = false;
    AnalyzerSampleDone(View);
    EXPECT_EQ(View.Captures, 1);
    EXPECT_EQ(View.ManualEnded, 1);
    EXPECT_EQ(View.Comment, "End of Manual Analyzer process");
    EXPECT_EQ(View.Gauge, 100);
    EXPECT_EQ(QZnet.SampleStream.Size(), 0);
}

TEST_F(Sequencing, StopEndsTheRunAfterTheCaptureUnderWay)
{
    InGrid[1].Flags = 1;
    InGrid[2].Flags = 1;
    StartIpAutoAnalyzer(View, 10);
    ASSERT_EQ(View.Captures, 1);
    View.Stop = true;
    // Stop is looked at when the capture is done: row 2 is enabled and would be next, but is not
    // sampled.
    AnalyzerSampleDone(View);
    EXPECT_EQ(View.Captures, 1);
    EXPECT_TRUE(View.Has(" User Stop !"));
    EXPECT_FALSE(View.GaugeTimer);
}

TEST_F(Sequencing, ARefusedCaptureEndsTheRun)
{
    InGrid[1].Flags = 1;
    // StartGetSample returns false, so no completion will follow; the run has to end within the
    // start call.
    View.Refuse = true;
    StartIpAutoAnalyzer(View, 10);
    EXPECT_EQ(View.AutoEnded, 1);
}

TEST_F(Sequencing, AsiRunOverTheSelectedInputs)
{
    ControllerType = 2;
    QZnet.DeviceIp = "10.123.13.20";
    QZnet.CommandPort = 56941;
    QZnet.TsPort = 59941;
    // One bit for each input, bit 0 for input 1.
    SelectedAsi = 0x01;
    StartAsiAutoAnalyzer(View, 10);
    EXPECT_TRUE(View.Has(" Enabled ASI Inputs \t\t1,  "));
    EXPECT_TRUE(View.Has(" Number of Transport Streams \t1"));
    EXPECT_TRUE(View.Has(" Device IP Address \t\t\t10.123.13.20"));
    EXPECT_TRUE(View.Has(" Communication Port \t\t56 941"));
    EXPECT_TRUE(View.Has(" Transport Stream Port \t\t59 941"));
    EXPECT_TRUE(View.Has(" Transport Stream Source \t\tQZ-720x ASI Remux"));
    ASSERT_EQ(View.AsiCaptures, 1);
    EXPECT_EQ(static_cast<uint32_t>(View.CaptureStates[0]), 0xC0010001u);
    EXPECT_EQ(View.Comment, "Sampling Input - 1 ....");
    AnalyzerSampleDone(View);
    EXPECT_EQ(View.AsiCaptures, 1);
    EXPECT_EQ(View.AutoEnded, 1);
    EXPECT_EQ(View.Lines.back(), " ");

    // Inputs 2, 5 and 8 in turn.
    RecordingView v2;
    // 0x92 is binary 1001 0010: bits 1, 4 and 7, so inputs 2, 5 and 8.
    SelectedAsi = 0x92;
    StartAsiAutoAnalyzer(v2, 10);
    AnalyzerSampleDone(v2);
    AnalyzerSampleDone(v2);
    // The first two calls lead on to inputs 5 and 8; this third one finds no further input and
    // ends the run.
    AnalyzerSampleDone(v2);
    ASSERT_EQ(v2.CaptureStates.size(), 3u);
    EXPECT_EQ(static_cast<uint32_t>(v2.CaptureStates[0]), 0xC0020001u);
    EXPECT_EQ(static_cast<uint32_t>(v2.CaptureStates[1]), 0xC0050002u);
    EXPECT_EQ(static_cast<uint32_t>(v2.CaptureStates[2]), 0xC0080003u);
    EXPECT_TRUE(v2.Has(" Enabled ASI Inputs \t\t2,  5,  8,  "));
    EXPECT_EQ(v2.AutoEnded, 1);
}

TEST_F(Sequencing, ManualAsiRunSamplesTheComboBoxInput)
{
    ControllerType = 2;
    QZnet.AnalyzerMode = amManual;
    // SelectedAsi is 0 here, so the input can come only from the view. It counts from 1.
    View.AsiInput = 3; // ComboBox1 on its third item
    StartAsiAutoAnalyzer(View, 10);
    EXPECT_TRUE(View.Has(" Analyzer Mode \t\t\tManual"));
    ASSERT_EQ(View.AsiCaptures, 1);
    EXPECT_EQ(static_cast<uint32_t>(View.CaptureStates[0]), 0xC0030001u);
    EXPECT_EQ(View.Comment, "Sampling Input - 3 ....");
    AnalyzerSampleDone(View);
    EXPECT_EQ(View.ManualEnded, 1);
}

// A whole automatic run over three unicast inputs, the second one silent,
// through real captures: the silent input gets its report lines and the run
// goes on to the third.
TEST_F(Sequencing, AutomaticRunOverThreeInputsOneSilent)
{
    MainQueue main;
    bool completed = false;
    TSampleCapture link;
    SetUpCapture(link, main, completed);
    QZnet.AnalyzerMode = amFast;
    std::vector<uint8_t> ts = TestStream(3000);
    std::vector<std::unique_ptr<TsSender>> senders;
    for (int row : {1, 2, 3}) {
        InGrid[row].Address = "127.0.0.1";
        InGrid[row].Port = FreeUdpPort();
        InGrid[row].Flags = 1;
        if (row != 2)
            senders.push_back(std::make_unique<TsSender>(ts, "127.0.0.1", static_cast<uint16_t>(InGrid[row].Port)));
    }
    // Set at each capture and not once up front, because starting the run applies the Fast mode's
    // own target of 5,125,000 bytes.
    View.OnCapture = [&] {
        // The Fast mode's 5 MB would take long at the senders' pace: 1 MB.
        QZnet.SampleTarget = 1'000'000;
        return link.StartGetSample();
    };
    bool ended = false;
    int samples = 0;
    // AnalyzerSampleDone calls View.OnCapture again for the next row, so each completion starts
    // the following capture and the run drives itself until AutoEnded rises.
    link.OnComplete = [&] {
        // What AnswerTimer's dispatch does with an analyzer sample.
        ASSERT_GE(QZnet.AnswerStatus, 0);
        ++samples;
        AnalyzerSampleDone(View);
        ended = View.AutoEnded > 0;
    };
    StartIpAutoAnalyzer(View, 10);
    ASSERT_TRUE(main.RunUntil([&] { return ended; }, 45000)) << View.Text();
    // The silent input completes as well, though it brings no data; without that completion the
    // run would hang at row 2.
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(View.Captures, 3);
    EXPECT_TRUE(View.Has(" <<<<<<<<<<<<<<<       Report - 3\t>>>>>>>>>>>>>>>"));
    EXPECT_EQ(View.Comment, "End of Auto Analyzer process");
    // Reports of the two live inputs, with the stream's PIDs.
    ASSERT_EQ(CountTSReports(QZnet.SourceReportStream), 2) << View.Text();
    // Reports are counted by what was stored, not by row: the second one belongs to row 3, since
    // the silent row 2 left none.
    EXPECT_EQ(ReportPids(1), TestPids());
    EXPECT_EQ(ReportPids(2), TestPids());
    // The silent one is reported between them.
    auto at = [&](const std::string& l) {
        // Gives the line's index, or Lines.size() if it is missing. The check for the Report - 3
        // heading above rules that out for the later line.
        return std::find(View.Lines.begin(), View.Lines.end(), l) - View.Lines.begin();
    };
    const auto second = at(" <<<<<<<<<<<<<<<       Report - 2\t>>>>>>>>>>>>>>>");
    const auto third = at(" <<<<<<<<<<<<<<<       Report - 3\t>>>>>>>>>>>>>>>");
    // At least five lines have to stand between the two headings.
    EXPECT_LT(second + 5, third) << View.Text();
}

} // namespace
