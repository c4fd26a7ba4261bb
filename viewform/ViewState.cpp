// View state: the camera and the spin of a form as one line of text, and back. The numbers
// are written with '.' whatever the locale, in the fewest digits (9 at most) that bring the
// float back exactly (the centre's: the double).
#include "NumberText.h"
#include "Tavrix.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <system_error>

namespace {

// The keys in the order they are written; a text must carry each before the centre's exactly
// once, and the centre's all three or none (a text written before views had a centre).
constexpr const char *Keys[] = {"phi",      "theta",    "distance",   "shiftx",
                                "shifty",   "speedphi", "speedtheta", "damping",
                                "spinning", "centrex",  "centrey",    "centrez"};
constexpr size_t KeyCount = sizeof Keys / sizeof Keys[0];
constexpr size_t Spinning = 8, FirstCentre = Spinning + 1;

// The numbers of a camera in the order of their keys.
std::array<float *, Spinning> Numbers(TCamera &Camera) {
    return {&Camera.Phi,    &Camera.Theta,    &Camera.Distance,   &Camera.ShiftX,
            &Camera.ShiftY, &Camera.SpeedPhi, &Camera.SpeedTheta, &Camera.Damping};
}

constexpr const char *Refusal = "Not a view state: ";

[[noreturn]] void Malformed(const AnsiString &Why) {
    throw Exception(Refusal + Why);
}

template <class TNumber> TNumber ParseNumber(const AnsiString &Key, const AnsiString &Text) {
    TNumber Value = 0;
    const char *End = Text.data() + Text.size();
    const auto Result = std::from_chars(Text.data(), End, Value);
    if (Result.ec != std::errc() || Result.ptr != End || !std::isfinite(Value))
        Malformed("\"" + Text + "\" is no finite number for " + Key);
    return Value;
}

} // namespace

AnsiString TTavrix::ViewState() const {
    TCamera Shown = Camera();
    const auto Values = Numbers(Shown);
    AnsiString Text;
    for (size_t Key = 0; Key < Spinning; ++Key)
        Text += AnsiString(Keys[Key]) + "=" + TavrixViewForm::NumberText(*Values[Key]) + " ";
    Text += AnsiString(Keys[Spinning]) + "=" + (Shown.Spinning ? "1" : "0");
    if (Shown.Centre != std::array<double, 3>{})
        for (size_t Axis = 0; Axis < 3; ++Axis)
            Text += AnsiString(" ") + Keys[FirstCentre + Axis] + "=" +
                    TavrixViewForm::NumberText(Shown.Centre[Axis]);
    return Text;
}

void TTavrix::ApplyViewState(const AnsiString &State) {
    TCamera Read;
    const auto Values = Numbers(Read);
    bool Seen[KeyCount] = {};
    std::istringstream Words(State);
    for (AnsiString Word; Words >> Word;) {
        const size_t Equals = Word.find('=');
        if (Equals == AnsiString::npos)
            Malformed("\"" + Word + "\" is no key=value pair");
        const AnsiString Key = Word.substr(0, Equals), Value = Word.substr(Equals + 1);
        size_t Index = 0;
        while (Index < KeyCount && Key != Keys[Index])
            ++Index;
        if (Index == KeyCount)
            Malformed("unknown key \"" + Key + "\"");
        if (Seen[Index])
            Malformed("\"" + Key + "\" given twice");
        Seen[Index] = true;
        if (Index == Spinning) {
            if (Value != "0" && Value != "1")
                Malformed("spinning is 0 or 1, not \"" + Value + "\"");
            Read.Spinning = Value == "1";
        } else if (Index >= FirstCentre) {
            Read.Centre[Index - FirstCentre] = ParseNumber<double>(Key, Value);
        } else {
            *Values[Index] = ParseNumber<float>(Key, Value);
        }
    }
    const bool CentreGiven = Seen[FirstCentre] || Seen[FirstCentre + 1] || Seen[FirstCentre + 2];
    for (size_t Key = 0; Key < (CentreGiven ? KeyCount : FirstCentre); ++Key)
        if (!Seen[Key])
            Malformed(AnsiString("\"") + Keys[Key] + "\" is missing");
    ApplyCamera(Read, Refusal);
}
