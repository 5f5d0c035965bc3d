// Sample capture over real UDP on 127.0.0.1: the frames, the receiver
// binding, the direct road through Undrosa, the IP remultiplexer and ASI roads
// against the capture device of the emulator, and the hand-over to the sample
// analysis.
#include "emulator/CaptureStreamer.h"
#include "fixtures/CaptureTestSupport.h"

#include "common/StreamHelpers.h"

#include <gtest/gtest.h>

using namespace captest;

namespace {

// Turns each byte into two hex digits and a space, so that a failed frame comparison prints
// readable bytes. The loop variable is unsigned because a plain char such as 0xFE may be negative
// and would index before the digit table.
std::string Hex(const std::string& s)
{
    static const char* d = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
        h += d[c >> 4];
        h += d[c & 15];
        h += ' ';
    }
    return h;
}

// Builds the string byte by byte from ints, so zero bytes stay in it; a string made from a plain
// literal would end at the first one.
std::string Raw(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s += static_cast<char>(v);
    return s;
}

// The frames as their layouts give them, written out byte for byte.
const std::string LinkHead = std::string("HBLink_Tovernalis-Net") + '\x01';
// Hi and Lo split a port for frames that carry the high byte first: 59941 is 0xEA25, so Hi gives
// 0xEA and Lo gives 0x25.
uint8_t Hi(int v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }
uint8_t Lo(int v) { return static_cast<uint8_t>(v & 0xFF); }
// The expected start frame is assembled here without the code under test, so an error there cannot
// cancel out. Multicast changes one byte, 0x61 instead of 0x21. The lengths add up to 22 + 8 + 7 +
// 12 + 4 + 6 + 20 + 4 + 2 + 4 = 89 bytes.
std::string StartFrameBytes(bool multicast, int inputPort, std::initializer_list<int> group,
                            std::initializer_list<int> device, int tsPort)
{
    return LinkHead + Raw({0x40, 0x00, 0x05, 0x00, 0x01, 0x7D, 0x78, 0x40}) +
           Raw({0x42, 0x00, 0x14, 0x00, multicast ? 0x61 : 0x21, Hi(inputPort), Lo(inputPort)}) +
           std::string(12, '\0') + Raw(group) + Raw({0x30, 0x00, 0x1D, 0x00, 0x02, 0xE2}) + std::string(20, '\0') +
           Raw(device) + Raw({Hi(tsPort), Lo(tsPort)}) + Raw({0x03, 0x00, 0x01, 0x00});
}
// Has to stay below LinkHead: strings at namespace scope are initialised in the order of their
// definitions. The length is 22 + 12 = 34 bytes.
const std::string StopFrameBytes = LinkHead + Raw({0x31, 0, 1, 0, 0x41, 0, 1, 0, 0x03, 0, 1, 0});
// The number n appears twice, as a byte after 0x11 and as the last character of the text. The two
// bytes after the mask are 0xFF for SetOut1 and 0x00 for the other.
std::string SetOutBytes(int n, int mask)
{
    return std::string("QZ-Net") + Raw({0x11, n, mask, n == 1 ? 0xFF : 0x00, n == 1 ? 0xFF : 0x00}) + "SetOut" +
           std::to_string(n);
}
// Both texts are 12 characters long, so either frame has 6 + 3 + 12 + 4 = 25 bytes.
std::string SendTsBytes(bool send, int tsPort)
{
    return std::string("QZ-Net") + Raw({send ? 0x02 : 0x01, 0x00, 0x00}) + (send ? "Send TS toMe" : "DoNotSend TS") +
           Raw({Hi(tsPort), Lo(tsPort), 0x00, 0x00});
}
// Copies by iterators, so zero bytes inside a logged frame are kept for the comparison.
std::string Logged(const std::vector<uint8_t>& d) { return std::string(d.begin(), d.end()); }

TEST(CaptureFrames, StartFrameCarriesInputAndDestination)
{
    // Both modes get the same group address, so the mode byte is the only place where the two
    // expected frames differ.
    for (bool multicast : {false, true}) {
        std::string f = CaptureStartFrame(multicast, 57001, "239.1.2.3", "192.168.1.20", 59941);
        std::string want = StartFrameBytes(multicast, 57001, {239, 1, 2, 3}, {192, 168, 1, 20}, 59941);
        ASSERT_EQ(f.size(), 89u);
        EXPECT_EQ(Hex(f), Hex(want)) << "multicast " << multicast;
    }
    std::string stop = CaptureStopFrame();
    EXPECT_EQ(Hex(stop), Hex(StopFrameBytes));
    EXPECT_EQ(stop.size(), 34u);
}

// The mask has one bit per ASI input, counted from 1, and is empty for numbers outside 1 to 8.
TEST(CaptureFrames, AsiMarkerFramesAndMask)
{
    struct {
        int input;
        uint8_t mask;
    } cases[] = {{1, 0x01}, {3, 0x04}, {8, 0x80}, {0, 0x00}, {9, 0x00}};
    // The input number sits from bit 16 upwards: input 3 gives 0xC0030001 and the mask 1 << 2 =
    // 0x04. The inputs 0 and 9 lie just outside the range and must give no bit at all.
    for (auto c : cases)
        EXPECT_EQ(AsiInputMask(static_cast<int32_t>(0xC0000000u + (c.input << 16) + 1)), c.mask) << c.input;
    EXPECT_EQ(Hex(SetOut1Frame(0x04)), Hex(std::string("QZ-Net") + Raw({0x11, 0x01, 0x04, 0xFF, 0xFF}) + "SetOut1"));
    EXPECT_EQ(Hex(SetOut2Frame(0x80)), Hex(std::string("QZ-Net") + Raw({0x11, 0x02, 0x80, 0x00, 0x00}) + "SetOut2"));
    EXPECT_EQ(Hex(SendTsToMeFrame(59941)),
              Hex(std::string("QZ-Net") + Raw({0x02, 0x00, 0x00}) + "Send TS toMe" + Raw({0xEA, 0x25, 0x00, 0x00})));
    EXPECT_EQ(Hex(DoNotSendTsFrame(59941)),
              Hex(std::string("QZ-Net") + Raw({0x01, 0x00, 0x00}) + "DoNotSend TS" + Raw({0xEA, 0x25, 0x00, 0x00})));
    EXPECT_EQ(SendTsToMeFrame(1).size(), 25u);
    EXPECT_EQ(GroupAddressValue("239.1.2.3"), 0x030201EFu);
}

TEST(ReceiverBinding, SetsTheBitsOfTheStepsThatFailed)
{
    // The result is a sum of bits, one for each failed step, here 3842. After such a failure the
    // entry point must be null, so that no pointer of an earlier binding can be called.
    EXPECT_EQ(BindReceiverLibrary("/nonexistent/libundrosa.so"), 2 + 256 + 512 + 1024 + 2048);
    EXPECT_EQ(StartReceiveProc, nullptr);
    // A relative name is not searched for along the library path.
    EXPECT_EQ(BindReceiverLibrary("libundrosa.so"), 2 + 256 + 512 + 1024 + 2048);
    // Without an argument the default path is used, and 0 means that no step failed. The path is
    // printed on failure, since a library that was not built or found is the likely cause.
    EXPECT_EQ(BindReceiverLibrary(), 0) << ReceiverLibraryPath();
    EXPECT_NE(StartReceiveProc, nullptr);
    EXPECT_NE(StartReceiveMCProc, nullptr);
    EXPECT_NE(ReceiveProc, nullptr);
    EXPECT_NE(StopReceiveProc, nullptr);
    void* first = ReceiverLibHandle;
    EXPECT_EQ(BindReceiverLibrary(), 0);
    EXPECT_EQ(ReceiverLibHandle, first); // the same module again
}

// Each test changes the global QZnet settings, starts a worker through Link and pumps Main until
// the completion sets Completed; the results are then read from AnswerStatus, SampleStream and
// TickCount. SetUp chooses a direct unicast capture, and the tests for other roads override only
// what differs.
class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpCapture(Link, Main, Completed);
        ASSERT_EQ(QZnet.ReceiverErrors, 0);
        ControllerType = 0;
        QZnet.InputMulticast = false;
        QZnet.InputGroupIp = "0.0.0.0";
        QZnet.InputPort = FreeUdpPort();
        // Two hundred datagrams of 1316 bytes, which are seven TS packets of 188 each: 263,200
        // bytes in all.
        QZnet.SampleTarget = 200 * 1316;
        QZnet.SampleTimeLimit = 5000;
        QZnet.DeviceIp = "127.0.0.1";
        QZnet.TsPort = FreeUdpPort();
        QZnet.RequestState = static_cast<int32_t>(0x80010001u);
        // A capture stops only after the datagram that reaches the target, so it may run past it
        // by almost one datagram. The spare 2000 bytes cover that for both sizes used here, 1316
        // and 1460.
        QZnet.SampleStream.SetSize(QZnet.SampleTarget + 2000);
    }
    void TearDown() override
    {
        Link.Shutdown();
        // The receiver pointers are global and some tests bind a path that does not exist. Binding
        // the default library again keeps that from reaching the next test.
        BindReceiverLibrary();
    }
    // Completed is not cleared here. A test that captures more than once must reset it before each
    // start, or this returns at once with the results of the run before.
    bool RunCapture(int timeoutMs = 30000)
    {
        return Main.RunUntil([this] { return Completed; }, timeoutMs);
    }

    // Members are destroyed in reverse order, so Link goes first, before the queue and the flag
    // that SetUpCapture was given with it.
    MainQueue Main;
    bool Completed = false;
    TSampleCapture Link;
};

TEST_F(Capture, UnicastReachesTheTargetWithTheLastDatagramSize)
{
    std::vector<uint8_t> ts = TestStream(700);
    TsSender sender(ts, "127.0.0.1", static_cast<uint16_t>(QZnet.InputPort));
    ASSERT_TRUE(Link.StartGetSample());
    EXPECT_STREQ(Link.LastWorker(), "GetSathread");
    EXPECT_TRUE(Link.Busy());
    // The refusal must not disturb the running capture, which the checks below still expect to
    // reach its target.
    EXPECT_FALSE(Link.StartGetSample()) << "a second capture while one runs";
    ASSERT_TRUE(RunCapture());
    EXPECT_FALSE(Link.Busy());
    EXPECT_EQ(QZnet.AnswerStatus, 1316);
    const int64_t got = QZnet.SampleStream.Position();
    // The target is itself a multiple of 1316, so these three checks together allow one value
    // only: exactly 263,200 bytes.
    EXPECT_GE(got, QZnet.SampleTarget);
    EXPECT_LT(got, QZnet.SampleTarget + 1316);
    EXPECT_EQ(got % 1316, 0);
    // Whole datagrams of the stream, one after the other.
    const uint8_t* s = QZnet.SampleStream.Memory();
    // Every 188-byte packet starts with the sync byte 0x47; a datagram stored short or with extra
    // bytes would shift the ones after it.
    for (int64_t p = 0; p < got; p += 188)
        ASSERT_EQ(s[p], 0x47) << p;
    EXPECT_EQ(QZnet.SampleStream.Size(), QZnet.SampleTarget + 2000) << "the buffer is not cut";
}

TEST_F(Capture, AStartIsRefusedWhileTheDeviceLinkIsBusy)
{
    Link.LinkBusy = [] { return true; };
    // A marker value: a start that reset the stream before looking at LinkBusy would lose it.
    QZnet.SampleStream.SetPosition(123);
    EXPECT_FALSE(Link.StartGetSample());
    EXPECT_FALSE(Link.StartGetSample2());
    EXPECT_FALSE(Link.Busy());
    EXPECT_EQ(QZnet.SampleStream.Position(), 123) << "nothing was touched";
    Link.LinkBusy = nullptr;
    TSampleCapture unposted; // no way back to the main thread: refused
    EXPECT_FALSE(unposted.StartGetSample());
}

TEST_F(Capture, SilenceEndsTheCaptureWithTheBytesReceived)
{
    std::vector<uint8_t> ts = TestStream(700);
    ASSERT_TRUE(Link.StartGetSample());
    // UDP drops what arrives before the port is bound. Since the test counts exactly 40 datagrams,
    // sending must wait until the receiver holds the port.
    ASSERT_TRUE(WaitPortTaken(static_cast<uint16_t>(QZnet.InputPort)));
    {
        // All 40 in one burst: the only gap is the one before the first.
        TsSender sender(ts, "127.0.0.1", static_cast<uint16_t>(QZnet.InputPort), 40, 40);
        while (sender.Sent() < 40)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(RunCapture());
    EXPECT_EQ(QZnet.AnswerStatus, CaptureIdleStatus);
    // 40 * 1316 = 52,640 bytes, well under the target, so the capture can only have ended by the
    // silence. The status is then the idle one and not the size of the last datagram.
    EXPECT_EQ(QZnet.SampleStream.Position(), 40 * 1316);
    EXPECT_GE(QZnet.TickCount, CaptureTiming.ReceiveWaitMs / 10);
}

TEST_F(Capture, NothingReceivedGivesStatusZero)
{
    QZnet.SampleStream.SetPosition(5000); // left from an earlier capture
    ASSERT_TRUE(Link.StartGetSample());
    ASSERT_TRUE(RunCapture());
    EXPECT_EQ(QZnet.AnswerStatus, 0);
    EXPECT_EQ(QZnet.SampleStream.Position(), 0);
    // TickCount runs in steps of 10 ms, hence the division; one tick less is accepted.
    EXPECT_GE(QZnet.TickCount, CaptureTiming.ReceiveWaitMs / 10 - 1);
    // One silent wait ends it, not a second one.
    EXPECT_LT(QZnet.TickCount, 2 * CaptureTiming.ReceiveWaitMs / 10);
}

TEST_F(Capture, TheTimeLimitEndsACaptureOfALiveStream)
{
    QZnet.SampleTimeLimit = 300;
    // Far more than the sender delivers in 300 ms, so the time limit has to end the capture while
    // datagrams still arrive.
    QZnet.SampleTarget = 50'000'000;
    std::vector<uint8_t> ts = TestStream(700);
    TsSender sender(ts, "127.0.0.1", static_cast<uint16_t>(QZnet.InputPort));
    ASSERT_TRUE(Link.StartGetSample());
    ASSERT_TRUE(RunCapture());
    EXPECT_EQ(QZnet.AnswerStatus, CaptureIdleStatus);
    EXPECT_GT(QZnet.SampleStream.Position(), 0);
    // 25 ticks are 250 ms, a little under the limit of 300 ms to allow for coarse counting.
    EXPECT_GE(QZnet.TickCount, 25);
    // Ended by the limit (the target would take seconds), with room for a
    // starved machine.
    EXPECT_LT(QZnet.TickCount, (QZnet.SampleTimeLimit + 2 * CaptureTiming.ReceiveWaitMs) / 10);
}

TEST_F(Capture, AnUnboundReceiverFailsTheCapture)
{
    struct {
        int controller;
        bool multicast;
        int32_t status;
    } cases[] = {{0, false, asCaptureFailed}, {0, true, asMulticastCaptureFailed}};
    // Stays in force for both cases, until TearDown binds the default library again.
    BindReceiverLibrary("/nonexistent/libundrosa.so");
    for (auto c : cases) {
        ControllerType = c.controller;
        QZnet.InputMulticast = c.multicast;
        QZnet.InputGroupIp = "239.1.2.3";
        // Cleared for each case, as RunCapture would otherwise return before the second capture
        // has finished.
        Completed = false;
        // The start itself succeeds even though nothing is bound; the failure shows only in the
        // status after completion, with a separate value for multicast.
        ASSERT_TRUE(Link.StartGetSample());
        ASSERT_TRUE(RunCapture());
        EXPECT_EQ(QZnet.AnswerStatus, c.status) << c.multicast;
        EXPECT_EQ(QZnet.SampleStream.Position(), 0);
    }
}

TEST_F(Capture, ATakenPortFailsTheReceiveLoop)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The address stays zero, which means all local addresses, and no reuse option is set. The
    // receiver's own bind to this port therefore fails.
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(QZnet.InputPort));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(Link.StartGetSample());
    ASSERT_TRUE(RunCapture());
    ::close(fd);
    EXPECT_EQ(QZnet.AnswerStatus, asCaptureFailed);
}

TEST_F(Capture, OtherControllerTypesCaptureNothing)
{
    // StartGetSample still accepts the request and completes it, but with status 0 and an empty
    // sample.
    ControllerType = 3;
    ASSERT_TRUE(Link.StartGetSample());
    ASSERT_TRUE(RunCapture());
    EXPECT_EQ(QZnet.AnswerStatus, 0);
    EXPECT_EQ(QZnet.SampleStream.Position(), 0);
}

TEST_F(Capture, ThroughTheIpRemultiplexer)
{
    emu::CaptureDevice device;
    device.Streamer().SetStream(TestStream(700));
    ControllerType = 1;
    QZnet.CommandPort = device.Port();
    // The group and the multicast mode matter here only as fields of the start frame; the device
    // sends its stream to TsPort on 127.0.0.1.
    QZnet.InputMulticast = true;
    QZnet.InputGroupIp = "239.10.0.1";
    QZnet.InputPort = 57001;
    // On this road the datagrams have 1460 bytes, so the target is 219,000 bytes and still fits
    // the buffer made in SetUp.
    QZnet.SampleTarget = 150 * 1460;
    ASSERT_TRUE(Link.StartGetSample());
    ASSERT_TRUE(RunCapture());
    auto log = device.Log();
    // Exactly two commands, the start before the capture and the stop after it.
    ASSERT_EQ(log.size(), 2u);
    const std::string start(log[0].begin(), log[0].end());
    EXPECT_EQ(Hex(start), Hex(StartFrameBytes(true, 57001, {239, 10, 0, 1}, {127, 0, 0, 1}, QZnet.TsPort)));
    EXPECT_EQ(Hex(Logged(log[1])), Hex(StopFrameBytes));
    EXPECT_FALSE(device.Streamer().Streaming());
    // The device acknowledged the stop command: its answer is the last taken.
    EXPECT_EQ(QZnet.AnswerStatus, 26);
    // Offset 22 is the first byte after the 22-byte frame head.
    EXPECT_EQ(QZnet.AnswerStream.At(22), 0xFE);
    const int64_t got = QZnet.SampleStream.Position();
    EXPECT_GE(got, QZnet.SampleTarget);
    EXPECT_EQ(got % 1460, 0);
    // The device's own bytes stay in the sample: 1428 + 26 = 1454, so these six characters are the
    // last of the first 1460-byte datagram.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(QZnet.SampleStream.Memory()) + 1428 + 26, 6), "QZ-Net");
}

// The stop command is still sent after a failed receive loop, and its answer would normally set
// the status to 26, as in ThroughTheIpRemultiplexer. The earlier failure must win, while the
// answer bytes remain readable.
TEST_F(Capture, AFailedReceiveLoopIsNotOverwrittenByTheStopAnswer)
{
    emu::CaptureDevice device;
    device.Streamer().SetStream(TestStream(700));
    ControllerType = 1;
    QZnet.CommandPort = device.Port();
    BindReceiverLibrary("/nonexistent/libundrosa.so");
    ASSERT_TRUE(Link.StartGetSample());
    ASSERT_TRUE(RunCapture());
    EXPECT_EQ(device.Log().size(), 2u) << "start and stop frames were sent";
    EXPECT_EQ(QZnet.AnswerStatus, asCaptureFailed);
    EXPECT_EQ(QZnet.AnswerStream.At(22), 0xFE) << "the answer itself is kept";
}

TEST_F(Capture, UnsentCommandsEndWithTheStopFailure)
{
    ControllerType = 1;
    QZnet.DeviceIp = "0.0.0.0"; // no device address: nothing can be sent
    QZnet.CommandPort = 1;
    ASSERT_TRUE(Link.StartGetSample());
    ASSERT_TRUE(RunCapture());
    // Neither command can go out, and the status left at the end is the one of the stop, the last
    // step.
    EXPECT_EQ(QZnet.AnswerStatus, asCaptureStopNotSent);
}

TEST_F(Capture, FromAnAsiInput)
{
    emu::CaptureDevice device;
    device.Streamer().SetStream(TestStream(700));
    QZnet.CommandPort = device.Port();
    // Selects ASI input 3, so both SetOut frames must carry the mask 0x04.
    QZnet.RequestState = static_cast<int32_t>(0xC0030001u);
    // A stale value that the capture has to replace.
    QZnet.AnswerStatus = 77;
    ASSERT_TRUE(Link.StartGetSample2());
    EXPECT_STREQ(Link.LastWorker(), "GetSa2thread");
    ASSERT_TRUE(RunCapture());
    auto log = device.Log();
    // The order matters: both outputs are set before the stream is requested, and the request to
    // stop comes last.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(Hex(Logged(log[0])), Hex(SetOutBytes(1, 0x04)));
    EXPECT_EQ(Hex(Logged(log[1])), Hex(SetOutBytes(2, 0x04)));
    EXPECT_EQ(Hex(Logged(log[2])), Hex(SendTsBytes(true, QZnet.TsPort)));
    EXPECT_EQ(Hex(Logged(log[3])), Hex(SendTsBytes(false, QZnet.TsPort)));
    EXPECT_FALSE(device.Streamer().Streaming());
    // The size of the last datagram, not of a command answer: the final DoNotSend TS must not
    // overwrite the result of the capture.
    EXPECT_EQ(QZnet.AnswerStatus, 1316);
    EXPECT_GE(QZnet.SampleStream.Position(), QZnet.SampleTarget);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(QZnet.AnswerStream.Memory()) + 8, 10), "TS Sending");
}

TEST_F(Capture, AnAsiDeviceThatDoesNotAnswerGivesMinusTwoAndNoCapture)
{
    emu::CaptureDevice device;
    device.Streamer().SetStream(TestStream(700));
    // The emulator still logs the request but gives no answer to it, so the capture must end
    // before its receive loop.
    device.Streamer().SetAnswerSendTs(false);
    QZnet.CommandPort = device.Port();
    // Input 8, the highest one, gives the mask 0x80.
    QZnet.RequestState = static_cast<int32_t>(0xC0080001u);
    ASSERT_TRUE(Link.StartGetSample2());
    ASSERT_TRUE(RunCapture());
    auto log = device.Log();
    ASSERT_EQ(log.size(), 3u) << "SetOut1, SetOut2, Send TS toMe; no DoNotSend TS";
    EXPECT_EQ(Hex(Logged(log[0])), Hex(SetOutBytes(1, 0x80)));
    EXPECT_EQ(QZnet.AnswerStatus, asAsiNoSendTs);
    EXPECT_EQ(QZnet.SampleStream.Position(), 0);
    EXPECT_EQ(device.Streamer().StreamsStarted(), 0);
}

TEST_F(Capture, ShutdownDuringACaptureDropsItsCompletion)
{
    ASSERT_TRUE(Link.StartGetSample());
    Link.Shutdown();
    // Here the wait is meant to run out: pumping the queue for 300 ms would deliver a completion
    // that was posted in spite of the shutdown.
    EXPECT_FALSE(Main.RunUntil([this] { return Completed; }, 300));
    // A link that was shut down takes no new capture. TearDown calls Shutdown once more, so a
    // second call has to be harmless.
    EXPECT_FALSE(Link.StartGetSample());
}

// Each road ends with a TS report in the source report whose PIDs and tables
// are those of the stream sent.
TEST_F(Capture, EachRoadGivesATsReportOfTheStreamSent)
{
    enum Road { Unicast, IpRemux, Asi };
    for (Road road : {Unicast, IpRemux, Asi}) {
        SCOPED_TRACE(road);
        // Starts the report afresh on each pass; otherwise the reports of earlier roads would add
        // up and the count of 1 below would fail.
        InitSourceReport(QZnet.SourceReportStream, 1000000);
        QZnet.SampleTarget = 1'000'000;
        QZnet.SampleStream.SetSize(QZnet.SampleTarget + 2000);
        Completed = false;
        std::vector<uint8_t> ts = TestStream(3000);
        emu::CaptureDevice device;
        device.Streamer().SetStream(ts);
        // Declared outside the branch so that the sender lives until the end of the pass and keeps
        // sending during RunCapture. The other two roads leave it empty, as the emulated device
        // sends the stream.
        std::unique_ptr<TsSender> sender;
        QZnet.CommandPort = device.Port();
        SelectedIp = 1;
        InGrid[1].Address = "127.0.0.1";
        InGrid[1].Port = QZnet.InputPort;
        InGrid[1].Name = "Test One";
        InGrid[1].Flags = 1;
        if (road == Unicast) {
            ControllerType = 0;
            QZnet.InputMulticast = false;
            QZnet.InputSenderIp = "127.0.0.1";
            QZnet.RequestState = static_cast<int32_t>(0x80010001u);
            sender = std::make_unique<TsSender>(ts, "127.0.0.1", static_cast<uint16_t>(QZnet.InputPort));
            ASSERT_TRUE(Link.StartGetSample());
        } else if (road == IpRemux) {
            ControllerType = 1;
            QZnet.RequestState = static_cast<int32_t>(0x80010001u);
            ASSERT_TRUE(Link.StartGetSample());
        } else {
            ControllerType = 2;
            QZnet.RequestState = static_cast<int32_t>(0xC0010001u);
            ASSERT_TRUE(Link.StartGetSample2());
        }
        ASSERT_TRUE(RunCapture());
        // A positive status is enough here, since its value depends on the road: a datagram size,
        // or the length of the stop answer behind the remultiplexer.
        ASSERT_GT(QZnet.AnswerStatus, 0);
        QZnet.WorkStream.SetSize(QZnet.SampleStream.Size());
        QZnet.ScratchStream.SetSize(100000);
        TAnalysisView view;
        AnalyzeTsSample(view);
        ASSERT_EQ(CountTSReports(QZnet.SourceReportStream), 1);
        EXPECT_EQ(ReportPids(1), TestPids());
        TMemoryStream report;
        ExtractTSReport(QZnet.SourceReportStream, report, 1);
        TTsReport r(report, 0);
        EXPECT_EQ(r.Get(TTsReport::TsId), TestTsId);
        // Only the remultiplexer road is not plain: its 1460-byte datagrams hold device bytes
        // beside the TS packets. The PIDs and the TS id must come out the same all the same.
        EXPECT_EQ(r.Get(TTsReport::PlainCapture), road == IpRemux ? 0u : 1u);
    }
}

} // namespace

namespace {
// Multicast needs a network of the test's own: the checks run in a separate
// program inside a fresh user and network namespace with loopback up and a
// route for 224.0.0.0/4.
TEST(CaptureMulticast, RunsInOwnNetworkNamespace)
{
    // A new network namespace starts with loopback down and no routes, so both steps are needed
    // before multicast can work there.
    const char* setup = "ip link set lo up && ip route add 224.0.0.0/4 dev lo";
    // Tries the set-up alone first, which tells a machine that forbids namespaces from a failing
    // check. The -r option maps the user to root inside, as the ip commands need; 2>&1 brings
    // their errors into the pipe for the skip message.
    std::string probe = std::string("unshare -Urn sh -c '") + setup + "' 2>&1";
    FILE* p = popen(probe.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string why;
    char line[512];
    while (fgets(line, sizeof line, p))
        why += line;
    if (pclose(p) != 0)
        GTEST_SKIP() << "this machine does not let the test make its own network namespace "
                        "(unshare -Urn with iproute2): "
                     << why;
    // The probe's namespace ended with its shell, so the set-up is repeated. The program's path is
    // passed as $0, outside the script text, and exec lets the program's exit status become that
    // of the command.
    std::string cmd = std::string("unshare -Urn sh -c '") + setup + " && exec \"$0\"' '" + CAPTURE_MULTICAST_CHECKS +
                      "' 2>&1";
    p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    while (fgets(line, sizeof line, p))
        out += line;
    int st = pclose(p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
    // The count is that of the tests in the multicast program and has to change when one is added
    // or removed there. It also catches a run that exits with 0 without having run them.
    EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
    // A skipped test does not change the exit status, so it is looked for in the output.
    EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
}
} // namespace
