// Numbers in messages and view states: the fewest digits that bring the value back exactly,
// '.' as the decimal separator in any locale.
#pragma once

#include "TavrixForms.h"

#include <charconv>

namespace TavrixViewForm {

template <class TNumber> AnsiString NumberText(TNumber Value) {
    char Text[32];
    const auto End = std::to_chars(Text, Text + sizeof Text, Value);
    return AnsiString(Text, End.ptr);
}

} // namespace TavrixViewForm
