/*
 * Runs command-line X tools through the shell and turns the text or picture they print into window
 * geometry, frames, titles, states and pixels. The queries all go through Run and parse its
 * output, most without looking at Succeeded, so a tool that fails shows as a default result: -1
 * fields, zero extents, an empty list or picture. Nothing is kept between calls; each one asks the
 * display anew.
 */
#include "XTools.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace XTools {

TCommandResult Run(const std::string &Command) {
    TCommandResult Result;
    FILE *Pipe = popen(Command.c_str(), "r");
    if (!Pipe)
        return Result;
    std::array<char, 4096> Buffer;
    // Reads to the end of the output before pclose, so a command that prints more than a pipe
    // holds can finish. Appending by length keeps zero bytes, which Screenshot's binary pixels
    // need.
    for (size_t Read; (Read = std::fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0;)
        Result.Output.append(Buffer.data(), Read);
    const int Status = pclose(Pipe);
    // A shell ended by a signal counts as failed, as does any exit code but 0.
    Result.Succeeded = Status != -1 && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    return Result;
}

TCommandResult SearchWindows(const std::string &Arguments) {
    TCommandResult Result;
    for (int Attempt = 0; Attempt < 5; ++Attempt) {
        // Its standard error with the ids: an X error's report names it, and stays in the output
        // of the last attempt for the test to show.
        Result = Run("xdotool search " + Arguments + " 2>&1");
        // Only an X error is worth another try; a search that simply finds nothing returns at once
        // with Succeeded false.
        if (Result.Output.find("BadWindow") == std::string::npos)
            break;
    }
    return Result;
}

std::string Id(unsigned long Window) {
    return std::to_string(Window);
}

namespace {

// The number after `Label` in xwininfo's report.
int Field(const std::string &Report, const std::string &Label) {
    // Takes the first match, case and all, so "Width:" does not hit "Border width:". stoi skips
    // the blanks after the label; a missing label gives -1.
    const auto At = Report.find(Label);
    return At == std::string::npos ? -1 : std::stoi(Report.substr(At + Label.size()));
}

} // namespace

TGeometry Geometry(unsigned long Window) {
    const std::string Report = Run("xwininfo -id " + Id(Window)).Output;
    TGeometry Result;
    Result.X = Field(Report, "Absolute upper-left X:");
    Result.Y = Field(Report, "Absolute upper-left Y:");
    Result.Width = Field(Report, "Width:");
    Result.Height = Field(Report, "Height:");
    // IsViewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped parent does not count.
    Result.Mapped = Report.find("Map State: IsViewable") != std::string::npos;
    return Result;
}

TFrameExtents FrameExtents(unsigned long Window) {
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5": left, right, top, bottom.
    const std::string Line = Run("xprop -id " + Id(Window) + " _NET_FRAME_EXTENTS").Output;
    TFrameExtents Extents;
    const auto At = Line.find('=');
    // For a property that is not set xprop prints a line without "=", which leaves the extents at
    // zero.
    if (At == std::string::npos)
        return Extents;
    std::istringstream Values(Line.substr(At + 1));
    char Comma;
    Values >> Extents.Left >> Comma >> Extents.Right >> Comma >> Extents.Top >> Comma >>
        Extents.Bottom;
    return Extents;
}

std::string NetWmName(unsigned long Window) {
    // xprop prints UTF-8 text as it is only in a UTF-8 locale.
    const std::string Line =
        Run("LC_ALL=C.UTF-8 xprop -notype -id " + Id(Window) + " _NET_WM_NAME").Output;
    // The outermost quotes bound the title, so quotes within it do not cut it short.
    const auto First = Line.find('"');
    const auto Last = Line.rfind('"');
    if (First == std::string::npos || Last == First)
        return std::string();
    return Line.substr(First + 1, Last - First - 1);
}

std::vector<std::string> NetWmState(unsigned long Window) {
    const std::string Line = Run("xprop -id " + Id(Window) + " _NET_WM_STATE").Output;
    std::vector<std::string> States;
    const auto At = Line.find('=');
    if (At == std::string::npos)
        return States;
    std::istringstream Values(Line.substr(At + 1));
    // "= A, B" gives "A" and "B": ws drops the blank before each value, and the trim drops the
    // newline after the last.
    for (std::string State; std::getline(Values >> std::ws, State, ',');)
        States.push_back(State.substr(0, State.find_last_not_of(" \n") + 1));
    return States;
}

std::vector<unsigned long> VisibleWindowsNamed(const std::string &Name) {
    // wmctrl lists the windows the window manager shows: "0x0040001a  0 host title".
    std::istringstream Lines(Run("wmctrl -l").Output);
    std::vector<unsigned long> Windows;
    for (std::string Line; std::getline(Lines, Line);) {
        std::istringstream Fields(Line);
        std::string Window, Desktop, Host, Title;
        // The first three columns hold no blanks; what remains of the line is the title, with its
        // inner spaces.
        Fields >> Window >> Desktop >> Host;
        std::getline(Fields >> std::ws, Title);
        // The whole title must match. The id is hexadecimal: 0x0040001a becomes 4194330.
        if (Title == Name)
            Windows.push_back(std::stoul(Window, nullptr, 16));
    }
    return Windows;
}

// With --sync xdotool returns only after the window has become active, so a caller can go on to
// use it.
bool Activate(unsigned long Window) {
    // xdotool complains on standard error while a minimised window comes back; it works.
    return Run("xdotool windowactivate --sync " + Id(Window) + " 2>/dev/null").Succeeded;
}

TScreenshot Screenshot(unsigned long Window) {
    const std::string Bytes =
        Run("import -window " + Id(Window) + " -depth 8 ppm:- 2>/dev/null").Output;
    std::istringstream Header(Bytes);
    std::string Magic;
    int Width = 0, Height = 0, MaxValue = 0;
    if (!(Header >> Magic >> Width >> Height >> MaxValue) || Magic != "P6")
        return {};
    // The header ends with a single whitespace byte after the maximum value. For "P6\n640
    // 480\n255\n" tellg gives 14, so the pixels start at 15.
    const size_t Start = static_cast<size_t>(Header.tellg()) + 1;
    // Refuses a picture cut short: 640 x 480 needs 921600 bytes after the header.
    if (Bytes.size() < Start + static_cast<size_t>(Width) * Height * 3)
        return {};
    TScreenshot Shot;
    Shot.Width = Width;
    Shot.Height = Height;
    Shot.Rgb.assign(Bytes.begin() + static_cast<std::ptrdiff_t>(Start),
                    Bytes.begin() + static_cast<std::ptrdiff_t>(Start + Width * Height * 3));
    return Shot;
}

int CountPixels(
    unsigned long Window,
    const std::function<bool(unsigned char R, unsigned char G, unsigned char B)> &Test) {
    const TScreenshot Shot = Screenshot(Window);
    // Keeps "no screenshot" (-1) apart from a screenshot in which no pixel passes (0).
    if (Shot.Rgb.empty())
        return -1;
    int Count = 0;
    for (size_t At = 0; At + 2 < Shot.Rgb.size(); At += 3)
        Count += Test(Shot.Rgb[At], Shot.Rgb[At + 1], Shot.Rgb[At + 2]);
    return Count;
}

} // namespace XTools
