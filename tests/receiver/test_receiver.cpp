// Undrosa driven as the program drives it: loaded with dlopen, fed real
// datagrams over loopback.
#include "tests/receiver/ReceiverSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace receiver_test;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Time limit for tests whose capture must not end by itself: a running receiver started with it
// answers an idle wait with 0, not with the -1 of an ended capture.
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
const uint32_t kLoopback = Addr("127.0.0.1");

// Counts whole milliseconds and rounds down, so lower bounds are strict: a wait of 150 that came
// back after 149.9 ms counts as 149 and fails. The steady clock keeps the result free of changes
// to the system time.
long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - t).count();
}

// The tests share one loaded library, and with it the one receiver the library can run. A receiver
// that outlived its test would make the next start return 1, so each test has to begin and end
// with none running.
class Receiver : public ::testing::Test {
protected:
    // A failed load does not throw here; the constructor keeps the reason in Error, and SetUp
    // reports it for each test.
    static void SetUpTestSuite() { Lib = new UndrosaLibrary(LibraryPath()); }
    static void TearDownTestSuite()
    {
        delete Lib;
        Lib = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(Lib->Ok()) << LibraryPath() << ": " << Lib->Error; }
    // gtest calls this after a failed ASSERT too, so a test may return early with its receiver
    // running. Where the test has already stopped it, the second stop changes nothing.
    void TearDown() override { Lib->stopReceive(); }

    // Starts a receiver on a free port and returns the port.
    uint16_t Start(uint32_t slotSize, uint32_t slotCount, uint32_t timeLimit, uint32_t local = 0)
    {
        int32_t r = -1;
        uint16_t port = StartOnFreePort(
            [&](uint16_t p) { return Lib->startReceive(local, p, slotSize, slotCount, timeLimit); }, r);
        // EXPECT, because gtest's ASSERT macros only work in functions returning void. The caller
        // therefore goes on after a failed start, with port 0 if all 20 attempts met a busy port.
        EXPECT_EQ(r, 0);
        return port;
    }

    static UndrosaLibrary* Lib;
    uint8_t Buf[4096];
};
UndrosaLibrary* Receiver::Lib = nullptr;

TEST_F(Receiver, CallsWithoutReceiverAndRefusedStarts)
{
    EXPECT_EQ(Lib->stopReceive(), 0);
    EXPECT_EQ(Lib->receive(Buf, sizeof Buf, 1000), -1) << "before any start";

    // In the last case 65536 slots of 65536 bytes make 2^32 bytes, one more than a uint32_t can
    // hold; multiplied in 32 bits the size would come out as 0.
    struct Case {
        const char* What;
        uint32_t SlotSize, SlotCount;
    } cases[] = {
        {"no slots", 2000, 0},
        {"empty slots", 0, 1000},
        {"block beyond 32 bits", 65536, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        uint16_t port = FreePort();
        int32_t r = Lib->startReceive(0, port, c.SlotSize, c.SlotCount, kNoLimit);
        EXPECT_NE(r, 0);
        // 1 is the answer to a start while another receiver runs, so a refusal for bad sizes has
        // to differ from it as well as from 0.
        EXPECT_NE(r, 1);
        auto t0 = Clock::now();
        EXPECT_EQ(Lib->receive(Buf, sizeof Buf, 5000), -1) << "nothing may run after a refused start";
        // Half of the 5000 ms asked for: wide enough for a slow machine, yet a call that sat out
        // its wait would fail.
        EXPECT_LT(MsSince(t0), 2500) << "-1 comes at once, not after the wait";
        // The port was never taken.
        UdpSocket probe;
        EXPECT_TRUE(probe.Bind(INADDR_ANY, port));
    }
}

TEST_F(Receiver, CapturesInOrderWithoutLoss)
{
    uint16_t port = Start(2000, 1000, kNoLimit);
    constexpr uint64_t N = 5000;
    // Datagrams checked so far, written by the test and read by the sender as its brake. At 0 the
    // sender gets through numbers 0 to 499 and holds 500 until the first is taken, so at most 500
    // are under way, half of the 1000 slots.
    std::atomic<uint64_t> taken{0};
    std::thread sender([&] {
        UdpSocket s;
        for (uint64_t i = 0; i < N; ++i) {
            // Stay within the ring so nothing can be lost on a slow machine.
            while (i - taken.load() >= 500)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            s.SendTo(kLoopback, port, NumberedDatagram(i));
        }
    });
    uint64_t got = 0;
    bool intact = true;
    while (got < N) {
        int32_t n = Lib->receive(Buf, 2000, 1000);
        if (n <= 0)
            break;
        EXPECT_EQ(n, 1316);
        // Rebuilding the whole datagram from the count shows loss, doubling and reordering, and
        // also damage to bytes that the sequence number alone would not reveal.
        auto expected = NumberedDatagram(got);
        if (n != 1316 || std::memcmp(Buf, expected.data(), 1316) != 0) {
            intact = false;
            ADD_FAILURE() << "datagram " << got << " arrived as sequence " << SequenceOf(Buf);
            break;
        }
        taken = ++got;
    }
    sender.join();
    EXPECT_TRUE(intact);
    EXPECT_EQ(got, N);
    EXPECT_EQ(Lib->receive(Buf, 2000, 50), 0) << "nothing beyond what was sent";
}

TEST_F(Receiver, ShortBufferTakesTheHeadAndTheNextCallTheNextDatagram)
{
    uint16_t port = Start(2000, 16, kNoLimit);
    UdpSocket s;
    auto a = NumberedDatagram(1), b = NumberedDatagram(2);
    s.SendTo(kLoopback, port, a);
    s.SendTo(kLoopback, port, b);
    // A datagram is used up by one call whatever the buffer holds: the other 1128 of its 1316
    // bytes are gone, and the next call starts at the head of the second datagram.
    ASSERT_EQ(Lib->receive(Buf, 188, 1000), 188);
    EXPECT_EQ(std::memcmp(Buf, a.data(), 188), 0);
    ASSERT_EQ(Lib->receive(Buf, 2000, 1000), 1316);
    EXPECT_EQ(std::memcmp(Buf, b.data(), 1316), 0);
}

TEST_F(Receiver, WaitWithoutDataReturnsZero)
{
    Start(2000, 16, kNoLimit);
    for (uint32_t wait : {0u, 150u}) {
        auto t0 = Clock::now();
        EXPECT_EQ(Lib->receive(Buf, 2000, wait), 0) << "wait " << wait;
        EXPECT_GE(MsSince(t0), wait) << "the full wait is kept";
    }
}

TEST_F(Receiver, TimeLimitEndsTheCaptureEvenWithDataQueued)
{
    uint16_t port = Start(2000, 16, 1000);
    // The limit runs from inside the start call: from here it has surely begun.
    auto t0 = Clock::now();
    UdpSocket s;
    s.SendTo(kLoopback, port, NumberedDatagram(1));
    s.SendTo(kLoopback, port, NumberedDatagram(2));
    ASSERT_EQ(Lib->receive(Buf, 2000, 1000), 1316) << "within the limit";
    // t0 was taken after the start returned, so 1100 ms from it lies at least 100 ms beyond the
    // limit of 1000, however long the first receive took.
    std::this_thread::sleep_until(t0 + milliseconds(1100));
    EXPECT_EQ(Lib->receive(Buf, 2000, 1000), -1) << "a datagram waits, but the limit has passed";
    // The end is lasting: the -1 before it did not clear the way to the queued datagram.
    EXPECT_EQ(Lib->receive(Buf, 2000, 1000), -1);
}

TEST_F(Receiver, ReceiveCalledBeforeTheLimitMayWaitPastIt)
{
    uint16_t port = Start(2000, 16, 500);
    std::thread late([&] {
        std::this_thread::sleep_for(milliseconds(800));
        UdpSocket s;
        s.SendTo(kLoopback, port, NumberedDatagram(7));
    });
    // This call begins within the 500 ms limit and its datagram comes only at about 800. It must
    // still be delivered, since the limit is held against the moment of the call; the next call,
    // begun too late, gets -1.
    EXPECT_EQ(Lib->receive(Buf, 2000, 5000), 1316);
    late.join();
    EXPECT_EQ(Lib->receive(Buf, 2000, 1000), -1);
}

TEST_F(Receiver, SecondStartReturnsOneAndLeavesTheFirstReceiving)
{
    uint16_t first = Start(2000, 16, kNoLimit);
    uint16_t other = FreePort();
    // These arguments would show if they replaced the first receiver's: slots of 100 bytes would
    // drop the 1316-byte datagram below, and a limit of 10 ms would soon end the capture.
    EXPECT_EQ(Lib->startReceive(0, other, 100, 4, 10), 1);
    EXPECT_EQ(Lib->startReceiveMC(0, other, 100, 4, 10, Addr("239.1.2.3")), 1);
    UdpSocket s;
    s.SendTo(kLoopback, first, NumberedDatagram(3));
    EXPECT_EQ(Lib->receive(Buf, 2000, 1000), 1316) << "the first receiver with its slot size";
    EXPECT_EQ(SequenceOf(Buf), 3u);
    UdpSocket probe;
    EXPECT_TRUE(probe.Bind(INADDR_ANY, other)) << "the refused start took no port";
}

TEST_F(Receiver, StopAndRestartWithNewArguments)
{
    uint16_t first = Start(2000, 16, kNoLimit);
    EXPECT_EQ(Lib->stopReceive(), 0);
    EXPECT_EQ(Lib->receive(Buf, 2000, 1000), -1) << "after a stop";
    EXPECT_EQ(Lib->stopReceive(), 0) << "a second stop does nothing";
    {
        UdpSocket probe;
        EXPECT_TRUE(probe.Bind(INADDR_ANY, first)) << "the stop released the port";
    }
    uint16_t second = Start(100, 4, kNoLimit, kLoopback);
    UdpSocket s;
    std::vector<uint8_t> small(60, 0x5A);
    s.SendTo(kLoopback, second, small);
    // The result is the datagram's own length, not the slot's 100 or the buffer's 2000; byte 59 is
    // the last one sent.
    EXPECT_EQ(Lib->receive(Buf, 2000, 1000), 60);
    EXPECT_EQ(Buf[59], 0x5A);
}

// One stray datagram (empty, or longer than a slot) is dropped; the capture
// goes on with the next one.
TEST_F(Receiver, EmptyAndOversizedDatagramsAreDropped)
{
    // Slots of exactly 1316 bytes put the border to the test: number 2 just fits, number 1 is a
    // single byte too long.
    uint16_t port = Start(1316, 8, kNoLimit);
    UdpSocket s;
    s.SendTo(kLoopback, port, nullptr, 0);
    s.SendTo(kLoopback, port, NumberedDatagram(1, 1317));
    s.SendTo(kLoopback, port, NumberedDatagram(2, 1316));
    s.SendTo(kLoopback, port, NumberedDatagram(3, 5000));
    s.SendTo(kLoopback, port, NumberedDatagram(4, 188));
    ASSERT_EQ(Lib->receive(Buf, 2000, 1000), 1316);
    EXPECT_EQ(SequenceOf(Buf), 2u);
    ASSERT_EQ(Lib->receive(Buf, 2000, 1000), 188);
    EXPECT_EQ(SequenceOf(Buf), 4u);
    EXPECT_EQ(Lib->receive(Buf, 2000, 100), 0);
}

TEST_F(Receiver, BusyPortFailsAndLeavesNothingRunning)
{
    UdpSocket holder;
    ASSERT_TRUE(holder.Bind(INADDR_ANY, 0));
    uint16_t port = holder.LocalPort();
    // Counted with the holder's socket already open, so it is in both counts. FdCount also sees
    // the descriptor of the directory it reads, which cancels out the same way.
    int threads = ThreadCount(), fds = FdCount();
    for (uint32_t group : {0u, Addr("239.4.5.6")}) {
        int32_t r = Lib->startReceiveMC(0, port, 2000, 1000, kNoLimit, group);
        EXPECT_EQ(r, EADDRINUSE) << "group " << group;
        EXPECT_EQ(Lib->receive(Buf, 2000, 1000), -1);
    }
    EXPECT_EQ(SettledThreadCount(threads), threads);
    EXPECT_EQ(FdCount(), fds);
    // The failed starts must not leave the library believing that a receiver runs; Start itself
    // checks for the 0.
    Start(2000, 16, kNoLimit);
}

TEST_F(Receiver, FullRingKeepsLaterDatagramsInArrivalOrder)
{
    uint16_t port = Start(2000, 4, kNoLimit);
    UdpSocket s;
    // Six times what the ring holds, so slots must be freed and used again while the test reads.
    // Overwriting the oldest or dropping the newest would break the sequence.
    for (uint64_t i = 0; i < 24; ++i)
        s.SendTo(kLoopback, port, NumberedDatagram(i));
    std::this_thread::sleep_for(milliseconds(100)); // the four slots fill, the rest waits in the socket
    for (uint64_t i = 0; i < 24; ++i) {
        ASSERT_EQ(Lib->receive(Buf, 2000, 1000), 1316) << i;
        EXPECT_EQ(SequenceOf(Buf), i);
    }
    EXPECT_EQ(Lib->receive(Buf, 2000, 50), 0);
}

// The receive thread may be blocked in the socket (nothing arrives) or waiting
// for a slot (the ring is full); the stop wakes it either way.
TEST_F(Receiver, StopReturnsPromptlyAndLeavesNoThreadOrSocket)
{
    int threads = ThreadCount(), fds = FdCount();
    for (bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "ring full" : "blocked in the socket");
        uint16_t port = Start(2000, 4, kNoLimit);
        EXPECT_EQ(ThreadCount(), threads + 1);
        if (fill) {
            // Closed at the end of this block, before the descriptors are counted below.
            UdpSocket s;
            for (uint64_t i = 0; i < 20; ++i)
                s.SendTo(kLoopback, port, NumberedDatagram(i));
        }
        // Gives the receive thread time to reach the blocked state named in the trace; a stop
        // right after the start might not meet it there.
        std::this_thread::sleep_for(milliseconds(100));
        auto t0 = Clock::now();
        EXPECT_EQ(Lib->stopReceive(), 0);
        EXPECT_LT(MsSince(t0), 5000) << "woken, not left blocked";
        EXPECT_EQ(SettledThreadCount(threads), threads);
        EXPECT_EQ(FdCount(), fds);
    }
}

TEST_F(Receiver, RepeatedStartAndStopLeakNothing)
{
    UdpSocket s;
    int threads = ThreadCount(), fds = FdCount();
    for (int i = 0; i < 200; ++i) {
        uint16_t port = Start(1316, 8, kNoLimit);
        ASSERT_NE(port, 0);
        // Every other cycle stops a receiver that has delivered a datagram, the rest one that
        // never got any. A single thread or descriptor lost per cycle would add up to 200 at the
        // end.
        if (i % 2 == 0) {
            s.SendTo(kLoopback, port, NumberedDatagram(i));
            ASSERT_EQ(Lib->receive(Buf, 2000, 1000), 1316) << "cycle " << i;
        }
        ASSERT_EQ(Lib->stopReceive(), 0);
    }
    EXPECT_EQ(SettledThreadCount(threads), threads);
    EXPECT_EQ(FdCount(), fds);
}

std::set<std::string> TaskIds()
{
    std::set<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(e.path().filename().string());
    return ids;
}

// The receive thread runs real time where the process may, else never at a
// lower priority than the thread that started it.
TEST_F(Receiver, ReceiveThreadRunsAtTheHighestPriorityAllowed)
{
    bool realTimeAllowed = false;
    // Tried in a throwaway thread, because a new thread normally inherits its creator's
    // scheduling: raising the test's own thread would hand real time to the receive thread and
    // prove nothing.
    std::thread([&] {
        sched_param sp{};
        sp.sched_priority = sched_get_priority_max(SCHED_FIFO);
        realTimeAllowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
    }).join();
    auto before = TaskIds();
    Start(2000, 16, kNoLimit);
    std::this_thread::sleep_for(milliseconds(50));
    std::vector<std::string> added;
    for (const auto& id : TaskIds())
        if (!before.count(id))
            added.push_back(id);
    ASSERT_EQ(added.size(), 1u);
    pid_t tid = std::stoi(added[0]);
    // The thread raises itself once it runs; on a busy machine that may take
    // a while after the start has returned.
    int policy = sched_getscheduler(tid);
    // Polls for up to 5 seconds, and not at all where real time is denied.
    for (int i = 0; realTimeAllowed && policy != SCHED_FIFO && i < 500; ++i) {
        std::this_thread::sleep_for(milliseconds(10));
        policy = sched_getscheduler(tid);
    }
    if (realTimeAllowed) {
        EXPECT_EQ(policy, SCHED_FIFO);
        sched_param sp{};
        sched_getparam(tid, &sp);
        EXPECT_EQ(sp.sched_priority, sched_get_priority_max(SCHED_FIFO));
    } else {
        EXPECT_EQ(policy, SCHED_OTHER);
        // Nice values run backwards, a smaller one being the higher priority, so "not lower than
        // the starting thread" is a less-or-equal. On Linux they belong to the single thread,
        // hence the thread id.
        EXPECT_LE(getpriority(PRIO_PROCESS, static_cast<id_t>(tid)), getpriority(PRIO_PROCESS, 0));
    }
}

// Unloading the library with a receiver running stops it instead of leaving a
// thread in unmapped code. A copy under another name gets a handle of its own.
TEST(ReceiverUnload, UnloadStopsARunningReceiver)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("undrosa-unload-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path copy = dir / "libundrosa-copy.so";
    // Opening the same file twice only raises the loader's reference count, and dlclose would then
    // unmap nothing while another handle is open. The copy is a different file and is really
    // unloaded.
    fs::copy_file(LibraryPath(), copy, fs::copy_options::overwrite_existing);
    int threads = ThreadCount(), fds = FdCount();
    uint16_t port = 0;
    {
        // No stopReceive in this block: the destructor's dlclose alone has to end the thread and
        // release the socket and port.
        UndrosaLibrary lib(copy.string());
        ASSERT_TRUE(lib.Ok()) << lib.Error;
        int32_t r = -1;
        port = StartOnFreePort([&](uint16_t p) { return lib.startReceive(0, p, 2000, 16, kNoLimit); }, r);
        ASSERT_EQ(r, 0);
        EXPECT_EQ(ThreadCount(), threads + 1);
    } // dlclose
    EXPECT_EQ(SettledThreadCount(threads), threads);
    EXPECT_EQ(FdCount(), fds);
    UdpSocket probe;
    EXPECT_TRUE(probe.Bind(INADDR_ANY, port));
    fs::remove_all(dir);
}

// Multicast needs a network of the test's own: the checks run in a separate
// program inside a fresh user and network namespace with loopback up and a
// route for 224.0.0.0/4.
TEST(ReceiverMulticast, RunsInOwnNetworkNamespace)
{
    const char* setup = "ip link set lo up && ip route add 224.0.0.0/4 dev lo";
    // A trial run of the setup alone separates the two outcomes: if it fails, the machine lacks
    // the means and the test is skipped; once it has passed, a failure of the second run counts.
    std::string probe = std::string("unshare -Urn sh -c '") + setup + "' 2>&1";
    FILE* p = popen(probe.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string why;
    char line[512];
    while (fgets(line, sizeof line, p))
        why += line;
    int st = pclose(p);
    if (st != 0)
        GTEST_SKIP() << "this machine does not let the test make its own network namespace "
                        "(unshare -Urn with iproute2): "
                     << why;

    // sh -c takes the first argument after its script as $0, which carries the path of the checks
    // into the script. exec puts that program in the shell's place, so the status from pclose is
    // its own.
    std::string cmd = std::string("unshare -Urn sh -c '") + setup + " && exec \"$0\"' '" + UNDROSA_MULTICAST_CHECKS +
                      "' 2>&1";
    p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    while (fgets(line, sizeof line, p))
        out += line;
    st = pclose(p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
    EXPECT_NE(out.find("[  PASSED  ]"), std::string::npos) << out;
    // gtest exits with 0 even when tests were skipped, so the status alone would let checks that
    // never ran pass as good.
    EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
    EXPECT_EQ(out.find("[  FAILED  ]"), std::string::npos) << out;
}

} // namespace
