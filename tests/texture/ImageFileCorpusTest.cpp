// Every file of the image corpus (tests/data/images, see its README.txt) and every input the
// fuzzer found (tests/data/fuzz-found) through LoadImageFile: libpng's PNG suite and test PNGs
// give their reference decodes exactly; the other good files load; the rest load or throw an
// Exception that names the file; none shows a box or crashes (or leaks, under valgrind).
#include "CorpusTestName.h"
#include "ImageFileFixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ImageFileTest;

const std::filesystem::path FuzzFoundDirectory = TAVRIX_TEST_FUZZ_FOUND;

struct TCorpusFile {
    std::string Path;  // relative to the images directory, or a fuzz-found file's full path
    std::string Class; // good, questionable or bad
    std::string Reference;
};

void PrintTo(const TCorpusFile &File, std::ostream *Stream) {
    *Stream << File.Path;
}

// png/MANIFEST.tsv: path, source, licence, class, description, width, height, reference, ...
std::vector<TCorpusFile> PngFiles() {
    std::ifstream Manifest(ImagesDirectory / "png" / "MANIFEST.tsv");
    std::vector<TCorpusFile> Files;
    std::string Line;
    std::getline(Manifest, Line);
    while (std::getline(Manifest, Line)) {
        std::vector<std::string> Fields;
        std::istringstream Stream(Line);
        for (std::string Field; std::getline(Stream, Field, '\t');)
            Fields.push_back(Field);
        Files.push_back({Fields.at(0), Fields.at(3), Fields.at(7)});
    }
    return Files;
}

// The BMP and JPEG files, their class the name of their folder, and the fuzzer's finds.
std::vector<TCorpusFile> OtherFiles() {
    std::vector<TCorpusFile> Files;
    for (const char *Format : {"bmp", "jpeg"})
        for (const auto &Entry :
             std::filesystem::recursive_directory_iterator(ImagesDirectory / Format))
            if (Entry.is_regular_file())
                Files.push_back(
                    {std::filesystem::relative(Entry.path(), ImagesDirectory).generic_string(),
                     Entry.path().parent_path().filename().string(), ""});
    if (std::filesystem::is_directory(FuzzFoundDirectory))
        for (const auto &Entry : std::filesystem::directory_iterator(FuzzFoundDirectory))
            Files.push_back({Entry.path().string(), "bad", ""});
    std::sort(Files.begin(), Files.end(),
              [](const TCorpusFile &A, const TCorpusFile &B) { return A.Path < B.Path; });
    return Files;
}

class ImageFileCorpus : public testing::TestWithParam<TCorpusFile> {};

TEST_P(ImageFileCorpus, LoadsOrThrowsCleanly) {
    const TCorpusFile &File = GetParam();
    const std::filesystem::path Path = std::filesystem::path(File.Path).is_absolute()
                                           ? std::filesystem::path(File.Path)
                                           : ImagesDirectory / File.Path;
    TShownMessages Shown;
    try {
        const TImageData Image = LoadImageFile(Path.string());
        ASSERT_GT(Image.Width, 0);
        ASSERT_GT(Image.Height, 0);
        EXPECT_EQ(Image.Rgba.size(), 4 * std::size_t(Image.Width) * std::size_t(Image.Height));
        if (File.Class == "good" && !File.Reference.empty())
            ExpectSamePixels(Image,
                             TestSupport::ReadPng((ImagesDirectory / File.Reference).string()), 0);
    } catch (const Exception &Error) {
        EXPECT_NE(File.Class, "good") << Error.Message();
        EXPECT_NE(Error.Message().find(Path.string()), std::string::npos) << Error.Message();
    }
    EXPECT_TRUE(Shown.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(Png, ImageFileCorpus, testing::ValuesIn(PngFiles()),
                         CorpusTestName<TCorpusFile>);
INSTANTIATE_TEST_SUITE_P(Others, ImageFileCorpus, testing::ValuesIn(OtherFiles()),
                         CorpusTestName<TCorpusFile>);

} // namespace
