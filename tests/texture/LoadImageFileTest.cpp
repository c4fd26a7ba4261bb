// LoadImageFile on the corpus's files under any name: PNG of every colour type and depth,
// interlaced, with transparency, 16-bit, gamma left alone; JPEG and BMP whatever their names,
// a BMP's alpha; each compared with a reference decode. Its failures, each with its reason and
// no box; LoadImageMemory on the same contents; and LoadTexture's failures kept for
// LastPlatformError.
#include "ImageFileFixtures.h"
#include "JpegScans.h"

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ImageFileTest;

// Checks image loading from tables: a row names a corpus file or a kind of content, and the test
// puts it in a scratch directory under the row's name, loads it and judges the pixels or the
// message. Decode rows are compared with a reference found by Source, so Name is free to mislead
// about the format. Failure rows go through WriteBroken, which the LoadImageFile and LoadTexture
// suites share, so changing one content can change the words both expect. Message watchers, image
// limits and the clearing of the kept error come before the load they bear on.
struct TDecodeCase {
    const char *Source; // relative to the images directory
    const char *Name;   // what the copy loaded is called
    int Tolerance = 0;  // levels a channel may differ from the reference
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// TDecodeCase; without it a failing row is shown as raw bytes. Both names are printed because one
// source can appear in several rows, as basn6a08.png does under rgba8.png and photo.jpg.
void PrintTo(const TDecodeCase &Case, std::ostream *Stream) {
    *Stream << Case.Source << " as " << Case.Name;
}

class LoadImageFileDecode : public testing::TestWithParam<TDecodeCase> {};

// A fatal assertion inside ExpectSamePixels returns from that helper alone, so after a pixel
// mismatch this body still goes on to the load from memory.
TEST_P(LoadImageFileDecode, GivesTheReferencePixelsWithoutABox) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam().Name);
    CopyCorpusFile(GetParam().Source, Path);
    TShownMessages Shown;
    const TImageData Image = LoadImageFile(Path);
    // The reference is looked up by Source with .png added, not by the copy's name:
    // jpeg/good/testorig.jpg is compared with reference/jpeg/good/testorig.jpg.png. A new row
    // therefore needs its reference file there as well.
    ExpectSamePixels(Image, Reference(GetParam().Source), GetParam().Tolerance);
    // The same bytes from memory decode the same.
    const std::string Bytes = ReadBytes(Path);
    const TImageData FromMemory = LoadImageMemory(
        reinterpret_cast<const std::uint8_t *>(Bytes.data()), Bytes.size(), "the copy");
    // No tolerance here, even for the row that allows 1 level against its reference: both results
    // come from the same bytes, so sizes and samples have to be equal.
    EXPECT_EQ(std::tie(FromMemory.Width, FromMemory.Height, FromMemory.Rgba),
              std::tie(Image.Width, Image.Height, Image.Rgba));
    // Asked once, after both loads, so a box from either the file or the memory load fails the
    // test.
    EXPECT_TRUE(Shown.Take().empty());
}

// Rows without a third value have Tolerance 0 and must match the reference exactly. No name
// generator is given, so GoogleTest numbers the instances by position, and a row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Png, LoadImageFileDecode,
    testing::Values(
        // Grey of every depth, RGB, palettes of every depth, grey and RGB with alpha.
        TDecodeCase{"png/pngsuite/basn0g01.png", "grey1.png"},
        TDecodeCase{"png/pngsuite/basn0g02.png", "grey2.png"},
        TDecodeCase{"png/pngsuite/basn0g04.png", "grey4.png"},
        TDecodeCase{"png/pngsuite/basn0g08.png", "grey8.png"},
        TDecodeCase{"png/pngsuite/basn0g16.png", "grey16.png"},
        TDecodeCase{"png/pngsuite/basn2c08.png", "rgb8.png"},
        TDecodeCase{"png/pngsuite/basn2c16.png", "rgb16.png"},
        TDecodeCase{"png/pngsuite/basn3p01.png", "palette1.png"},
        TDecodeCase{"png/pngsuite/basn3p02.png", "palette2.png"},
        TDecodeCase{"png/pngsuite/basn3p04.png", "palette4.png"},
        TDecodeCase{"png/pngsuite/basn3p08.png", "palette8.png"},
        TDecodeCase{"png/pngsuite/basn4a08.png", "grey-alpha8.png"},
        TDecodeCase{"png/pngsuite/basn4a16.png", "grey-alpha16.png"},
        TDecodeCase{"png/pngsuite/basn6a08.png", "rgba8.png"},
        TDecodeCase{"png/pngsuite/basn6a16.png", "rgba16.png"},
        // Interlaced (Adam7), below 8 bits, with palettes, alpha and 16 bits.
        TDecodeCase{"png/pngsuite/interlaced/ibasn0g01.png", "interlaced-grey1.png"},
        TDecodeCase{"png/pngsuite/interlaced/ibasn3p02.png", "interlaced-palette2.png"},
        TDecodeCase{"png/pngsuite/ibasn2c08.png", "interlaced-rgb8.png"},
        TDecodeCase{"png/pngsuite/ibasn6a16.png", "interlaced-rgba16.png"},
        // Transparency: palette entries, a grey key, an RGB key, at 8 and 16 bits.
        TDecodeCase{"png/pngsuite/ftbbn3p08.png", "palette-transparent.png"},
        TDecodeCase{"png/testpngs/palette-4-tRNS.png", "palette4-transparent.png"},
        TDecodeCase{"png/testpngs/gray-2-tRNS.png", "grey2-key.png"},
        TDecodeCase{"png/testpngs/gray-16-tRNS.png", "grey16-key.png"},
        TDecodeCase{"png/testpngs/rgb-8-tRNS.png", "rgb8-key.png"},
        TDecodeCase{"png/testpngs/rgb-16-tRNS.png", "rgb16-key.png"},
        TDecodeCase{"png/pngsuite/iftbwn0g16.png", "interlaced-grey16-key.png"},
        // A file gamma of 1/1.8: the samples come as they are stored.
        TDecodeCase{"png/testpngs/rgb-alpha-8-1.8.png", "gamma.png"},
        // The name says nothing.
        TDecodeCase{"png/pngsuite/basn6a08.png", "photo.jpg"},
        TDecodeCase{"png/pngsuite/basn3p08.png", "picture.bmp"},
        TDecodeCase{"png/pngsuite/basn2c08.png", "no-extension"}));

// The JPEG and BMP references are Pillow's, whose libjpeg-turbo is the one read here.
INSTANTIATE_TEST_SUITE_P(
    JpegAndBmp, LoadImageFileDecode,
    testing::Values(TDecodeCase{"jpeg/good/testorig.jpg", "photo.png"},
                    TDecodeCase{"jpeg/good/peacock.progressive.jpeg", "photo.JPG"},
                    TDecodeCase{"jpeg/good/peacock.cmyk-adobe.jpeg", "photo", 1},
                    TDecodeCase{"bmp/good/rgb24.bmp", "picture.png"},
                    TDecodeCase{"bmp/good/pal8rle.bmp", "picture.JPG"},
                    TDecodeCase{"bmp/good/rgb32bf.bmp", "picture"}));

// A 32-bit BMP's fourth byte is alpha only where the file declares an alpha mask.
class LoadImageFileBmpAlpha : public testing::TestWithParam<bool> {};

TEST_P(LoadImageFileBmpAlpha, KeepsAnAlphaMasksValues) {
    const bool AlphaMask = GetParam();
    TScratchDirectory Directory;
    const std::string Path = Directory.File("alpha.bmp");
    // The first value changes by row (30, 80, 130) and the second by column (200, 160, 120, 80),
    // so an image loaded upside down or mirrored does not match. The fourth is 0 at 0,0 and 87 at
    // 1,2, which tells a kept alpha from a filled-in 255.
    auto Pixel = [](int X, int Y) {
        return TBgra{TextureTest::Byte(30 + 50 * Y), TextureTest::Byte(200 - 40 * X),
                     TextureTest::Byte(220), TextureTest::Byte(85 * X + Y)};
    };
    WriteBmp(Path, {4, 3, 32, AlphaMask, false}, Pixel);
    const TImageData Image = LoadImageFile(Path);
    // Fatal, as is the height check, because the loop below indexes Rgba on the assumption of 4 x
    // 3 pixels and could read past the end of a smaller image.
    ASSERT_EQ(Image.Width, 4);
    ASSERT_EQ(Image.Height, 3);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 4; ++X) {
            const TBgra Expected = Pixel(X, Y);
            // Rows are packed from the top at 4 bytes a pixel: X 1, Y 2 is at 4 * (2 * 4 + 1) =
            // 36.
            const std::uint8_t *Actual = &Image.Rgba[4 * (Y * 4 + X)];
            EXPECT_EQ(Actual[0], Expected.Red);
            EXPECT_EQ(Actual[1], Expected.Green);
            EXPECT_EQ(Actual[2], Expected.Blue);
            // Without the mask the file is still given the varying fourth values, yet 255 is
            // expected at each pixel.
            EXPECT_EQ(Actual[3], AlphaMask ? Expected.Alpha : 255) << X << "," << Y;
        }
}

INSTANTIATE_TEST_SUITE_P(AlphaMask, LoadImageFileBmpAlpha, testing::Bool());

// What a failing case's file holds.
enum class TBroken {
    Nothing,
    Directory,
    Empty,
    OneByte,
    Gif,
    PngSignatureOnly,
    TruncatedPng,
    TruncatedJpeg,
    // Used by the LoadTexture table alone, whose expected words count the bytes of the cut header.
    TruncatedJpegHeader,
    TruncatedBmp,
    PngDeclaringMore,
    PngOverLimit,
    PngBadCrc,
    PngBadAdler,
    PngBadColourType,
    JpegDeclaringMore,
    JpegOverLimit,
    JpegWithoutFrame,
    JpegInconsistentProgression,
    HuffmanCodedBmp,
};

// Name is both the label of the test and the file name on disk, so its extension is part of the
// case where LoadTexture chooses a format by it. Reason is matched as a substring and may be cut
// short where the rest of the message does not matter.
struct TFailureCase {
    const char *Name;
    TBroken Content;
    const char *Reason; // what the message says after the file's name
};

void PrintTo(const TFailureCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

// The first Count bytes of the corpus file at Relative.
std::string CorpusBytes(const std::string &Relative, std::size_t Count) {
    // substr stops at the end of the file, so a Count at or above the file's size would give the
    // whole file and the case would no longer be a truncated one.
    return ReadBytes((ImagesDirectory / Relative).string()).substr(0, Count);
}

// Path must not exist yet, since copying a corpus file fails on an existing target. The switch has
// no default: a new TBroken value without a case here would write nothing and behave like Nothing.
void WriteBroken(const std::string &Path, TBroken Content) {
    switch (Content) {
    case TBroken::Nothing: break;
    case TBroken::Directory: std::filesystem::create_directory(Path); break;
    case TBroken::Empty: WriteBytes(Path, ""); break;
    case TBroken::OneByte: WriteBytes(Path, "\xFF"); break;
    // The length is given because the text holds zero bytes: without it the string would end after
    // 7 bytes, while the expected message lists 8, the last of them 00.
    case TBroken::Gif: WriteBytes(Path, std::string("GIF89a\x01\0\x01\0", 10)); break;
    // Five bytes of PNG's eight-byte signature, the count that the expected message repeats.
    case TBroken::PngSignatureOnly: WriteBytes(Path, "\x89PNG\r"); break;
    case TBroken::TruncatedPng:
        WriteBytes(Path, CorpusBytes("png/pngsuite/basn6a16.png", 2000));
        break;
    case TBroken::TruncatedJpeg:
        WriteBytes(Path, CorpusBytes("jpeg/good/testorig.jpg", 3000));
        break;
    case TBroken::TruncatedJpegHeader:
        // The 100 is repeated in the expected "ends after 100 bytes", so the two have to change
        // together.
        WriteBytes(Path, CorpusBytes("jpeg/good/testorig.jpg", 100));
        break;
    case TBroken::TruncatedBmp: WriteBytes(Path, CorpusBytes("bmp/good/rgb24.bmp", 3000)); break;
    case TBroken::PngDeclaringMore: // one filtered row's worth of data for 4096 rows
        // The rows hold 1 + 4 * 4096 = 16385 bytes where the header calls for 4096 times as many.
        // Its 16777216 pixels are under the default limit, so the refusal comes from the missing
        // data and not from the size.
        WriteBytes(Path, PngBytes(4096, 4096, 8, 6, std::string(1 + 4 * 4096, '\0')));
        break;
    case TBroken::PngOverLimit:
        // One column over the limit: 16385 x 16384 is 268451840, against 268435456. At 1 bit a
        // pixel a row of 16385 takes 2049 bytes, the last holding a single pixel, plus the filter
        // byte.
        WriteBytes(Path, PngBytes(16385, 16384, 1, 0, std::string(1 + 2049, '\0')));
        break;
    case TBroken::PngBadCrc: CopyCorpusFile("png/crashers/badcrc.png", Path); break;
    case TBroken::PngBadAdler: CopyCorpusFile("png/crashers/badadler.png", Path); break;
    case TBroken::PngBadColourType:
        // PNG defines colour types 0, 2, 3, 4 and 6. PngChunk computes a correct CRC over the
        // header, so it is the value 5 that gets refused and not a damaged chunk.
        WriteBytes(Path, PngBytes(1, 1, 8, 5, std::string(4, '\0')));
        break;
    case TBroken::JpegDeclaringMore: WriteJpegClaimingSize(Path, 4096, 4096); break;
    // 65500 is the largest side libjpeg itself accepts, so the refusal comes from the pixel limit
    // and not from the library's own check of the sides.
    case TBroken::JpegOverLimit: WriteJpegClaimingSize(Path, 65500, 65500); break;
    // A start marker followed at once by the end marker, so the data is complete but has no frame.
    case TBroken::JpegWithoutFrame: WriteBytes(Path, "\xFF\xD8\xFF\xD9"); break;
    case TBroken::JpegInconsistentProgression: { // its DC refinement made a DC first scan
        // Kept outside the lambda and captured by reference because WriteJpegWith calls Fill
        // through a const reference, which a mutable lambda with its own counter would not allow.
        int Row = 0;
        WriteJpegWith(
            Path, 64, 1, [](jpeg_compress_struct &Info) { jpeg_simple_progression(&Info); },
            [&Row](std::vector<JSAMPLE> &Samples) {
                // The sum wraps to 8 bits: at X 63, Row 63 it is 189 + 315 + 0 = 504, stored as
                // 248.
                for (std::size_t X = 0; X < Samples.size(); ++X)
                    Samples[X] = static_cast<JSAMPLE>(X * 3 + Row * 5 + (X ^ Row));
                ++Row;
            });
        std::string Bytes = ReadBytes(Path);
        // For one component, scan 4 of jpeg_simple_progression is the DC refinement. From the SOS
        // marker, offset 9 passes the marker (2), the length (2), the component count (1), the
        // component's id and tables (2), Ss and Se (2), and reaches the byte with Ah in its high
        // half and Al in its low. A scan of three components would have it at 13. The length of
        // the file does not change, so nothing is truncated.
        Bytes[ScanStarts(Bytes).at(4) + 9] = 0x01; // Ah 1, Al 0 made Ah 0, Al 1
        WriteBytes(Path, Bytes);
        break;
    }
    case TBroken::HuffmanCodedBmp: CopyCorpusFile("bmp/questionable/pal1huffmsb.bmp", Path); break;
    }
}

class LoadImageFileFailure : public testing::TestWithParam<TFailureCase> {};

// An exception of another type is not caught here and fails the test through GoogleTest.
TEST_P(LoadImageFileFailure, ThrowsTheReasonWithoutABox) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam().Name);
    WriteBroken(Path, GetParam().Content);
    TShownMessages Shown;
    try {
        LoadImageFile(Path);
        ADD_FAILURE() << "loaded";
    } catch (const Exception &Error) {
        EXPECT_NE(Error.Message().find(Path + " "), std::string::npos) << Error.Message();
        // Searched for apart from the path, so other words may stand between the two;
        // LoadTextureCause is stricter and wants them adjacent.
        EXPECT_NE(Error.Message().find(GetParam().Reason), std::string::npos) << Error.Message();
    }
    EXPECT_TRUE(Shown.Take().empty());
}

// The same contents from memory are refused for the same reasons, under the name given.
TEST_P(LoadImageFileFailure, FromMemoryThrowsTheSameReasonUnderItsName) {
    // Neither leaves bytes that ReadBytes could hand over. Empty does go on, and passes a size of
    // 0 with a pointer that is not null.
    if (GetParam().Content == TBroken::Nothing || GetParam().Content == TBroken::Directory)
        GTEST_SKIP() << "no content to hold in memory";
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam().Name);
    WriteBroken(Path, GetParam().Content);
    const std::string Bytes = ReadBytes(Path);
    TShownMessages Shown;
    try {
        LoadImageMemory(reinterpret_cast<const std::uint8_t *>(Bytes.data()), Bytes.size(),
                        "the embedded picture");
        ADD_FAILURE() << "loaded";
    } catch (const Exception &Error) {
        // The scratch path is never passed to LoadImageMemory, so the message has only this name
        // to go by; the spaces make sure it stands apart from the words around it.
        EXPECT_NE(Error.Message().find(" the embedded picture "), std::string::npos)
            << Error.Message();
        EXPECT_NE(Error.Message().find(GetParam().Reason), std::string::npos) << Error.Message();
    }
    EXPECT_TRUE(Shown.Take().empty());
}

// Several reasons are the libraries' own texts, such as "Invalid IHDR data" from libpng and
// "incorrect data check" from zlib, so a library that rewords them breaks these rows. The
// inconsistent progression is only a warning in libjpeg, yet the load is expected to refuse the
// file.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadImageFileFailure,
    testing::Values(
        TFailureCase{"missing.png", TBroken::Nothing, "does not exist"},
        TFailureCase{"folder.png", TBroken::Directory, "is not a regular file"},
        TFailureCase{"empty.png", TBroken::Empty, "is empty"},
        TFailureCase{"one-byte.jpg", TBroken::OneByte, "ends after 1 byte: it is truncated"},
        TFailureCase{"animation.gif", TBroken::Gif,
                     "of no format that is read (JPEG, BMP, PNG): it begins with 47 49 46 38 39 "
                     "61 01 00"},
        TFailureCase{"signature.png", TBroken::PngSignatureOnly,
                     "ends after 5 bytes: it is truncated"},
        TFailureCase{"cut.png", TBroken::TruncatedPng,
                     "cannot be decoded: the file ends early: it is truncated"},
        TFailureCase{"cut.jpg", TBroken::TruncatedJpeg, "ends early: it is truncated"},
        TFailureCase{"cut.bmp", TBroken::TruncatedBmp, "is shorter than its rows"},
        TFailureCase{"short.png", TBroken::PngDeclaringMore,
                     "cannot be decoded: Not enough image data"},
        TFailureCase{"over.png", TBroken::PngOverLimit,
                     "has 16385 x 16384 pixels, more than the 268435456 that are read"},
        TFailureCase{"badcrc.png", TBroken::PngBadCrc, "cannot be decoded: IDAT: CRC error"},
        TFailureCase{"badadler.png", TBroken::PngBadAdler,
                     "cannot be decoded: IDAT: incorrect data check"},
        TFailureCase{"type5.png", TBroken::PngBadColourType,
                     "cannot be decoded: Invalid IHDR data"},
        TFailureCase{"short.jpg", TBroken::JpegDeclaringMore, "ends early: it is truncated"},
        TFailureCase{"over.jpg", TBroken::JpegOverLimit, "has 65500 x 65500 pixels, more than the"},
        TFailureCase{"frameless.jpg", TBroken::JpegWithoutFrame,
                     "cannot be decoded: JPEG datastream contains no image"},
        // Complete, and damaged: libjpeg's reason, not an early end.
        TFailureCase{"inconsistent.jpg", TBroken::JpegInconsistentProgression,
                     "cannot be decoded: Inconsistent progression sequence for component 0 "
                     "coefficient 0"},
        TFailureCase{"huffman.bmp", TBroken::HuffmanCodedBmp,
                     "has compression 3 at 1 bits per pixel, which is not read"}));

// A PNG over the sides the program set is refused in the words every format is (libpng's own
// limit would say "Invalid IHDR data").
class LoadImageFilePngSides : public testing::TestWithParam<bool> {};

TEST_P(LoadImageFilePngSides, AreRefusedInTheWordsOfEveryFormat) {
    const bool Wide = GetParam();
    TScratchDirectory Directory;
    const std::string Path = Directory.File("sides.png");
    // The rows are complete, 32 * (1 + 3 * 64) = 6176 bytes, and the pixel count is small, so only
    // the limit on a side can cause a refusal.
    WriteBytes(Path, PngBytes(64, 32, 8, 2, std::string(32 * (1 + 3 * 64), '\0')));
    // The limited side is one below the image's, 63 for 64 or 31 for 32, and the 0 for the other
    // is expected to leave that side unrestricted. The object is named so that it lives through
    // the load; a temporary would be gone before it.
    const TImageLimitsScope Limits(Wide ? 63 : 0, Wide ? 0 : 31, MaxTexturePixels);
    try {
        LoadImageFile(Path);
        ADD_FAILURE() << "loaded";
    } catch (const Exception &Error) {
        EXPECT_EQ(Error.Message(), "The PNG image " + Path + " has 64 x 32 pixels, " +
                                       (Wide ? "wider than the 63" : "taller than the 31") +
                                       " that are read");
    }
}

INSTANTIATE_TEST_SUITE_P(Wide, LoadImageFilePngSides, testing::Bool());

// LoadTexture still shows its one box, and keeps the reason for the program.
class LoadTextureCause : public testing::TestWithParam<TFailureCase> {};

TEST_P(LoadTextureCause, IsKeptForLastPlatformError) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam().Name);
    WriteBroken(Path, GetParam().Content);
    // Cleared first, so that an error left by an earlier test in the same process cannot satisfy
    // the checks below.
    ClearPlatformError();
    TShownMessages Shown;
    TLoad Load(Path);
    ExpectCleanFailure(Load.Pixels.get(), Shown, Path, Load.Width, Load.Height);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(LastPlatformError().rfind("LoadTexture: ", 0), 0u) << LastPlatformError();
    EXPECT_NE(LastPlatformError().find(Path + " " + GetParam().Reason), std::string::npos)
        << LastPlatformError();
}

// Here the extension decides the reader, so names and contents are paired on purpose. The wording
// can differ from LoadImageFile's for the same content: one byte "is too short" here and "is
// truncated" there.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadTextureCause,
    testing::Values(TFailureCase{"missing.bmp", TBroken::Nothing, "does not exist"},
                    TFailureCase{"folder.jpg", TBroken::Directory, "is not a regular file"},
                    TFailureCase{"empty.jpg", TBroken::Empty, "is empty"},
                    TFailureCase{"one-byte.jpg", TBroken::OneByte,
                                 "is too short: it ends after 1 byte, in its header"},
                    TFailureCase{"cut-header.jpg", TBroken::TruncatedJpegHeader,
                                 "is too short: it ends after 100 bytes, in its header"},
                    TFailureCase{"over.jpg", TBroken::JpegOverLimit,
                                 "has 65500 x 65500 pixels, more than the"},
                    TFailureCase{"frameless.jpg", TBroken::JpegWithoutFrame,
                                 "cannot be decoded: JPEG datastream contains no image"},
                    // A PNG goes the BMP way, as every name but .jpg, .jpe and .jpeg.
                    TFailureCase{"picture.png", TBroken::TruncatedPng, "is not a BMP file"}));

} // namespace
