// The exchange workers and the answer acceptance over real UDP against the
// device emulator.
#include "DeviceEmulator.h"
#include "DeviceTestSupport.h"

#include "analysis/ReportStore.h"
#include "common/forms/Timer.h"
#include "device/link/forms/FormRd.h"
#include "device/link/Frames.h"
#include "state/LinkGate.h"
#include "state/QZnet.h"

#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

using namespace devtest;

namespace {

class DeviceLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        LinkTiming = FastTiming();
        link = std::make_unique<TFormRd>();
        answerTimer = new TTimer(link.get(), 1);
        answerTimer->OnTimer = [this] {
            answerTimer->SetEnabled(false);
            link->ReleaseLink();
            ++completions;
        };
        link->AnswerTimer = answerTimer;
        // These tests are the one holder of the link (a user's command).
        ASSERT_TRUE(LinkGate.TryAcquire(TLinkHolder::Command));
    }
    void TearDown() override
    {
        link.reset(); // the closed link forgets its holder
        LinkTiming = TLinkTiming {};
    }

    void Use(emu::DeviceEmulator& e)
    {
        QZnet.CommandPort = e.Port();
        QZnet.DeviceIp = "127.0.0.1";
    }
    // Waits for the completion of the exchange just started.
    bool Completed(int before, int timeoutMs = 30000)
    {
        return RunUntil([&] { return completions > before; }, timeoutMs);
    }

    std::unique_ptr<TFormRd> link;
    TTimer* answerTimer = nullptr;
    int completions = 0;
};

} // namespace

TEST_F(DeviceLink, QueryOfASilentAddressHandsBackWithZeroedAnswerArea)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    dev.SetFaults({.Silent = true});
    Use(dev);
    QZnet.AnswerStream.SetPosition(0);
    std::vector<uint8_t> old(100, 0xAA);
    QZnet.AnswerStream.Write(old.data(), 100);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(link->StartQuery("127.0.0.1", TLinkHolder::Command));
    EXPECT_STREQ(link->LastWorker(), "Querythread");
    ASSERT_TRUE(Completed(0));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, LinkTiming.QueryWaitMs);
    EXPECT_EQ(QZnet.AnswerStatus, 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(QZnet.AnswerStream.At(i), 0) << i;
    EXPECT_EQ(QZnet.AnswerStream.At(64), 0xAA); // only the first 64 bytes are cleared
    // Nothing answers, so the emulator's thread may log the query only now.
    dev.WaitForDatagrams(1, 20000);
    ASSERT_EQ(dev.LogCount(), 1u);
    EXPECT_EQ(dev.Log()[0].Bytes.size(), 26u);
}

// The main thread held by other work (a long repaint, a handler) past the
// answer wait: an answer that came within the wait is still taken; a foreign
// datagram that came in time does not hold the exchange open.
TEST_F(DeviceLink, AnAnswerInTimeIsTakenThoughTheMainThreadWasBusyPastTheWait)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    LinkTiming.QueryWaitMs = 300;
    ASSERT_TRUE(link->StartQuery("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(dev.WaitForDatagrams(1, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * LinkTiming.QueryWaitMs)); // the main thread is busy
    ASSERT_TRUE(Completed(0));
    EXPECT_EQ(QZnet.AnswerStatus, static_cast<int32_t>(dev.Ip().AnswerSize));

    dev.SetFaults({.FromOtherAddress = true});
    ASSERT_TRUE(link->StartQuery("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(dev.WaitForDatagrams(2, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * LinkTiming.QueryWaitMs));
    ASSERT_TRUE(Completed(1));
    EXPECT_EQ(QZnet.AnswerStatus, 0);
}

TEST_F(DeviceLink, ShorterAnswerLeavesTheEarlierAnswersTail)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    emu::IpState s = dev.Ip();
    s.AnswerSize = 1000;
    dev.SetIp(s);
    ASSERT_TRUE(link->StartQuery("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(Completed(0));
    ASSERT_EQ(QZnet.AnswerStatus, 1000);
    const uint8_t serialByte = QZnet.AnswerStream.At(30);
    s.AnswerSize = 100;
    s.ArpTime = 99;
    dev.SetIp(s);
    QZnet.AnswerStream.SetPosition(726);
    QZnet.AnswerStream.WriteByte(0x5A);
    ASSERT_TRUE(link->StartQuery("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(Completed(1));
    EXPECT_EQ(QZnet.AnswerStatus, 100);
    EXPECT_EQ(QZnet.AnswerStream.At(30), serialByte);
    EXPECT_EQ(QZnet.AnswerStream.At(726), 0x5A); // bytes 100..999 kept
    EXPECT_EQ(QZnet.AnswerStream.Size(), 65536);
}

TEST_F(DeviceLink, AnswersFromAnotherAddressAreIgnored)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    dev.SetFaults({.FromOtherAddress = true});
    Use(dev);
    ASSERT_TRUE(link->StartQuery("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(Completed(0));
    EXPECT_EQ(QZnet.AnswerStatus, 0);
    // From another port of the device's address the answer is taken.
    dev.SetFaults({.FromOtherPort = true});
    ASSERT_TRUE(link->StartQuery("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(Completed(1));
    EXPECT_EQ(QZnet.AnswerStatus, 730);
}

TEST_F(DeviceLink, DuplicateAndTruncatedAnswers)
{
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    dev.SetFaults({.Duplicate = true});
    Use(dev);
    ASSERT_TRUE(link->StartQuery2("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(Completed(0));
    EXPECT_EQ(QZnet.AnswerStatus, 32); // the second marker answer is ignored
    EXPECT_EQ(completions, 1);

    emu::DeviceEmulator ip(emu::Kind::IpRemultiplexer);
    ip.SetFaults({.TruncateTo = 300});
    Use(ip);
    ASSERT_TRUE(link->StartQuery("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(Completed(1));
    EXPECT_EQ(QZnet.AnswerStatus, 300);
}

TEST_F(DeviceLink, OneExchangeAtATime)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    dev.SetFaults({.Silent = true});
    Use(dev);
    ASSERT_TRUE(link->StartQuery("127.0.0.1", TLinkHolder::Command));
    EXPECT_TRUE(link->Busy());
    EXPECT_FALSE(link->StartSendTo("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(Completed(0));
    // Released by the consumer of the result, then free again.
    EXPECT_FALSE(link->Busy());
    QZnet.CommandFrame = QueryFrame();
    EXPECT_TRUE(link->StartSendTo("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(Completed(1));
    dev.WaitForDatagrams(2, 20000); // unanswered: may be logged only now
    EXPECT_EQ(dev.LogCount(), 2u);
}

TEST_F(DeviceLink, LateAnswersNeverCompleteTheNextExchange)
{
    {
        emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
        LinkTiming.QueryWaitMs = 300;
        dev.SetFaults({.DelayMs = 1500});
        Use(dev);
        ASSERT_TRUE(link->StartQuery("127.0.0.1", TLinkHolder::Command));
        // The device answers after the wait has ended: the late answer is lost.
        ASSERT_TRUE(Completed(0));
        ASSERT_TRUE(dev.WaitForDatagrams(1, 20000));
        EXPECT_EQ(dev.LogCount(), 1u);
        EXPECT_EQ(QZnet.AnswerStatus, 0) << "an answer taken after the wait";
    } // the emulator ends once its late answer has gone out
    EXPECT_FALSE(link->Busy());
    emu::DeviceEmulator silent(emu::Kind::IpRemultiplexer);
    silent.SetFaults({.Silent = true});
    Use(silent);
    // A set event left from anywhere does not end the next exchange's wait.
    QZnet.AnswerEvent.SetEvent();
    const auto t0 = std::chrono::steady_clock::now();
    QZnet.CommandFrame = QueryFrame();
    ASSERT_TRUE(link->StartSendTo("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(Completed(1));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, LinkTiming.SendToWaitMs);
    EXPECT_EQ(QZnet.AnswerStatus, 0);
}

TEST_F(DeviceLink, DelayedAnswerWithinTheWaitIsTaken)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    dev.SetFaults({.DelayMs = 100});
    LinkTiming.SendToWaitMs = 5000;
    Use(dev);
    QZnet.CommandFrame = QueryFrame();
    ASSERT_TRUE(link->StartSendTo("127.0.0.1", TLinkHolder::Command));
    EXPECT_STREQ(link->LastWorker(), "SendTothread");
    ASSERT_TRUE(Completed(0));
    EXPECT_EQ(QZnet.AnswerStatus, 730);
}

TEST_F(DeviceLink, LocalPortTakenEndsEveryExchangeAtOnce)
{
    int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&a), &len);
    LinkTiming.LocalPort = ntohs(a.sin_port);
    LinkTiming.SendToWaitMs = 30000;

    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    QZnet.CommandFrame = QueryFrame();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(link->StartSendTo("127.0.0.1", TLinkHolder::Command));
    // Ends without waiting for an answer: long before the wait would end.
    ASSERT_TRUE(Completed(0, LinkTiming.SendToWaitMs / 2));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(LinkTiming.SendToWaitMs / 2));
    EXPECT_EQ(QZnet.AnswerStatus, -1);
    EXPECT_EQ(dev.LogCount(), 0u);
    ::close(blocker);

    // An address that names no device is not sent to either.
    LinkTiming.LocalPort = 0;
    ASSERT_TRUE(link->StartSendTo("no address", TLinkHolder::Command));
    ASSERT_TRUE(Completed(1));
    EXPECT_EQ(QZnet.AnswerStatus, -1);
}

TEST_F(DeviceLink, ResetSendsFrameThenMarker)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    ASSERT_TRUE(link->StartReset("127.0.0.1", TLinkHolder::Command));
    EXPECT_STREQ(link->LastWorker(), "Resetthread");
    ASSERT_TRUE(Completed(0));
    // The device does not answer a reset: its thread may still be taking them.
    dev.WaitForDatagrams(2, 20000);
    RunUntil([&] { return dev.ResetCount() >= 2; });
    const auto log = dev.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Bytes.size(), 27u);
    EXPECT_EQ(std::string(log[1].Bytes.begin(), log[1].Bytes.end()), std::string("QZ-Net\xFF\x00 Reset RQZ", 18));
    EXPECT_EQ(dev.ResetCount(), 2);
    EXPECT_EQ(QZnet.AnswerStatus, 0);
}

TEST_F(DeviceLink, FastExchangeRearmsTheReadTimer)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    Use(dev);
    TTimer readTimer(nullptr, 1000);
    int reads = 0;
    readTimer.OnTimer = [&] {
        readTimer.SetEnabled(false);
        ++reads;
    };
    link->ReadTimer = &readTimer;
    QZnet.CommandFrame = QueryFrame();
    ASSERT_TRUE(link->StartFastSendTo("127.0.0.1", TLinkHolder::Command));
    EXPECT_STREQ(link->LastWorker(), "FastSendTothread");
    ASSERT_TRUE(RunUntil([&] { return reads > 0; }));
    EXPECT_EQ(readTimer.Interval(), LinkTiming.FastReadTimerMs);
    EXPECT_EQ(completions, 0); // AnswerTimer is not involved
    EXPECT_FALSE(link->Busy());
    EXPECT_EQ(QZnet.AnswerStatus, 730);
    link->ReadTimer = nullptr;
}

TEST_F(DeviceLink, LoadUsesTheCallersWait)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    dev.SetFaults({.Silent = true});
    Use(dev);
    QZnet.CommandFrame = QueryFrame();
    QZnet.LoadWaitTime = 250;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(link->StartLoad("127.0.0.1", TLinkHolder::Command));
    EXPECT_STREQ(link->LastWorker(), "Load1thread");
    ASSERT_TRUE(Completed(0));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
}

TEST_F(DeviceLink, ShutDownWakesAWaitingExchange)
{
    emu::DeviceEmulator dev(emu::Kind::IpRemultiplexer);
    dev.SetFaults({.Silent = true});
    Use(dev);
    LinkTiming.SendToWaitMs = 40000;
    QZnet.CommandFrame = QueryFrame();
    ASSERT_TRUE(link->StartSendTo("127.0.0.1", TLinkHolder::Command));
    ASSERT_TRUE(dev.WaitForDatagrams(1, 20000));
    const auto t0 = std::chrono::steady_clock::now();
    link.reset();
    // Woken, not timed out: long before the wait would end.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(LinkTiming.SendToWaitMs / 2));
    RunFor(20); // the dropped completion must not run
}

TEST_F(DeviceLink, CreationBuildsTheSharedRecord)
{
    EXPECT_EQ(QZnet.RequestState, 0);
    EXPECT_FALSE(QZnet.AnalyzerPending);
    EXPECT_EQ(QZnet.AnswerStream.Size(), 65536);
    EXPECT_EQ(QZnet.TsReportStream.Size(), 1048576);
    EXPECT_EQ(QZnet.ConnectionListStream.Size(), 8192);
    EXPECT_EQ(QZnet.AsiPidFilterStream.Size(), 10000);
    EXPECT_EQ(QZnet.PsiInfoStream.Size(), 65280);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(QZnet.OutputTsStream[n].Size(), 30720);
        EXPECT_EQ(QZnet.TableReportStream[n].Size(), 116736);
        EXPECT_EQ(QZnet.PidFilterStream[n].Size(), 256);
    }
    EXPECT_NE(QZnet.SettingsFile.find("/Settings/DO7602d.ini"), std::string::npos);
    // The source report is an empty container, each output report holds one report.
    EXPECT_TRUE(CheckReportContainer(QZnet.SourceReportStream));
    EXPECT_EQ(CountTSReports(QZnet.SourceReportStream), 0);
    EXPECT_EQ(CountTSReports(QZnet.OutputTsStream[3]), 1);
}
