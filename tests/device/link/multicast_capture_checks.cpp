// Direct multicast capture. This program runs inside a user and network
// namespace of its own (made by CaptureMulticast.RunsInOwnNetworkNamespace),
// where loopback is up and routes 224.0.0.0/4.
#include "fixtures/CaptureTestSupport.h"

#include <gtest/gtest.h>

using namespace captest;

namespace {

class MulticastCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpCapture(Link, Main, Completed);
        ASSERT_EQ(QZnet.ReceiverErrors, 0);
        ControllerType = 0;
        QZnet.InputMulticast = true;
        QZnet.InputGroupIp = "239.1.2.3";
        QZnet.InputPort = FreeUdpPort();
        QZnet.SampleTarget = 1'000'000;
        QZnet.SampleTimeLimit = 5000;
        QZnet.RequestState = static_cast<int32_t>(0x80010001u);
        // Leaves room for the last datagram, which may run past the target.
        QZnet.SampleStream.SetSize(QZnet.SampleTarget + 2000);
        SelectedIp = 1;
        InGrid[1].Address = "239.1.2.3";
        InGrid[1].Port = QZnet.InputPort;
        InGrid[1].Flags = 1;
    }
    void TearDown() override { Link.Shutdown(); }

    MainQueue Main;
    bool Completed = false;
    TSampleCapture Link;
};

TEST_F(MulticastCapture, TheGroupIsJoinedCapturedAndAnalysed)
{
    std::vector<uint8_t> ts = TestStream(3000);
    TsSender sender(ts, "239.1.2.3", static_cast<uint16_t>(QZnet.InputPort));
    ASSERT_TRUE(Link.StartGetSample());
    EXPECT_EQ(QZnet.InputGroupAddr, 0x030201EFu);
    ASSERT_TRUE(Main.RunUntil([this] { return Completed; }, 8000));
    EXPECT_EQ(QZnet.AnswerStatus, 1316);
    EXPECT_GE(QZnet.SampleStream.Position(), QZnet.SampleTarget);
    QZnet.WorkStream.SetSize(QZnet.SampleStream.Size());
    QZnet.ScratchStream.SetSize(100000);
    TAnalysisView view;
    AnalyzeTsSample(view);
    ASSERT_EQ(CountTSReports(QZnet.SourceReportStream), 1);
    EXPECT_EQ(ReportPids(1), TestPids());
}

TEST_F(MulticastCapture, ASilentGroupGivesNothing)
{
    // No sender uses this group, so the receive wait runs out.
    QZnet.InputGroupIp = "239.9.9.9";
    ASSERT_TRUE(Link.StartGetSample());
    ASSERT_TRUE(Main.RunUntil([this] { return Completed; }, 8000));
    EXPECT_EQ(QZnet.AnswerStatus, 0);
    EXPECT_EQ(QZnet.SampleStream.Position(), 0);
    // Ticks are 10 ms; one tick less is accepted for a wait that is counted short.
    EXPECT_GE(QZnet.TickCount, CaptureTiming.ReceiveWaitMs / 10 - 1);
}

} // namespace
