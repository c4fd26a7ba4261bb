// Every image of the corpus (tests/data/images, see its README.txt) and every input the
// fuzzer found (tests/data/fuzz-found) through LoadTexture: good files load with their
// reference's size and pixels, questionable ones load correctly or fail cleanly, bad ones fail
// cleanly or load something, and none of them crashes (or leaks, under valgrind).
#include "CorpusTestName.h"
#include "ShownMessages.h"
#include "Teksturowanie.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Has to stay above ImagesDirectory, which is built from it: objects at this level are initialised
// in the order they are written.
const std::filesystem::path DataDirectory = TAVRIX_TEST_DATA;
const std::filesystem::path ImagesDirectory = DataDirectory / "images";

// Filled by position in ReadManifest and CorpusFiles, so the order of the fields matters.
struct TCorpusFile {
    std::string Path;  // relative to the images directory, or a fuzz-found file's full path
    std::string Class; // good, questionable or bad
    // PNG relative to the images directory; empty when there is nothing to compare with.
    std::string Reference;
    // Largest difference allowed in any colour channel of any pixel; 0 asks for an exact match.
    int MaxLevelDifference = 0;
};

// BMP pixels are exact where every colour channel is 8 bits wide. Channels of other widths
// (16-bit files, BITFIELDS masks) widen or narrow in one of two usual ways: replicating the top
// bits or shifting, or scaling with rounding. JPEG decoders differ slightly.
constexpr int ResampledChannelTolerance = 7;
constexpr int JpegTolerance = 3;

// Reads four bytes, lowest first, as BMP headers store them: 28 00 00 00 in hex gives 40. The cast
// keeps bytes from 0x80 up from turning negative. The caller sees to it that At + 4 lies within
// Bytes.
std::uint32_t Get32(const std::string &Bytes, std::size_t At) {
    std::uint32_t Value = 0;
    for (std::size_t Byte = 4; Byte-- > 0;)
        Value = Value << 8 | static_cast<unsigned char>(Bytes[At + Byte]);
    return Value;
}

// From the file's own header: 16 bits per pixel, or BITFIELDS masks not 8 bits wide.
bool HasResampledChannels(const std::filesystem::path &Path) {
    std::ifstream Stream(Path, std::ios::binary);
    // The last mask ends at byte 66, so 70 bytes cover every read below. A shorter file leaves
    // zeros at the end.
    std::string Header(70, '\0');
    Stream.read(Header.data(), static_cast<std::streamsize>(Header.size()));
    // The bit count is a 16-bit field at 28, so the upper half of what is read there, already part
    // of the compression at 30, is masked off.
    const std::uint32_t HeaderSize = Get32(Header, 14), Bits = Get32(Header, 28) & 0xFFFF,
                        Compression = Get32(Header, 30);
    // The 12-byte header is too short to have fields at 28 and 30; what was read there is palette
    // or pixel data.
    if (HeaderSize == 12)
        return false;
    if (Bits == 16)
        return true;
    // Compression 3 is BITFIELDS and 6 is the same with an alpha mask. The colour masks start at
    // 54, after the 14-byte file header and 40 bytes of image header.
    const bool Masks = Bits == 32 && (Compression == 3 || Compression == 6);
    for (std::size_t Channel = 0; Masks && Channel < 3; ++Channel)
        if (__builtin_popcount(Get32(Header, 54 + 4 * Channel)) != 8)
            return true;
    return false;
}

// Empty fields between tabs are kept, but one after the last tab is dropped: "a", tab, tab gives
// two fields, not three.
std::vector<std::string> SplitTabs(const std::string &Line) {
    std::vector<std::string> Fields;
    std::istringstream Stream(Line);
    for (std::string Field; std::getline(Stream, Field, '\t');)
        Fields.push_back(Field);
    return Fields;
}

std::vector<TCorpusFile> ReadManifest() {
    std::ifstream Manifest(ImagesDirectory / "MANIFEST.tsv");
    std::string Line;
    std::getline(Manifest, Line);
    std::map<std::string, std::size_t> Column;
    // Maps each name in the heading to its position, so that the columns may stand in any order.
    for (const std::string &Name : SplitTabs(Line))
        Column.emplace(Name, Column.size());
    std::vector<TCorpusFile> Files;
    while (std::getline(Manifest, Line)) {
        const std::vector<std::string> Fields = SplitTabs(Line);
        // A row may have fewer fields than the heading, because SplitTabs drops an empty last one;
        // such a field reads as empty. A column not in the heading throws.
        auto Field = [&](const char *Name) {
            const std::size_t Index = Column.at(Name);
            return Index < Fields.size() ? Fields[Index] : std::string();
        };
        TCorpusFile File{Field("path"), Field("class"), Field("reference")};
        // rfind with position 0 matches only at the start of the path. For the rest, the header is
        // looked at only if there is a reference to compare with.
        if (File.Path.rfind("jpeg/", 0) == 0)
            File.MaxLevelDifference = JpegTolerance;
        else if (!File.Reference.empty() && HasResampledChannels(ImagesDirectory / File.Path))
            File.MaxLevelDifference = ResampledChannelTolerance;
        Files.push_back(File);
    }
    return Files;
}

std::vector<TCorpusFile> CorpusFiles() {
    std::vector<TCorpusFile> Files = ReadManifest();
    const std::filesystem::path FuzzFound = DataDirectory / "fuzz-found";
    // The directory may be absent. Its files count as bad and have no reference, so they may load
    // as anything or fail cleanly.
    if (std::filesystem::is_directory(FuzzFound))
        for (const auto &Entry : std::filesystem::directory_iterator(FuzzFound))
            Files.push_back({Entry.path().string(), "bad", ""});
    return Files;
}

struct TRgbImage {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgb;
};

// An image that cannot be read comes back with an empty Rgb and a size of 0 x 0, which the caller
// has to check.
TRgbImage ReadPng(const std::filesystem::path &Path) {
    png_image Png{};
    Png.version = PNG_IMAGE_VERSION;
    TRgbImage Image;
    if (!png_image_begin_read_from_file(&Png, Path.c_str()))
        return Image;
    // Must be set between the two read calls and before PNG_IMAGE_SIZE, which depends on it:
    // libpng then converts any PNG to three bytes a pixel, so 100 x 75 takes 22500 bytes.
    Png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> Rgb(PNG_IMAGE_SIZE(Png));
    if (png_image_finish_read(&Png, nullptr, Rgb.data(), 0, nullptr)) {
        Image.Width = static_cast<int>(Png.width);
        Image.Height = static_cast<int>(Png.height);
        Image.Rgb = std::move(Rgb);
    }
    png_image_free(&Png);
    return Image;
}

void ExpectMatchesReference(const std::uint32_t *Pixels, int Width, int Height,
                            const TCorpusFile &File) {
    const TRgbImage Reference = ReadPng(ImagesDirectory / File.Reference);
    // These three stop the comparison early, since the loop below indexes both images by the same
    // pixel number and would run past the end of a smaller one.
    ASSERT_FALSE(Reference.Rgb.empty()) << "unreadable reference " << File.Reference;
    ASSERT_EQ(Width, Reference.Width);
    ASSERT_EQ(Height, Reference.Height);
    const auto *Bytes = reinterpret_cast<const std::uint8_t *>(Pixels);
    int Worst = 0, WorstPixel = 0, NotOpaque = 0;
    // Pixel 10 has its colours at bytes 40 to 42 of the loaded image and 30 to 32 of the
    // reference; byte 43 must be 255. Only the worst difference is kept, so a bad image gives one
    // message instead of thousands.
    for (int Pixel = 0; Pixel < Width * Height; ++Pixel) {
        for (int Channel = 0; Channel < 3; ++Channel) {
            const int Difference =
                std::abs(Bytes[4 * Pixel + Channel] - Reference.Rgb[3 * Pixel + Channel]);
            if (Difference > Worst) {
                Worst = Difference;
                WorstPixel = Pixel;
            }
        }
        NotOpaque += Bytes[4 * Pixel + 3] != 255;
    }
    // Turns the pixel number back into a position: in an image 100 wide, pixel 250 is at x=50,
    // y=2.
    EXPECT_LE(Worst, File.MaxLevelDifference)
        << "at x=" << WorstPixel % Width << " y=" << WorstPixel / Width;
    EXPECT_EQ(NotOpaque, 0);
}

void PrintTo(const TCorpusFile &File, std::ostream *Stream) {
    *Stream << File.Path;
}

class TextureCorpus : public testing::TestWithParam<TCorpusFile> {};

TEST_P(TextureCorpus, LoadsOrFailsCleanly) {
    const TCorpusFile &File = GetParam();
    const std::filesystem::path Path = std::filesystem::path(File.Path).is_absolute()
                                           ? std::filesystem::path(File.Path)
                                           : ImagesDirectory / File.Path;
    TShownMessages Shown;
    int Width = UntouchedWidth, Height = UntouchedHeight;
    // Owns the array from here on, so that it is released however the test ends, early returns
    // from ASSERT included.
    std::unique_ptr<std::uint32_t[]> Pixels(LoadTexture(Path.string(), Width, Height));
    // Only good files must load. The others may fail, but then with one message and the size as it
    // was.
    if (!Pixels) {
        EXPECT_NE(File.Class, "good") << "a good file did not load";
        ExpectCleanFailure(Pixels.get(), Shown, Path.string(), Width, Height);
        return;
    }
    EXPECT_TRUE(Shown.Take().empty());
    ASSERT_GT(Width, 0);
    ASSERT_GT(Height, 0);
    // A bad file that loads has no right answer, so a positive size is enough; a questionable one
    // that loads must match its reference if it has one.
    if (File.Class != "bad" && !File.Reference.empty())
        ExpectMatchesReference(Pixels.get(), Width, Height, File);
}

INSTANTIATE_TEST_SUITE_P(Images, TextureCorpus, testing::ValuesIn(CorpusFiles()),
                         CorpusTestName<TCorpusFile>);

} // namespace
