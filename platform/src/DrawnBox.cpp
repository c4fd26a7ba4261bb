// The message boxes that a backend without Win32 draws itself: their layout in logical pixels
// at the owner's scale, the information icon, their own loop, and fontconfig's table, which both
// backends' boxes load at the first box beside their own font library.
#include "Backend.h"
#include "FontconfigCalls.h"

#include <algorithm>
#include <cmath>

namespace Tavrix {
// Turns a message box's text and style into rectangles to draw, waits in a loop for its answer,
// and loads the fontconfig table that the drawing needs. LayOutBox has no font of its own: the
// caller passes the line height and a function that measures a line. RunBoxLoop shares its
// Dismissed flag with the caller and ends when that flag is set or a quit is posted.
inline namespace Names {
namespace TavrixDetail {
namespace {

constexpr int FontSize = 15;
constexpr int Padding = 18;
constexpr int ButtonWidth = 88, ButtonHeight = 28;
constexpr int IconSize = 32, IconGap = 14;
constexpr int Margin = 20; // beside the text, and before the icon
// The icon is a number held in these four bits, not one flag per icon, so a style is masked and
// then compared whole.
constexpr UINT IconMask = 0xF0;

TLoadedLibrary GFontconfig("libfontconfig.so.1", false);
TFontconfigCalls GFontconfigCalls;

// The result is never empty: an empty text gives one empty line, and "a\n" gives "a" and an empty
// line after it.
std::vector<std::string> Lines(const AnsiString &Text) {
    std::vector<std::string> Result;
    size_t Start = 0;
    for (;;) {
        const size_t End = Text.find('\n', Start);
        Result.push_back(Text.substr(Start, End - Start));
        if (End == AnsiString::npos)
            return Result;
        Start = End + 1;
    }
}

// A blue disc with a white "i", the information icon of the system's boxes.
void LayOutIcon(TBoxLayout &Box, int Left, int Top, double Scale) {
    const auto Scaled = [Scale](int Logical) { return DevicePixels(Logical, Scale); };
    const int Size = Scaled(IconSize);
    const double Radius = Size / 2.0;
    for (int Row = 0; Row < Size; ++Row) {
        const double Dy = Row + 0.5 - Radius;
        // Half the disc's chord at the middle of the row. With Size 32, row 0 has Dy -15.5 and
        // Half 4, a strip 8 wide; row 15 has Dy -0.5 and Half 16, the full 32. The added 0.5 also
        // keeps the root's argument above zero.
        const int Half = static_cast<int>(std::lround(std::sqrt(Radius * Radius - Dy * Dy)));
        Box.IconDisc.push_back({Left + Size / 2 - Half, Top + Row, 2 * Half, 1});
    }
    Box.IconMark.push_back({Left + Size / 2 - Scaled(2), Top + Scaled(6), Scaled(4), Scaled(4)});
    Box.IconMark.push_back({Left + Size / 2 - Scaled(2), Top + Scaled(12), Scaled(4), Scaled(14)});
}

} // namespace

int BoxFontPixels(double Scale) {
    return DevicePixels(FontSize, Scale);
}

TBoxLayout LayOutBox(const TavrixTesting::TShownBox &Shown, double Scale, int LineHeight,
                     const std::function<int(const std::string &Line)> &LineWidth) {
    const auto Scaled = [Scale](int Logical) { return DevicePixels(Logical, Scale); };
    const bool Information = (Shown.Style & IconMask) == MB_ICONINFORMATION;
    TBoxLayout Box;
    Box.Lines = Lines(Shown.Text);
    Box.LineHeight = LineHeight > 0 ? LineHeight : BoxFontPixels(Scale) + Scaled(4);
    int TextWidth = 0;
    for (const auto &Line : Box.Lines)
        if (!Line.empty())
            TextWidth = std::max(TextWidth, LineWidth(Line));
    // From here these names mean scaled pixels. The constants need their qualifier, as the plain
    // name would already be the local being initialised.
    const int Padding = Scaled(TavrixDetail::Padding), IconSize = Scaled(TavrixDetail::IconSize);
    const int ButtonWidth = Scaled(TavrixDetail::ButtonWidth);
    const int ButtonHeight = Scaled(TavrixDetail::ButtonHeight);
    Box.TextLeft = Padding + Scaled(Margin) + (Information ? IconSize + Scaled(IconGap) : 0);
    Box.TextTop = Padding;
    Box.Width =
        std::max(Box.TextLeft + TextWidth + Padding + Scaled(Margin), ButtonWidth + 2 * Padding);
    const int TextHeight = static_cast<int>(Box.Lines.size()) * Box.LineHeight;
    // The three paddings lie above the text, between text and button, and below the button.
    // Unscaled, two lines of 19 without an icon give 38 + 54 + 28 = 120, and the button starts at
    // 74.
    Box.Height = std::max(TextHeight, Information ? IconSize : 0) + 3 * Padding + ButtonHeight;
    Box.Button = {(Box.Width - ButtonWidth) / 2, Box.Height - Padding - ButtonHeight, ButtonWidth,
                  ButtonHeight};
    Box.ButtonFace = {Box.Button.X + 1, Box.Button.Y + 1, Box.Button.Width - 2,
                      Box.Button.Height - 2};
    if (Information)
        LayOutIcon(Box, Padding + Scaled(Margin), Padding, Scale);
    return Box;
}

void RunBoxLoop(const TavrixTesting::TShownBox &Box, bool &Dismissed) {
    const TModalScope Modal;
    const TExceptionsAtMessage AtMessage(true);
    while (!Dismissed && !QuitPosted()) {
        if (BoxAnswerer() && BoxAnswerer()(Box))
            Dismissed = true;
        else
            RunLoopTurn(Clock::now() + std::chrono::milliseconds(BoxAnswerer() ? 5 : 250));
    }
}

const TFontconfigCalls &FontconfigCalls() {
    return GFontconfigCalls;
}

std::string LoadFontconfig() {
    return GFontconfig.Load(GFontconfigCalls);
}

// A reason already found for the font library is reported as it is, and fontconfig is then not
// loaded.
bool BoxFontLoaded(const std::string &FontWhyNot) {
    const std::string WhyNot = FontWhyNot.empty() ? LoadFontconfig() : FontWhyNot;
    return WhyNot.empty() || Failure(false, "Message box font", WhyNot);
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
