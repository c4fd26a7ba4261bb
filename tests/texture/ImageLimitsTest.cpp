// SetImageLimits: an image over a lowered limit is refused through each loader's failure path
// before its memory is taken, one at the limit loads, and a bad limit is refused.
#include "TextureTestFiles.h"

#include <gtest/gtest.h>

namespace {

using namespace TextureTest;

// One setting of the limits and what loading a 64 x 32 image under it must give. A MaxWidth or
// MaxHeight of 0 puts no bound on that side: the default case has 0 for both and loads.
struct TLimitCase {
    const char *Name;
    int MaxWidth, MaxHeight;
    std::uint64_t MaxPixels;
    const char *Reason; // empty: the 64 x 32 image loads
};

void PrintTo(const TLimitCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

class LoadUnderLimits : public testing::TestWithParam<TLimitCase> {};

TEST_P(LoadUnderLimits, RefusesWhatIsOverThem) {
    const TLimitCase &Case = GetParam();
    TScratchDirectory Directory;
    for (const char *Extension : {".jpg", ".bmp"}) {
        const std::string Path = Directory.File(std::string(Case.Name) + Extension);
        SCOPED_TRACE(Path);
        if (std::string(Extension) == ".jpg")
            WriteSolidJpeg(Path, 64, 32, {10, 20, 30});
        else
            WriteSolidBmp(Path, 64, 32, {10, 20, 30});
        // The limits must stand before Load and LoadImageFile, since both read the file under
        // them.
        const TImageLimitsScope Limits(Case.MaxWidth, Case.MaxHeight, Case.MaxPixels);
        TShownMessages Shown;
        TLoad Load(Path);
        // Stays empty when LoadImageFile throws nothing, which is what a case without a Reason
        // checks.
        AnsiString Thrown;
        try {
            LoadImageFile(Path);
        } catch (const Exception &Error) {
            Thrown = Error.Message();
        }
        if (*Case.Reason == '\0') {
            EXPECT_NE(Load.Pixels, nullptr) << LastPlatformError();
            EXPECT_TRUE(Shown.Take().empty());
            EXPECT_EQ(Thrown, "");
            continue;
        }
        ExpectCleanFailure(Load.Pixels.get(), Shown, Path, Load.Width, Load.Height);
        EXPECT_NE(LastPlatformError().find(Case.Reason), std::string::npos) << LastPlatformError();
        EXPECT_NE(Thrown.find(Path + " "), std::string::npos) << Thrown;
        EXPECT_NE(Thrown.find(Case.Reason), std::string::npos) << Thrown;
    }
}

// The limits are inclusive: 64 x 32 is 2048 pixels, which loads at a limit of 2048 and is refused
// at 2047. The last two cases are one short on one side and leave the other bounds wide, so just
// one check can give the reason.
INSTANTIATE_TEST_SUITE_P(
    Limits, LoadUnderLimits,
    testing::Values(TLimitCase{"defaults", 0, 0, MaxTexturePixels, ""},
                    TLimitCase{"at-every-limit", 64, 32, 64 * 32, ""},
                    TLimitCase{"one-pixel-over-the-area", 0, 0, 64 * 32 - 1,
                               "has 64 x 32 pixels, more than the 2047 that are read"},
                    TLimitCase{"too-wide", 63, 0, MaxTexturePixels,
                               "has 64 x 32 pixels, wider than the 63 that are read"},
                    TLimitCase{"too-high", 0, 31, MaxTexturePixels,
                               "has 64 x 32 pixels, taller than the 31 that are read"}));

TEST(SetImageLimits, RefusesABadLimitAndKeepsThePreviousOnes) {
    // The valid limits that must outlive the four refused calls below.
    const TImageLimitsScope Limits(0, 0, 100);
    EXPECT_THROW(SetImageLimits(-1, 0, 100), Exception);
    EXPECT_THROW(SetImageLimits(0, -1, 100), Exception);
    EXPECT_THROW(SetImageLimits(0, 0, 0), Exception);
    EXPECT_THROW(SetImageLimits(0, 0, MaxTexturePixels + 1), Exception);
    TScratchDirectory Directory;
    const std::string Path = Directory.File("small.bmp");
    // 10 x 10 is exactly the 100 pixels allowed, so this load would fail had the refused 0 been
    // stored.
    WriteSolidBmp(Path, 10, 10, {1, 2, 3});
    EXPECT_NO_THROW(LoadImageFile(Path));
    // 11 x 10 is 110 pixels, which would load had MaxTexturePixels + 1 been stored.
    WriteSolidBmp(Path, 11, 10, {1, 2, 3});
    EXPECT_THROW(LoadImageFile(Path), Exception);
}

} // namespace
