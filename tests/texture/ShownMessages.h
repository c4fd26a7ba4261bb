// Message boxes shown while a test runs, answered at once: they never open a window, so the
// loader's tests need no display.
#pragma once

#include "TavrixTesting.h"

#include <gtest/gtest.h>

#include <vector>

class TShownMessages : public TavrixTesting::TBoxLog {
public:
    // The texts shown since the last Take.
    std::vector<AnsiString> Take() {
        const std::vector<AnsiString> Taken = Texts;
        Clear();
        return Taken;
    }
};

// Width and Height as they are before a load; a failed load must leave them so.
constexpr int UntouchedWidth = -17, UntouchedHeight = -23;

// A failed load: no pixels, the message once with the name as given, the size left alone.
inline void ExpectCleanFailure(const std::uint32_t *Pixels, TShownMessages &Shown,
                               const AnsiString &FileName, int Width, int Height) {
    EXPECT_EQ(Pixels, nullptr);
    EXPECT_EQ(Shown.Take(), std::vector<AnsiString>{"Brak pliku tekstury " + FileName});
    EXPECT_EQ(Width, UntouchedWidth);
    EXPECT_EQ(Height, UntouchedHeight);
}
