// The viewer driven through its exports, headless: the renderers are
// replaced by counting sinks, so the tests see which PIDs got decoded and
// rendered.
#include "ViewerSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>

using namespace viewertest;

namespace {

class ViewerHeadless : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        unsetenv("DISPLAY");
        setenv("VISTELLE_VIDEO_SINK", "vistelletestsink name=video sync=false", 1);
        setenv("VISTELLE_AUDIO_SINK", "vistelletestsink name=audio sync=false", 1);
        RegisterProbeSink();
        Dir = new std::string(MakeTempDir());
        Stream = new std::string(MakeFixtureStream(*Dir));
    }
    static void TearDownTestSuite()
    {
        std::system(("rm -rf '" + *Dir + "'").c_str());
        delete Dir;
        delete Stream;
    }
    void SetUp() override
    {
        ASSERT_TRUE(V.Load()) << dlerror();
        if (Stream->empty())
            GTEST_SKIP() << "ffmpeg could not make the test stream";
        RenderLog().Clear();
    }
    void TearDown() override { V.deInit(); }

    // Frames of the program with Picture and Sound reach the renderers, and
    // nothing of the other program does.
    void ExpectProgramShown(const char* Picture, const char* Sound, const char* OtherPicture, const char* OtherSound)
    {
        EXPECT_TRUE(WaitFor([&] { return RenderLog().Count("video", Picture) >= 10; }, 10))
            << "video frames " << Picture << ": " << RenderLog().Count("video", Picture);
        EXPECT_TRUE(WaitFor([&] { return RenderLog().Count("audio", Sound) >= 10; }, 10))
            << "audio buffers " << Sound << ": " << RenderLog().Count("audio", Sound);
        EXPECT_EQ(RenderLog().Count("video", OtherPicture), 0) << RenderLog().Dump();
        EXPECT_EQ(RenderLog().Count("audio", OtherSound), 0) << RenderLog().Dump();
        EXPECT_EQ(RenderLog().Others("video", Picture), 0) << RenderLog().Dump();
        EXPECT_EQ(RenderLog().Others("audio", Sound), 0) << RenderLog().Dump();
    }

    TExports V;
    static std::string* Dir;
    static std::string* Stream;
};

std::string* ViewerHeadless::Dir = nullptr;
std::string* ViewerHeadless::Stream = nullptr;

TEST_F(ViewerHeadless, EveryExportBeforeInitReturnsMinusOne)
{
    TVistelleRect R{0, 0, 10, 10};
    V.deInit(); // harmless without a graph, and twice
    V.deInit();
    EXPECT_EQ(V.run(), -1);
    EXPECT_EQ(V.pause(), -1);
    EXPECT_EQ(V.stop(), -1);
    EXPECT_EQ(V.setLocalPort(1234), -1);
    EXPECT_EQ(V.setLocalAddress(Loopback()), -1);
    EXPECT_EQ(V.setMulticastAddress(inet_addr("239.1.2.3")), -1);
    EXPECT_EQ(V.setVideoPid(Video1), -1);
    EXPECT_EQ(V.setAudioPid(Audio1), -1);
    EXPECT_EQ(V.setFullScreen(1), -1);
    EXPECT_EQ(V.setFullScreen(0), -1);
    EXPECT_EQ(V.setVideoPosition(&R, 0), -1);
    EXPECT_EQ(V.setFile(Stream->c_str()), -1);
    EXPECT_EQ(V.setFile(nullptr), -1);
    // And after deInit again.
    ASSERT_EQ(V.init(&R, 0, 0, 0, VISTELLE_FILE_MODE), 0);
    V.deInit();
    EXPECT_EQ(V.run(), -1);
    EXPECT_EQ(V.setVideoPid(Video1), -1);
}

TEST_F(ViewerHeadless, RunWithoutAFileIsRefused)
{
    TVistelleRect R{0, 0, 320, 240};
    ASSERT_EQ(V.init(&R, 0, 0, 0, VISTELLE_FILE_MODE), 0);
    EXPECT_EQ(V.run(), 0x4005);
    // The graph stays usable.
    ASSERT_EQ(V.setFile(Stream->c_str()), 0);
    ASSERT_EQ(V.setVideoPid(Video1), 0);
    ASSERT_EQ(V.run(), 0);
    EXPECT_TRUE(WaitFor([] { return RenderLog().Count("video", Picture1) >= 10; }, 10));
}

TEST_F(ViewerHeadless, FileSourceRendersOnlyTheChosenPids)
{
    TVistelleRect R{0, 0, 320, 240};
    ASSERT_EQ(V.init(&R, 0, 0, 0, VISTELLE_FILE_MODE), 0);
    ASSERT_EQ(V.setFile(Stream->c_str()), 0);
    // Network setters configure nothing on a file source.
    EXPECT_EQ(V.setLocalAddress(Loopback()), 0);
    EXPECT_EQ(V.setLocalPort(FreeUdpPort()), 0);
    EXPECT_EQ(V.setMulticastAddress(0), 0);
    ASSERT_EQ(V.setVideoPid(Video1), 0);
    ASSERT_EQ(V.setAudioPid(Audio1), 0);
    ASSERT_EQ(V.run(), 0);
    EXPECT_EQ(V.run(), 0); // already running
    ExpectProgramShown(Picture1, Sound1, Picture2, Sound2);

    // The other program's PIDs, while running.
    ASSERT_EQ(V.setVideoPid(Video2), 0);
    ASSERT_EQ(V.setAudioPid(Audio2), 0);
    RenderLog().Clear();
    ExpectProgramShown(Picture2, Sound2, Picture1, Sound1);

    // Stopped and run again, the file plays from its start.
    EXPECT_EQ(V.stop(), 0);
    RenderLog().Clear();
    EXPECT_EQ(V.run(), 0);
    ExpectProgramShown(Picture2, Sound2, Picture1, Sound1);
    // Paused and run again.
    EXPECT_EQ(V.pause(), 0);
    EXPECT_EQ(V.run(), 0);

    EXPECT_EQ(V.pause(), 0);
    EXPECT_EQ(V.stop(), 0);
    // Without a display there is no monitor: nothing moves, and that is no
    // failure; coming back only re-applies owner and position.
    EXPECT_EQ(V.setFullScreen(1), 0);
    EXPECT_EQ(V.setFullScreen(0), 0);
    EXPECT_EQ(V.setVideoPosition(&R, 0), 0);

    // Chosen before run, on a stopped graph, the other way round.
    RenderLog().Clear();
    ASSERT_EQ(V.setAudioPid(Audio1), 0);
    ASSERT_EQ(V.setVideoPid(Video1), 0);
    ASSERT_EQ(V.run(), 0);
    ExpectProgramShown(Picture1, Sound1, Picture2, Sound2);
}

// Playing at its own pace, another audio PID of the program on screen is
// switched to without a restart: the video goes on, the new audio starts
// about where the old one stopped.
TEST_F(ViewerHeadless, AnotherAudioOfTheSameProgramWithoutRestart)
{
    setenv("VISTELLE_VIDEO_SINK", "vistelletestsink name=video sync=true", 1);
    setenv("VISTELLE_AUDIO_SINK", "vistelletestsink name=audio sync=true", 1);
    TVistelleRect R{0, 0, 320, 240};
    int Built = V.init(&R, 0, 0, 0, VISTELLE_FILE_MODE);
    setenv("VISTELLE_VIDEO_SINK", "vistelletestsink name=video sync=false", 1);
    setenv("VISTELLE_AUDIO_SINK", "vistelletestsink name=audio sync=false", 1);
    ASSERT_EQ(Built, 0);
    // Long enough that the demultiplexer, which reads ahead of what is shown,
    // has not reached the end when the audio changes.
    std::string Longer = MakeFixtureStream(*Dir, 6);
    ASSERT_FALSE(Longer.empty());
    ASSERT_EQ(V.setFile(Longer.c_str()), 0);
    ASSERT_EQ(V.setVideoPid(Video1), 0);
    ASSERT_EQ(V.setAudioPid(Audio1), 0);
    ASSERT_EQ(V.run(), 0);
    ASSERT_TRUE(WaitFor([] { return RenderLog().Count("video", Picture1) >= 12; }, 10)); // half a second
    auto Before = RenderLog().Span("audio", Sound1);
    ASSERT_EQ(V.setAudioPid(Audio1b), 0);
    ASSERT_TRUE(WaitFor([] { return RenderLog().Count("audio", Sound1b) >= 3; }, 10));
    // The video plays on, never starting over.
    EXPECT_TRUE(WaitFor([] { return RenderLog().Count("video", Picture1) >= 60; }, 10))
        << RenderLog().Count("video", Picture1);
    EXPECT_EQ(RenderLog().StepsBack("video"), 0) << "the video started over";
    EXPECT_EQ(RenderLog().Others("video", Picture1), 0);
    auto After = RenderLog().Span("audio", Sound1b);
    EXPECT_GT(After.first, Before.first + 300'000'000) << "the new audio starts at the file's start";
    // The old audio plays no more.
    int Old = RenderLog().Count("audio", Sound1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(RenderLog().Count("audio", Sound1), Old);
}

TEST_F(ViewerHeadless, NothingIsRenderedBeforeAPidIsChosen)
{
    TVistelleRect R{0, 0, 320, 240};
    ASSERT_EQ(V.init(&R, 0, 0, 0, VISTELLE_FILE_MODE), 0);
    ASSERT_EQ(V.setFile(Stream->c_str()), 0);
    ASSERT_EQ(V.run(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(RenderLog().Total("video"), 0);
    EXPECT_EQ(RenderLog().Total("audio"), 0);
    // A PID that no program carries shows nothing either.
    ASSERT_EQ(V.setVideoPid(0x1FFE), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(RenderLog().Total("video"), 0);
    // Audio alone picks its program.
    ASSERT_EQ(V.setAudioPid(Audio2), 0);
    EXPECT_TRUE(WaitFor([] { return RenderLog().Count("audio", Sound2) >= 10; }, 10));
    EXPECT_EQ(RenderLog().Total("video"), 0);
}

TEST_F(ViewerHeadless, SetFileChecksThePath)
{
    TVistelleRect R{0, 0, 320, 240};
    ASSERT_EQ(V.init(&R, 0, 0, 0, VISTELLE_FILE_MODE), 0);
    EXPECT_EQ(V.setFile(nullptr), -1);
    EXPECT_EQ(V.setFile((*Dir + "/missing.ts").c_str()), -1);
    EXPECT_EQ(V.setFile(Dir->c_str()), -1); // a folder

    // A path of exactly 259 bytes loads; 260 and more are refused unread.
    std::string Path = *Dir;
    while (Path.size() + 1 + 100 + 1 < 259) {
        Path += "/" + std::string(std::min<size_t>(100, 259 - Path.size() - 1 - 20), 'd');
        ASSERT_EQ(mkdir(Path.c_str(), 0700), 0) << Path;
    }
    std::string File = Path + "/" + std::string(259 - Path.size() - 1, 'f');
    ASSERT_EQ(File.size(), 259u);
    ASSERT_EQ(symlink(Stream->c_str(), File.c_str()), 0);
    EXPECT_EQ(V.setFile(File.c_str()), 0);
    std::string Long = File + "x";
    ASSERT_EQ(symlink(Stream->c_str(), Long.c_str()), 0);
    EXPECT_EQ(V.setFile(Long.c_str()), -1);
    // An unterminated text is never read past 260 bytes.
    std::vector<char> Unterminated(260, 'a');
    EXPECT_EQ(V.setFile(Unterminated.data()), -1);

    // The loaded file plays.
    ASSERT_EQ(V.setVideoPid(Video2), 0);
    ASSERT_EQ(V.setAudioPid(Audio2), 0);
    ASSERT_EQ(V.run(), 0);
    EXPECT_TRUE(WaitFor([] { return RenderLog().Count("video", Picture2) >= 10; }, 10));
    V.deInit();

    // A network graph has no file source.
    ASSERT_EQ(V.init(&R, 0, Loopback(), FreeUdpPort(), 0), 0);
    EXPECT_EQ(V.setFile(Stream->c_str()), -1);
}

// Sends the stream to Address:Port (127.0.0.1 unless given) in datagrams of
// seven packets, paced, over and over until stopped. Multicast leaves by the
// loopback interface.
class TStreamSender {
public:
    TStreamSender(const std::vector<char>& Data, std::atomic<uint16_t>& Port,
                  std::atomic<uint32_t>* Address = nullptr)
        : Bytes(Data), To(Port), ToAddress(Address)
    {
        Worker = std::thread([this] { Loop(); });
    }
    ~TStreamSender()
    {
        Stop = true;
        Worker.join();
    }

private:
    void Loop()
    {
        int Fd = socket(AF_INET, SOCK_DGRAM, 0);
        in_addr Interface{};
        Interface.s_addr = htonl(INADDR_LOOPBACK);
        setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_IF, &Interface, sizeof Interface);
        unsigned char Loop = 1;
        setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_LOOP, &Loop, sizeof Loop);
        const size_t Chunk = 7 * 188;
        size_t Sent = 0;
        while (!Stop) {
            for (size_t Off = 0; Off + Chunk <= Bytes.size() && !Stop; Off += Chunk) {
                sockaddr_in A{};
                A.sin_family = AF_INET;
                A.sin_addr.s_addr = ToAddress ? ToAddress->load() : htonl(INADDR_LOOPBACK);
                A.sin_port = htons(To.load());
                sendto(Fd, Bytes.data() + Off, Chunk, 0, reinterpret_cast<sockaddr*>(&A), sizeof A);
                if (++Sent % 16 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        close(Fd);
    }
    const std::vector<char>& Bytes;
    std::atomic<uint16_t>& To;
    std::atomic<uint32_t>* ToAddress;
    std::atomic<bool> Stop{false};
    std::thread Worker;
};

TEST_F(ViewerHeadless, UnicastSourceOnLoopbackInThePartsOrder)
{
    std::vector<char> Data = ReadFile(*Stream);
    ASSERT_GT(Data.size(), 100000u);
    std::atomic<uint16_t> Port{FreeUdpPort()};
    TVistelleRect R{0, 0, 320, 240};
    ASSERT_EQ(V.init(&R, 0, Loopback(), Port, 0), 0);
    ASSERT_EQ(V.setVideoPid(Video1), 0);
    ASSERT_EQ(V.setAudioPid(Audio1), 0);
    ASSERT_EQ(V.run(), 0);
    TStreamSender Sender(Data, Port);
    ExpectProgramShown(Picture1, Sound1, Picture2, Sound2);

    ASSERT_EQ(V.setVideoPid(Video2), 0);
    ASSERT_EQ(V.setAudioPid(Audio2), 0);
    RenderLog().Clear();
    ExpectProgramShown(Picture2, Sound2, Picture1, Sound1);

    // Another port: the stream follows.
    uint16_t NewPort = FreeUdpPort();
    ASSERT_EQ(V.setLocalPort(NewPort), 0);
    Port = NewPort;
    RenderLog().Clear();
    ExpectProgramShown(Picture2, Sound2, Picture1, Sound1);
    // Address setters reconfigure the same socket; 0 as group is unicast.
    EXPECT_EQ(V.setLocalAddress(Loopback()), 0);
    EXPECT_EQ(V.setMulticastAddress(0), 0);

    EXPECT_EQ(V.pause(), 0);
    EXPECT_EQ(V.run(), 0);
    EXPECT_EQ(V.setFullScreen(1), 0);
    EXPECT_EQ(V.setFullScreen(0), 0);
    EXPECT_EQ(V.setVideoPosition(&R, 0), 0);
    EXPECT_EQ(V.stop(), 0);
}

// Multicast needs a network of the test's own: the checks below run again
// inside a fresh user and network namespace with loopback up and a route for
// 224.0.0.0/4 (VISTELLE_TEST_NETNS set there).
TEST_F(ViewerHeadless, MulticastInOwnNetworkNamespace)
{
    if (getenv("VISTELLE_TEST_NETNS"))
        GTEST_SKIP() << "already inside";
    const char* Setup = "ip link set lo up && ip route add 224.0.0.0/4 dev lo";
    auto RunShell = [](const std::string& Command, std::string& Out) {
        FILE* P = popen(Command.c_str(), "r");
        if (!P)
            return -1;
        char Line[512];
        while (fgets(Line, sizeof Line, P))
            Out += Line;
        return pclose(P);
    };
    std::string Why;
    if (RunShell(std::string("unshare -Urn sh -c '") + Setup + "' 2>&1", Why) != 0)
        GTEST_SKIP() << "this machine does not let the test make its own network namespace "
                        "(unshare -Urn with iproute2): "
                     << Why;
    char Self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", Self, sizeof Self - 1), 0);
    std::string Out;
    int Status = RunShell(std::string("VISTELLE_TEST_NETNS=1 unshare -Urn sh -c '") + Setup +
                              " && exec \"$0\" --gtest_filter=ViewerHeadless.MulticastGroups' '" + Self + "' 2>&1",
                          Out);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Out;
    EXPECT_NE(Out.find("[  PASSED  ] 1 test"), std::string::npos) << Out;
}

TEST_F(ViewerHeadless, MulticastGroups)
{
    if (!getenv("VISTELLE_TEST_NETNS"))
        GTEST_SKIP() << "runs inside its own network namespace (MulticastInOwnNetworkNamespace)";
    std::vector<char> Data = ReadFile(*Stream);
    std::atomic<uint16_t> Port{FreeUdpPort()};
    std::atomic<uint32_t> Group{inet_addr("239.255.12.34")};
    TVistelleRect R{0, 0, 320, 240};
    ASSERT_EQ(V.initMC(&R, 0, Loopback(), Port, 0, Group), 0);
    ASSERT_EQ(V.setVideoPid(Video2), 0);
    ASSERT_EQ(V.setAudioPid(Audio2), 0);
    ASSERT_EQ(V.run(), 0);
    TStreamSender Sender(Data, Port, &Group);
    ExpectProgramShown(Picture2, Sound2, Picture1, Sound1);

    // Another group: the viewer leaves the old one and joins the new one.
    uint32_t Next = inet_addr("239.255.12.35");
    ASSERT_EQ(V.setMulticastAddress(Next), 0);
    Group = Next;
    RenderLog().Clear();
    ExpectProgramShown(Picture2, Sound2, Picture1, Sound1);
    // A group on an interface that does not exist.
    EXPECT_NE(V.setLocalAddress(inet_addr("192.0.2.1")), 0);
}

TEST_F(ViewerHeadless, SocketFailuresComeBackAsTheSystemError)
{
    // A port that another socket holds.
    int Holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(Holder, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
    socklen_t L = sizeof A;
    getsockname(Holder, reinterpret_cast<sockaddr*>(&A), &L);
    uint16_t Busy = ntohs(A.sin_port);

    TVistelleRect R{0, 0, 320, 240};
    // The graph is built; only the source configuration failed.
    EXPECT_EQ(V.init(&R, 0, Loopback(), Busy, 0), EADDRINUSE);
    EXPECT_EQ(V.stop(), 0);
    EXPECT_EQ(V.setLocalPort(FreeUdpPort()), 0);
    EXPECT_EQ(V.setLocalPort(Busy), EADDRINUSE);
    // Run on the port that still works.
    EXPECT_EQ(V.run(), 0);
    V.deInit();
    // The source without a socket does not run.
    EXPECT_EQ(V.init(&R, 0, Loopback(), Busy, 0), EADDRINUSE);
    EXPECT_EQ(V.run(), 0x4005);
    // An address that is not ours.
    EXPECT_EQ(V.initMC(&R, 0, inet_addr("192.0.2.1"), FreeUdpPort(), 0, 0), EADDRNOTAVAIL);
    close(Holder);
}

TEST_F(ViewerHeadless, DeInitWhileRunningLeavesNoThreadBehind)
{
    TVistelleRect R{0, 0, 320, 240};
    // The first build sets GStreamer up for the process.
    ASSERT_EQ(V.init(&R, 0, 0, 0, VISTELLE_FILE_MODE), 0);
    V.deInit();
    int Before = ThreadCount();

    std::vector<char> Data = ReadFile(*Stream);
    std::atomic<uint16_t> Port{FreeUdpPort()};
    ASSERT_EQ(V.init(&R, 0, Loopback(), Port, 0), 0);
    ASSERT_EQ(V.setVideoPid(Video1), 0);
    ASSERT_EQ(V.setAudioPid(Audio1), 0);
    ASSERT_EQ(V.run(), 0);
    {
        TStreamSender Sender(Data, Port);
        ASSERT_TRUE(WaitFor([] { return RenderLog().Count("video", Picture1) >= 5; }, 10));
        EXPECT_GT(ThreadCount(), Before);
        V.deInit();
    }
    // Every streaming thread has been joined. What may remain is GStreamer's
    // worker for asynchronous state changes, an idle thread of GLib's shared
    // pool ("pool-..."), which GLib ends by itself after a while.
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() - GlibPoolThreads() <= Before; }, 5))
        << "threads before " << Before << ", after: " << ThreadNames();
    EXPECT_LE(GlibPoolThreads(), 2) << ThreadNames();
    EXPECT_EQ(V.run(), -1);
}

} // namespace
