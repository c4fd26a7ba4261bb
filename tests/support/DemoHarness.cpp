/*
 * Turns what xdotool, xwininfo, xprop and import print into windows, rectangles and pixel
 * measures. Output runs the query commands through a shell and its callers parse the text, so a
 * tool that fails shows up as an empty answer: zero fields, an empty vector or an empty shot. A
 * search gives the window ids that Screenshot and the rectangle functions take, and the pixel
 * measures then work on byte offsets into a shot's Rgb. The functions at the end only compare the
 * shots a TShooter hands them, against deadlines on the steady clock.
 */
#include "DemoHarness.h"

namespace DemoHarness {

const std::filesystem::path DemoBinary = TAVRIX_DEMO;
// Built from DemoBinary, so it must stay below it: constants of one file are initialised in the
// order of their definitions.
const std::filesystem::path DemoTexture = DemoBinary.parent_path() / "tekstura.jpg";
const std::string BoxTitle = "tavrix-demo";
const std::string MainWindowTitle = "Tavrix, OpenGL ";

std::string Output(const std::string &Command) {
    std::string Text;
    if (FILE *Pipe = popen(Command.c_str(), "r")) {
        char Buffer[65536];
        size_t Read;
        // Appends by count, not as a C string, because import's picture bytes may contain zeros.
        while ((Read = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
            Text.append(Buffer, Read);
        pclose(Pipe);
    }
    return Text;
}

bool Xdotool(const std::string &Arguments) {
    return std::system(("xdotool " + Arguments).c_str()) == 0;
}

int XwininfoField(const std::string &Info, const std::string &Name) {
    // The two spaces and the colon make the whole label match. For "Width" the number is looked
    // for 5 + 4 = 9 characters on; atoi skips further blanks.
    const size_t At = Info.find("  " + Name + ": ");
    return At == std::string::npos ? 0 : std::atoi(Info.c_str() + At + Name.size() + 4);
}

std::vector<TWindowInfo> WindowsFound(const std::string &Search, const std::string &Display) {
    const std::string On = Display.empty() ? "" : "DISPLAY=" + Display + " ";
    std::vector<TWindowInfo> Windows;
    std::istringstream Ids(Output(On + "xdotool search " + Search + " 2>/dev/null"));
    for (std::string Id; Ids >> Id;) {
        const std::string Info = Output(On + "xwininfo -id " + Id + " 2>/dev/null");
        // xwininfo: Window id: 0x400008 "the title"
        const size_t LineStart = Info.find("Window id:");
        // A window can close between the search and this query; xwininfo then gives no such line
        // and the window is left out.
        if (LineStart == std::string::npos)
            continue;
        const std::string Line = Info.substr(LineStart, Info.find('\n', LineStart) - LineStart);
        // First and last quote, so a title that itself contains quotes stays whole. A window
        // without a quoted title is left out.
        const size_t Open = Line.find('"'), Close = Line.rfind('"');
        if (Open == std::string::npos || Close == Open)
            continue;
        TWindowInfo Window;
        Window.Id = Id;
        Window.Title = Line.substr(Open + 1, Close - Open - 1);
        Window.Viewable = Info.find("Map State: IsViewable") != std::string::npos;
        Window.Width = XwininfoField(Info, "Width");
        Window.Height = XwininfoField(Info, "Height");
        Windows.push_back(Window);
    }
    return Windows;
}

std::vector<TWindowInfo> WindowsOf(pid_t Pid, const std::string &Display) {
    return WindowsFound("--pid " + std::to_string(Pid), Display);
}

TShot Screenshot(const TWindowInfo &Window) {
    TShot Shot;
    const std::string Bytes = Output("import -window " + Window.Id + " -depth 8 ppm:- 2>/dev/null");
    std::istringstream Header(Bytes);
    std::string Magic;
    int Width = 0, Height = 0, MaxValue = 0;
    if (!(Header >> Magic >> Width >> Height >> MaxValue) || Magic != "P6" || MaxValue != 255)
        return Shot;
    // After "P6\n640 480\n255" the stream stands at offset 14, on the line break, and the pixels
    // start at 15.
    const size_t Start = static_cast<size_t>(Header.tellg()) + 1; // one white-space byte
    const size_t Size = static_cast<size_t>(Width) * Height * 3;
    // Only a complete picture is accepted, so a filled shot has exactly three bytes for each
    // pixel, which the indexing elsewhere relies on.
    if (Bytes.size() != Start + Size)
        return Shot;
    Shot.Width = Width;
    Shot.Height = Height;
    Shot.Rgb.assign(Bytes.begin() + static_cast<std::ptrdiff_t>(Start), Bytes.end());
    return Shot;
}

TRect SphereBox(const TShot &Shot) {
    // The edges start outside the picture, so the first pixel found sets all four; Right stays -1
    // when there is none.
    int Left = Shot.Width, Right = -1, Top = Shot.Height, Bottom = -1;
    for (int Y = 0; Y < Shot.Height; ++Y)
        for (int X = 0; X < Shot.Width; ++X)
            if (!Shot.IsBackground(X, Y)) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y);
            }
    return Right < 0 ? TRect{} : TRect{Left, Top, Right - Left + 1, Bottom - Top + 1};
}

int SphereWidth(const TShot &Shot) {
    return SphereBox(Shot).Width;
}

double Brightness(const std::uint8_t *Pixel) {
    return (Pixel[0] + Pixel[1] + Pixel[2]) / 3.0;
}

double Whiteness(const std::uint8_t *Pixel) {
    return std::min({Pixel[0], Pixel[1], Pixel[2]});
}

double Colourfulness(const std::uint8_t *Pixel) {
    return std::max({Pixel[0], Pixel[1], Pixel[2]}) - Whiteness(Pixel);
}

double RedShare(const std::uint8_t *Pixel) {
    // Three times the brightness is the sum of the channels, and the 1 keeps black from dividing
    // by zero: (200, 50, 50) gives 200 / 301, about 0.66.
    return Pixel[0] / (3 * Brightness(Pixel) + 1);
}

bool IsRoomBlue(const std::uint8_t *Pixel) {
    // Without the floor of 40 an almost black (0, 0, 1) would pass. (13, 13, 40) passes, as 39 <
    // 40; (14, 14, 40) does not.
    return Pixel[2] >= 40 && Pixel[0] * 3 < Pixel[2] && Pixel[1] * 3 < Pixel[2];
}

std::vector<size_t> SpherePixels(const TShot &Shot) {
    return PixelsWhere(Shot, [](const std::uint8_t *Pixel) { return Brightness(Pixel) > 0; });
}

double Mean(const TShot &Shot, const std::vector<size_t> &Offsets,
            double (*Measure)(const std::uint8_t *)) {
    double Sum = 0;
    for (const size_t At : Offsets)
        Sum += Measure(&Shot.Rgb[At]);
    return Offsets.empty() ? std::nan("") : Sum / Offsets.size();
}

double Spread(const TShot &Shot, const std::vector<size_t> &Offsets,
              double (*Measure)(const std::uint8_t *)) {
    const double Centre = Mean(Shot, Offsets, Measure);
    double Sum = 0;
    for (const size_t At : Offsets)
        Sum += std::abs(Measure(&Shot.Rgb[At]) - Centre);
    // Values 10 and 30 have the mean 20 and so a spread of 10.
    return Offsets.empty() ? std::nan("") : Sum / Offsets.size();
}

bool DifferOutside(const TShot &First, const TShot &Second, const TRect &Hidden) {
    // Pictures that cannot be compared, by size or because they are empty, count as different.
    if (First.Width != Second.Width || First.Height != Second.Height || First.Rgb.empty())
        return true;
    for (int Y = 0; Y < First.Height; ++Y)
        for (int X = 0; X < First.Width; ++X) {
            const size_t At = (static_cast<size_t>(Y) * First.Width + X) * 3;
            if (!Hidden.Contains(X, Y) &&
                !std::equal(&First.Rgb[At], &First.Rgb[At] + 3, &Second.Rgb[At]))
                return true;
        }
    return false;
}

std::vector<long> Cardinals(const std::string &Answer) {
    std::vector<long> Numbers;
    const size_t Equals = Answer.find(" = ");
    if (Equals == std::string::npos)
        return Numbers;
    std::istringstream Items(Answer.substr(Equals + 3));
    for (std::string Item; std::getline(Items, Item, ',');)
        Numbers.push_back(std::atol(Item.c_str()));
    return Numbers;
}

std::ostream &operator<<(std::ostream &Stream, const TSize &Size) {
    return Stream << Size.Width << " x " << Size.Height;
}

TSize WorkArea() {
    const std::vector<long> Area = Cardinals(Output("xprop -root _NET_WORKAREA 2>/dev/null"));
    // The property holds four numbers for each desktop (x, y, width, height); the first desktop's
    // size is taken.
    return Area.size() < 4 ? TSize{} : TSize{static_cast<int>(Area[2]), static_cast<int>(Area[3])};
}

TRect ClientRect(const std::string &Id) {
    const std::string Info = Output("xwininfo -id " + Id + " 2>/dev/null");
    return {XwininfoField(Info, "Absolute upper-left X"),
            XwininfoField(Info, "Absolute upper-left Y"), XwininfoField(Info, "Width"),
            XwininfoField(Info, "Height")};
}

TRect OuterRect(const std::string &Id) {
    const TRect Client = ClientRect(Id);
    const std::vector<long> Frame =
        Cardinals(Output("xprop -id " + Id + " _NET_FRAME_EXTENTS 2>/dev/null"));
    if (Frame.size() != 4)
        return {};
    // With extents 1, 1, 20, 5 a 640 x 480 client at (101, 120) gives a 642 x 505 rectangle at
    // (100, 100).
    return {Client.X - static_cast<int>(Frame[0]), Client.Y - static_cast<int>(Frame[2]),
            Client.Width + static_cast<int>(Frame[0] + Frame[1]),
            Client.Height + static_cast<int>(Frame[2] + Frame[3])};
}

TSize OuterSize(const std::string &Id) {
    const TRect Outer = OuterRect(Id);
    return {Outer.Width, Outer.Height};
}

bool TurningIn(const TShooter &Shoot) {
    const TShot First = Shoot();
    std::this_thread::sleep_for(300ms);
    return Shoot().Rgb != First.Rgb;
}

bool HoldsStillIn(const TShooter &Shoot) {
    const auto Deadline = Clock::now() + 1500ms;
    // The time is checked only between pairs of shots, so there is at least one try and the last
    // may end after the deadline.
    do {
        if (!TurningIn(Shoot))
            return true;
    } while (Clock::now() < Deadline);
    return false;
}

TShot ChangedIn(const TShot &Before, const TShooter &Shoot) {
    const auto Deadline = Clock::now() + 2s;
    do {
        TShot Now = Shoot();
        if (Now.Rgb != Before.Rgb)
            return Now;
    } while (Clock::now() < Deadline);
    return {};
}

} // namespace DemoHarness
