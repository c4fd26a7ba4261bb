// The text helpers: numbers in the general format with the decimal separator of the format
// settings, and file-name extensions.
#include "TavrixForms.h"

#include <gtest/gtest.h>

namespace {

struct TNumberCase {
    double Value;
    const char *Text;
};

TEST(FloatToStrTest, GeneralFormatWithFifteenSignificantDigits) {
    // A float widened to double keeps its rounding error: 12.1f is really 12.10000038146972...,
    // and fifteen digits show it. The exponent form begins at 1E15, which would need sixteen
    // digits, and below 0.0001; the choice is made after rounding, so 9.999999999999999e-5 prints
    // as 0.0001.
    const TNumberCase Cases[] = {
        {double(12.1f), "12.1000003814697"},
        {0, "0"},
        {10, "10"},
        {-2, "-2"},
        {360, "360"},
        {0.5, "0.5"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {123456789012345.6, "123456789012346"},
        {999999999999999.9, "1E15"}, // rounding to 15 digits carries into the exponent
        {0.0001, "0.0001"},
        {9.999999999999999e-5, "0.0001"},
        {0.00001, "1E-5"},
        {2.5e-5, "2.5E-5"},
        {double(-0.4f), "-0.400000005960464"},
        {double(19.97f), "19.9699993133545"},
        {1.5e-7, "1.5E-7"},
        {-1.5e-7, "-1.5E-7"},
        {1e-300, "1E-300"},
    };
    // Passed explicitly so that the results do not depend on the global settings.
    const TFormatSettings Point{"."};
    for (const TNumberCase &Case : Cases)
        EXPECT_EQ(FloatToStr(Case.Value, Point), Case.Text) << Case.Text;
}

TEST(FloatToStrTest, DecimalSeparatorComesFromTheSettings) {
    const TFormatSettings Comma{","};
    EXPECT_EQ(FloatToStr(double(12.1f), Comma), "12,1000003814697");
    EXPECT_EQ(FloatToStr(1.5e-7, Comma), "1,5E-7");
    EXPECT_EQ(FloatToStr(360, Comma), "360");

    // Without settings, the global ones (the user's locale after Initialize).
    const AnsiString Saved = FormatSettings.DecimalSeparator;
    FormatSettings.DecimalSeparator = ",";
    // The result is kept so that the global separator can be restored before anything is checked.
    const AnsiString WithComma = FloatToStr(0.5);
    FormatSettings.DecimalSeparator = Saved;
    EXPECT_EQ(WithComma, "0,5");
}

struct TExtensionCase {
    const char *FileName;
    const char *Extension;
};

TEST(ExtractFileExtTest, ExtensionOfTheLastPathElementWithItsDot) {
    // Only the part after the last slash counts, so "a.b/c" has no extension. The last dot begins
    // it: "b.c.d" gives ".d", "file." gives a lone dot and ".hidden" is all extension. Letter case
    // is kept.
    const TExtensionCase Cases[] = {
        {"tekstura.jpg", ".jpg"}, {"a.b/c", ""},          {"dir/x.JPEG", ".JPEG"}, {"noext", ""},
        {"file.", "."},           {".hidden", ".hidden"}, {"/a/b.c.d", ".d"},      {"", ""},
    };
    for (const TExtensionCase &Case : Cases)
        EXPECT_EQ(ExtractFileExt(Case.FileName), Case.Extension) << '"' << Case.FileName << '"';
}

} // namespace
