// The viewer with a real window: a private Xvfb server with two Xinerama
// heads (640x480 and 800x600, both at the origin as Xvfb places them), an
// owner window made here, the real X video sink. Skipped when Xvfb is not
// installed.
#include "ViewerSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/wait.h>

using namespace viewertest;

namespace {

// Xvfb on a free display number (it tells the number through -displayfd).
class TXvfb {
public:
    // Forks the server and waits until it reports its display number, so a true result means
    // clients can connect. It returns false when the binary is missing, the pipe fails or no
    // number arrives, and the fixture then skips the test.
    bool Start()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return false;
        int Pipe[2];
        if (pipe(Pipe) != 0)
            return false;
        Pid = fork();
        if (Pid == 0) {
            close(Pipe[0]);
            int Null = open("/dev/null", O_WRONLY);
            dup2(Null, 1);
            dup2(Null, 2);
            // The pipe's write end stays open across exec, so the server can be given its
            // descriptor number as plain text.
            std::string Fd = std::to_string(Pipe[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-nolisten", "tcp", "-noreset", "+xinerama",
                  "-screen", "0", "640x480x24", "-screen", "1", "800x600x24", static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit ends the child without running the exit handlers
            // it copied from the test process.
            _exit(127);
        }
        // With the parent's copy closed, a server that dies early gives end of file on the read,
        // rather than a wait for the full poll timeout.
        close(Pipe[1]);
        std::string Number;
        pollfd P{Pipe[0], POLLIN, 0};
        char C;
        // The ten seconds apply to each byte, not to the whole number. The newline ends it, so
        // "5\n" gives display ":5".
        while (poll(&P, 1, 10000) > 0 && read(Pipe[0], &C, 1) == 1 && C != '\n')
            Number += C;
        close(Pipe[0]);
        if (Number.empty())
            return false;
        Display = ":" + Number;
        return true;
    }
    ~TXvfb()
    {
        // Pid is -1 before Start and after a failed fork, and kill(-1) would signal every process
        // the user may signal.
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    std::string Display;

private:
    pid_t Pid = -1;
};

// Xlib's default handler ends the process on a protocol error; with this one, a request on a
// vanished window just fails and the test goes on.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

struct TGeometry {
    Window Parent = 0;
    int X = 0, Y = 0;
    unsigned W = 0, H = 0;
    bool Viewable = false;
};

class ViewerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(V.Load()) << dlerror();
        if (!Server.Start())
            GTEST_SKIP() << "Xvfb is not available: the real-window test is skipped";
        setenv("DISPLAY", Server.Display.c_str(), 1);
        unsetenv("VISTELLE_VIDEO_SINK");
        setenv("VISTELLE_AUDIO_SINK", "fakesink sync=true", 1); // no sound device here
        Dir = MakeTempDir();
        Stream = MakeFixtureStream(Dir);
        if (Stream.empty())
            GTEST_SKIP() << "ffmpeg could not make the test stream";
        Dpy = XOpenDisplay(Server.Display.c_str());
        ASSERT_NE(Dpy, nullptr);
        XSetErrorHandler(IgnoreXError);
        Root = DefaultRootWindow(Dpy);
        Owner = XCreateSimpleWindow(Dpy, Root, 0, 0, 400, 300, 0, 0, WhitePixel(Dpy, DefaultScreen(Dpy)));
        XMapWindow(Dpy, Owner);
        // The owner must exist on the server before its id is handed to the viewer, since Xlib
        // requests otherwise wait in this connection's buffer.
        XSync(Dpy, False);
    }
    // Runs after a skipped or failed SetUp too, hence the checks on Dpy and Dir. The viewer goes
    // first, while the server, a member of the fixture, is still alive.
    void TearDown() override
    {
        V.deInit();
        if (Dpy)
            XCloseDisplay(Dpy);
        if (!Dir.empty())
            std::system(("rm -rf '" + Dir + "'").c_str());
    }

    std::vector<Window> Children(Window W)
    {
        Window R, P, *C = nullptr;
        unsigned N = 0;
        std::vector<Window> Result;
        if (XQueryTree(Dpy, W, &R, &P, &C, &N)) {
            // Without children C stays null and N is 0, which gives an empty vector.
            Result.assign(C, C + N);
            if (C)
                XFree(C);
        }
        return Result;
    }
    // X and Y are relative to the parent window, so they mean screen coordinates only while the
    // parent is the root.
    TGeometry GeometryOf(Window W)
    {
        TGeometry G;
        Window R, *C = nullptr;
        unsigned N = 0, Border, Depth;
        XSync(Dpy, False);
        if (XQueryTree(Dpy, W, &R, &G.Parent, &C, &N) && C)
            XFree(C);
        XGetGeometry(Dpy, W, &R, &G.X, &G.Y, &G.W, &G.H, &Border, &Depth);
        XWindowAttributes A{};
        XGetWindowAttributes(Dpy, W, &A);
        // IsViewable demands that the window and all its ancestors are mapped.
        G.Viewable = A.map_state == IsViewable;
        return G;
    }
    // Distinct colours in a rectangle of the screen.
    size_t Colours(int X, int Y, unsigned W, unsigned H)
    {
        // Reading from the root captures what is visible on screen, child windows included.
        XImage* Image = XGetImage(Dpy, Root, X, Y, W, H, AllPlanes, ZPixmap);
        if (!Image)
            return 0;
        std::set<unsigned long> Seen;
        // Every third pixel in both directions is enough: 320x240 takes 107 x 80 = 8560 samples.
        for (unsigned y = 0; y < H; y += 3)
            for (unsigned x = 0; x < W; x += 3)
                Seen.insert(XGetPixel(Image, int(x), int(y)));
        XDestroyImage(Image);
        return Seen.size();
    }
    void ExpectAt(Window W, Window Parent, int X, int Y, unsigned Width, unsigned Height)
    {
        TGeometry G = GeometryOf(W);
        EXPECT_EQ(G.Parent, Parent);
        EXPECT_EQ(G.X, X);
        EXPECT_EQ(G.Y, Y);
        EXPECT_EQ(G.W, Width);
        EXPECT_EQ(G.H, Height);
        EXPECT_TRUE(G.Viewable);
    }

    TExports V;
    TXvfb Server;
    std::string Dir, Stream;
    ::Display* Dpy = nullptr;
    Window Root = 0, Owner = 0;
};

TEST_F(ViewerWindow, VideoShowsInTheOwnerGoesFullScreenAndComesBack)
{
    // The rectangle holds edges, not a size: 340 - 20 = 320 wide and 270 - 30 = 240 high.
    TVistelleRect R{20, 30, 340, 270};
    ASSERT_EQ(V.init(&R, uint32_t(Owner), 0, 0, VISTELLE_FILE_MODE), 0);
    std::vector<Window> Inside = Children(Owner);
    ASSERT_EQ(Inside.size(), 1u);
    Window Video = Inside[0];
    ExpectAt(Video, Owner, 20, 30, 320, 240);
    EXPECT_LE(Colours(20, 30, 320, 240), 2u) << "nothing plays yet";

    ASSERT_EQ(V.setFile(Stream.c_str()), 0);
    ASSERT_EQ(V.setVideoPid(Video1), 0);
    ASSERT_EQ(V.setAudioPid(Audio1), 0);
    ASSERT_EQ(V.run(), 0);
    EXPECT_TRUE(WaitFor([&] { return Colours(20, 30, 320, 240) > 8; }, 10))
        << "the video area stays blank: " << Colours(20, 30, 320, 240) << " colours";

    // Full screen on the second head, then on a head beyond the last (the
    // last one), then back into the owner at the old place.
    ASSERT_EQ(V.setFullScreen(2), 0);
    // Both heads start at 0,0, so only the size tells which one was taken. Heads count from 1, and
    // 0 leaves full screen.
    ExpectAt(Video, Root, 0, 0, 800, 600);
    ASSERT_EQ(V.setFullScreen(3), 0);
    ExpectAt(Video, Root, 0, 0, 800, 600);
    ASSERT_EQ(V.setFullScreen(0), 0);
    ExpectAt(Video, Owner, 20, 30, 320, 240);
    ASSERT_EQ(V.setFullScreen(1), 0);
    ExpectAt(Video, Root, 0, 0, 640, 480);
    // While full screen, a new position is kept for the return.
    TVistelleRect Small{0, 0, 200, 150};
    ASSERT_EQ(V.setVideoPosition(&Small, uint32_t(Owner)), 0);
    // The video must not move yet; the new rectangle shows only after setFullScreen(0).
    ExpectAt(Video, Root, 0, 0, 640, 480);
    ASSERT_EQ(V.setFullScreen(0), 0);
    ExpectAt(Video, Owner, 0, 0, 200, 150);
    EXPECT_TRUE(WaitFor([&] { return Colours(0, 0, 200, 150) > 8; }, 10));

    // A window id that is no window: the host gets the platform's
    // invalid-window code, and the viewer lives on.
    Window Gone = XCreateSimpleWindow(Dpy, Root, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(Dpy, Gone);
    // Makes sure the id is dead on the server before the viewer tries it.
    XSync(Dpy, False);
    EXPECT_EQ(V.setVideoPosition(&R, uint32_t(Gone)), 0x0578);
    ASSERT_EQ(V.setVideoPosition(&R, uint32_t(Owner)), 0);
    ExpectAt(Video, Owner, 20, 30, 320, 240);

    EXPECT_EQ(V.pause(), 0);
    EXPECT_EQ(V.stop(), 0);
    V.deInit();
    EXPECT_TRUE(Children(Owner).empty());
}

TEST_F(ViewerWindow, DeInitInFullScreenLeavesNoWindow)
{
    TVistelleRect R{0, 0, 320, 240};
    ASSERT_EQ(V.init(&R, uint32_t(Owner), 0, 0, VISTELLE_FILE_MODE), 0);
    ASSERT_EQ(Children(Owner).size(), 1u);
    Window Video = Children(Owner)[0];
    ASSERT_EQ(V.setFile(Stream.c_str()), 0);
    ASSERT_EQ(V.setVideoPid(Video2), 0);
    ASSERT_EQ(V.run(), 0);
    ASSERT_EQ(V.setFullScreen(1), 0);
    auto OnRoot = Children(Root);
    // In full screen the video is a child of the root, no longer of the owner, so an empty owner
    // alone would not prove it is gone.
    EXPECT_NE(std::find(OnRoot.begin(), OnRoot.end(), Video), OnRoot.end());
    V.deInit();
    // The list is a snapshot and has to be fetched again after deInit.
    OnRoot = Children(Root);
    EXPECT_EQ(std::find(OnRoot.begin(), OnRoot.end(), Video), OnRoot.end());
    EXPECT_TRUE(Children(Owner).empty());
}

} // namespace
