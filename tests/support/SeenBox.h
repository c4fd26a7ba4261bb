// A message box that the layer draws itself, found in a screenshot by its colours: the box's
// light grey (240) and its OK button's face (225), which neither weston's desktop nor a viewer's
// black frame has. For the tests that see boxes on a screen of weston's, where no X tool finds
// a window of theirs. Header only: the end-to-end tests, which link no test support, use it too.
#pragma once

#include <algorithm>
#include <cstddef>

namespace TestSupport {

struct TScreenRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// A box in the screenshot: its area and its OK button's face; empty while none is seen.
struct TSeenBox {
    TScreenRect Area, Button;
    bool Seen() const { return Area.Width > 0 && Button.Width > 0; }
};

// The rectangle around the rows of a screenshot (8-bit RGB, rows top down: Width, Height and
// Rgb) that hold more than Least pixels of the grey; empty when none does.
template <class TShot> TScreenRect GreyArea(const TShot &Shot, unsigned char Grey, int Least) {
    int Left = Shot.Width, Right = -1, Top = Shot.Height, Bottom = -1;
    for (int Y = 0; Y < Shot.Height; ++Y) {
        int InRow = 0, RowLeft = Shot.Width, RowRight = -1;
        for (int X = 0; X < Shot.Width; ++X) {
            const size_t At = (static_cast<size_t>(Y) * Shot.Width + X) * 3;
            if (Shot.Rgb[At] == Grey && Shot.Rgb[At + 1] == Grey && Shot.Rgb[At + 2] == Grey) {
                ++InRow;
                RowLeft = std::min(RowLeft, X);
                RowRight = std::max(RowRight, X);
            }
        }
        if (InRow > Least) {
            Left = std::min(Left, RowLeft);
            Right = std::max(Right, RowRight);
            Top = std::min(Top, Y);
            Bottom = std::max(Bottom, Y);
        }
    }
    return Right < 0 ? TScreenRect{} : TScreenRect{Left, Top, Right - Left + 1, Bottom - Top + 1};
}

// The box in the screenshot, if one is seen: a button's face inside a box's grey.
template <class TShot> TSeenBox SeenBox(const TShot &Shot) {
    TSeenBox Box{GreyArea(Shot, 240, 100), GreyArea(Shot, 225, 40)};
    const bool Inside = Box.Button.X >= Box.Area.X && Box.Button.Y >= Box.Area.Y &&
                        Box.Button.X + Box.Button.Width <= Box.Area.X + Box.Area.Width &&
                        Box.Button.Y + Box.Button.Height <= Box.Area.Y + Box.Area.Height;
    return Box.Seen() && Inside ? Box : TSeenBox{};
}

} // namespace TestSupport
