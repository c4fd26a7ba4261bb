// The X tools the platform tests drive and inspect real windows with: xdotool, wmctrl,
// xwininfo and xprop, run through the shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace XTools {

// Runs a shell command; its standard output, and whether it exited with 0.
struct TCommandResult {
    std::string Output;
    bool Succeeded = false;
};
TCommandResult Run(const std::string &Command);

// A window's client area on the screen, as xwininfo reports it.
struct TGeometry {
    int X = 0, Y = 0; // absolute upper-left corner
    int Width = 0, Height = 0;
    bool Mapped = false;
};
TGeometry Geometry(unsigned long Window);

// The window manager's frame around a client window (_NET_FRAME_EXTENTS); all zero without one.
struct TFrameExtents {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
};
TFrameExtents FrameExtents(unsigned long Window);

// The window's _NET_WM_NAME as UTF-8, empty when it has none.
std::string NetWmName(unsigned long Window);

// The values of the window's _NET_WM_STATE property (_NET_WM_STATE_MAXIMIZED_VERT, ...).
std::vector<std::string> NetWmState(unsigned long Window);

// The windows the window manager shows whose title is exactly Name.
std::vector<unsigned long> VisibleWindowsNamed(const std::string &Name);

// Makes the window the active, focused one (the window manager does it, as after a click).
bool Activate(unsigned long Window);

// A screenshot of the window (ImageMagick's import): 8-bit RGB, rows top down; empty when there
// is none.
struct TScreenshot {
    int Width = 0, Height = 0;
    std::vector<unsigned char> Rgb;
};
TScreenshot Screenshot(unsigned long Window);

// How many pixels of a screenshot of the window (ImageMagick's import) pass Test, or -1 when
// there is no screenshot.
int CountPixels(unsigned long Window,
                const std::function<bool(unsigned char R, unsigned char G, unsigned char B)> &Test);

// What `xdotool search Arguments` finds: its output, the decimal ids one a line, and whether it
// found any. xdotool walks every window of the display and ends on an X error when one of them
// goes away during its walk (a window manager's frame, a window just replaced): then it is run
// again, a few times at most.
TCommandResult SearchWindows(const std::string &Arguments);

std::string Id(unsigned long Window);

} // namespace XTools
