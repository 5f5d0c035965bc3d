#pragma once
// The video window: an X11 child window of the library's own, hidden and
// without owner until the host gives one. The video sink draws into it; it
// selects no input, so the X server passes mouse and key events over the
// video on to the owner window.
#include <cstdint>
#include <vector>

struct TVistelleRect;

struct TMonitorRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

class TVideoWindow {
public:
    // Opens a display connection of its own. Without a display the window is
    // absent: Handle() is 0 and every operation does nothing.
    TVideoWindow();
    ~TVideoWindow();
    TVideoWindow(const TVideoWindow&) = delete;
    TVideoWindow& operator=(const TVideoWindow&) = delete;

    unsigned long Handle() const { return Window; }

    // The window's current parent, or 0 when it sits on the root window (no
    // owner) or is absent.
    unsigned long CurrentOwner();
    // Child of Owner at the rectangle, mapped. Raises an HresultException when
    // Owner is not a window.
    void PlaceInOwner(unsigned long Owner, const TVistelleRect& Rect);
    // Top-level above everything, covering the monitor.
    void PlaceOnMonitor(const TMonitorRect& Monitor);
    // Back into Owner (an error, e.g. a window that no longer exists, is
    // ignored: the caller places the window again afterwards).
    void ReturnToOwner(unsigned long Owner);

    // The monitors in the order the X server gives them (Xinerama heads, or
    // the whole screen).
    std::vector<TMonitorRect> Monitors();

private:
    void* Dpy = nullptr; // Display*
    unsigned long Window = 0;
};
