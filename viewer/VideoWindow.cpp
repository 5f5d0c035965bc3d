#include "viewer/VideoWindow.h"

#include "common/HresultException.h"
#include "viewer/Vistelle.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <algorithm>

namespace {

constexpr int32_t E_FAIL_HR = static_cast<int32_t>(0x80004005u);
// The platform's "invalid window handle" error (1400), as a failing code.
constexpr int32_t E_INVALID_WINDOW = static_cast<int32_t>(0x80070578u);

// X errors on our requests must not end the host (the default handler exits).
// The handler is the process's one, so it is installed only around our own
// requests and the previous one put back afterwards.
// Errors of other connections (the video sink has its own) are not ours and
// are dropped while the trap is set.
int TrappedError = 0;
Display* TrappedDisplay = nullptr;

int TrapHandler(Display* Dpy, XErrorEvent* Event)
{
    if (Dpy == TrappedDisplay && TrappedError == 0)
        TrappedError = Event->error_code;
    return 0;
}

class TXErrorTrap {
public:
    explicit TXErrorTrap(Display* D) : Dpy(D)
    {
        XSync(Dpy, False);
        TrappedError = 0;
        TrappedDisplay = Dpy;
        Previous = XSetErrorHandler(TrapHandler);
    }
    // Waits for the server to answer every request made so far and returns
    // the first error among them (0 for none).
    int Finish()
    {
        if (Dpy) {
            XSync(Dpy, False);
            XSetErrorHandler(Previous);
            TrappedDisplay = nullptr;
            Dpy = nullptr;
        }
        return TrappedError;
    }
    ~TXErrorTrap() { Finish(); }

private:
    Display* Dpy;
    int (*Previous)(Display*, XErrorEvent*) = nullptr;
};

Display* D(void* P) { return static_cast<Display*>(P); }

// Xinerama, looked up at run time: its development files are not part of
// every system, and the library works without it (one monitor: the screen).
struct TXineramaScreen {
    int ScreenNumber;
    short X;
    short Y;
    short Width;
    short Height;
};
typedef int (*TXineramaIsActive)(Display*);
typedef TXineramaScreen* (*TXineramaQueryScreens)(Display*, int*);

} // namespace

TVideoWindow::TVideoWindow()
{
    Display* Dp = XOpenDisplay(nullptr);
    if (!Dp)
        return;
    Dpy = Dp;
    int Screen = DefaultScreen(Dp);
    XSetWindowAttributes Attr{};
    Attr.background_pixel = BlackPixel(Dp, Screen);
    Attr.event_mask = 0;
    Attr.do_not_propagate_mask = 0;
    TXErrorTrap Trap(Dp);
    Window = XCreateWindow(Dp, RootWindow(Dp, Screen), 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWBackPixel | CWEventMask | CWDontPropagate, &Attr);
    XStoreName(Dp, Window, "Vistelle");
    if (Trap.Finish() != 0)
        Window = 0;
}

TVideoWindow::~TVideoWindow()
{
    if (!Dpy)
        return;
    if (Window) {
        TXErrorTrap Trap(D(Dpy));
        XDestroyWindow(D(Dpy), Window);
        Trap.Finish();
    }
    XCloseDisplay(D(Dpy));
}

unsigned long TVideoWindow::CurrentOwner()
{
    if (!Window)
        return 0;
    TXErrorTrap Trap(D(Dpy));
    ::Window Root = 0, Parent = 0, *Children = nullptr;
    unsigned int Count = 0;
    Status Ok = XQueryTree(D(Dpy), Window, &Root, &Parent, &Children, &Count);
    if (Children)
        XFree(Children);
    Trap.Finish();
    if (!Ok || Parent == Root)
        return 0;
    return Parent;
}

void TVideoWindow::PlaceInOwner(unsigned long Owner, const TVistelleRect& Rect)
{
    if (!Window)
        return;
    Display* Dp = D(Dpy);
    unsigned int Width = static_cast<unsigned int>(std::max<int64_t>(1, int64_t(Rect.Right) - Rect.Left));
    unsigned int Height = static_cast<unsigned int>(std::max<int64_t>(1, int64_t(Rect.Bottom) - Rect.Top));
    Width = std::min(Width, 32767u);
    Height = std::min(Height, 32767u);
    unsigned long Parent = CurrentOwner();
    TXErrorTrap Trap(Dp);
    if (Parent != Owner)
        XReparentWindow(Dp, Window, Owner, Rect.Left, Rect.Top);
    XMoveResizeWindow(Dp, Window, Rect.Left, Rect.Top, Width, Height);
    XMapWindow(Dp, Window);
    int Error = Trap.Finish();
    if (Error == BadWindow)
        throw HresultException(E_INVALID_WINDOW);
    if (Error != 0)
        throw HresultException(E_FAIL_HR);
}

void TVideoWindow::PlaceOnMonitor(const TMonitorRect& Monitor)
{
    if (!Window)
        return;
    Display* Dp = D(Dpy);
    TXErrorTrap Trap(Dp);
    XSetWindowAttributes Attr{};
    Attr.override_redirect = True;
    XChangeWindowAttributes(Dp, Window, CWOverrideRedirect, &Attr);
    XReparentWindow(Dp, Window, DefaultRootWindow(Dp), Monitor.X, Monitor.Y);
    XMoveResizeWindow(Dp, Window, Monitor.X, Monitor.Y, static_cast<unsigned int>(std::max(1, Monitor.Width)),
                      static_cast<unsigned int>(std::max(1, Monitor.Height)));
    XMapRaised(Dp, Window);
    if (Trap.Finish() != 0)
        throw HresultException(E_FAIL_HR);
}

void TVideoWindow::ReturnToOwner(unsigned long Owner)
{
    if (!Window)
        return;
    Display* Dp = D(Dpy);
    TXErrorTrap Trap(Dp);
    XSetWindowAttributes Attr{};
    Attr.override_redirect = False;
    XChangeWindowAttributes(Dp, Window, CWOverrideRedirect, &Attr);
    XReparentWindow(Dp, Window, Owner, 0, 0);
    Trap.Finish();
}

std::vector<TMonitorRect> TVideoWindow::Monitors()
{
    std::vector<TMonitorRect> Result;
    if (!Dpy)
        return Result;
    Display* Dp = D(Dpy);
    if (void* Lib = dlopen("libXinerama.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
        auto IsActive = reinterpret_cast<TXineramaIsActive>(dlsym(Lib, "XineramaIsActive"));
        auto Query = reinterpret_cast<TXineramaQueryScreens>(dlsym(Lib, "XineramaQueryScreens"));
        if (IsActive && Query && IsActive(Dp)) {
            int Count = 0;
            TXineramaScreen* Screens = Query(Dp, &Count);
            for (int i = 0; Screens && i < Count; ++i)
                Result.push_back({Screens[i].X, Screens[i].Y, Screens[i].Width, Screens[i].Height});
            if (Screens)
                XFree(Screens);
        }
        // Stays loaded: the extension hooks it registers on the display
        // are called when the display is closed.
    }
    if (Result.empty()) {
        int Screen = DefaultScreen(Dp);
        Result.push_back({0, 0, DisplayWidth(Dp, Screen), DisplayHeight(Dp, Screen)});
    }
    return Result;
}
