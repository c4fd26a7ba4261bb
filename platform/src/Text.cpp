// Text helpers: numbers in the general format, file-name extensions, dropped files' names as
// DragQueryFile copies them.
#include "Backend.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Tavrix {
// Both FloatToStr forms share one formatter and differ only in whose decimal separator they pass:
// the global settings' or the caller's. The formatter takes rounded digits and an exponent from
// std::to_chars, then places the separator itself, so the C locale plays no part.
inline namespace Names {

TFormatSettings FormatSettings;

namespace {

constexpr int Precision = 15;

// The general format: fixed notation while the decimal exponent lies within -4..14
// (0.0001 stays fixed, 0.00001 becomes 1E-5), scientific beyond, with no '+' and no
// leading zeros in the exponent.
AnsiString GeneralFormat(double Value, const AnsiString &Separator) {
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value > 0 ? "INF" : "-INF";
    // Negative zero also ends here, without a sign. Trimming zeros further down would leave no
    // digits at all.
    if (Value == 0.0)
        return "0";

    char Buffer[64];
    // Rounding to 15 significant digits comes before the exponent is read, so 999999999999999.9
    // becomes 1E15, and 0.1 + 0.2 gives 0.3.
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(Value),
                                      std::chars_format::scientific, Precision - 1);
    const std::string Scientific(Buffer, Result.ptr);
    const auto ExponentAt = Scientific.find('e');
    std::string Digits = Scientific.substr(0, 1) + Scientific.substr(2, ExponentAt - 2);
    const int Exponent = std::stoi(Scientific.substr(ExponentAt + 1));
    Digits.erase(Digits.find_last_not_of('0') + 1);

    AnsiString Text = Value < 0 ? "-" : "";
    if (Exponent < -4 || Exponent >= Precision) {
        Text += Digits.substr(0, 1);
        if (Digits.size() > 1)
            Text += Separator + Digits.substr(1);
        return Text + "E" + std::to_string(Exponent);
    }
    // For 0.00125 the digits are 125 and the exponent -3, so two zeros follow the separator.
    if (Exponent < 0)
        return Text + "0" + Separator + std::string(-Exponent - 1, '0') + Digits;
    const size_t Whole = static_cast<size_t>(Exponent) + 1;
    // 1200 has digits 12 and four whole places, so two zeros are put back.
    if (Digits.size() <= Whole)
        return Text + Digits + std::string(Whole - Digits.size(), '0');
    return Text + Digits.substr(0, Whole) + Separator + Digits.substr(Whole);
}

} // namespace

AnsiString FloatToStr(double Value) {
    return GeneralFormat(Value, FormatSettings.DecimalSeparator);
}

AnsiString FloatToStr(double Value, const TFormatSettings &Settings) {
    return GeneralFormat(Value, Settings.DecimalSeparator);
}

AnsiString ExtractFileExt(const AnsiString &FileName) {
    // Searching for the slash too keeps a dot in a directory name from counting: "a.b/c" has no
    // extension.
    const auto At = FileName.find_last_of("./");
    if (At == AnsiString::npos || FileName[At] != '.')
        return AnsiString();
    return FileName.substr(At);
}

namespace TavrixDetail {
UINT CopyDroppedName(const std::string &Name, char *Buffer, UINT Size) {
    if (!Buffer)
        return static_cast<UINT>(Name.size());
    if (Size == 0)
        return 0;
    std::size_t Length = std::min<std::size_t>(Name.size(), Size - 1);
    // A continuation byte at the cut: the character it belongs to starts before it.
    while (Length > 0 && Length < Name.size() &&
           (static_cast<unsigned char>(Name[Length]) & 0xC0) == 0x80)
        --Length;
    std::memcpy(Buffer, Name.data(), Length);
    Buffer[Length] = '\0';
    return static_cast<UINT>(Length);
}
} // namespace TavrixDetail

} // namespace Names
} // namespace Tavrix
