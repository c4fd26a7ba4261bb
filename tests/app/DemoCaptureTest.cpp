// A saved frame of the demo, textured and lit as it starts: a PNG that libpng reads back
// exactly, compressed far below the size of its raw pixels.
#include "PngFile.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using TestSupport::Boxes;
using TestSupport::MakeForm;

namespace {

class TCaptureProbe : public TForm1 {
public:
    using TForm1::FRotationTimer;
    using TForm1::TForm1;
};

TEST(DemoCapture, IsACompressedPngThatReadsBackExactly) {
    Boxes().Clear();
    TWorkingFolder Folder;
    TWorkingFolder::CopyDemoTexture();
    auto Form = MakeForm<TCaptureProbe>();
    ASSERT_TRUE(Boxes().Texts.empty());
    Form->FRotationTimer->SetEnabled(false); // the same picture on every frame
    Form->SaveFrameAsPng("frame.png");
    const TFrameCapture Drawn = Form->CaptureFrame();
    const TestSupport::TPngPicture Saved = TestSupport::ReadPng("frame.png");
    ASSERT_EQ(Saved.Width, Drawn.Width) << "libpng could not read the file";
    ASSERT_EQ(Saved.Height, Drawn.Height);
    EXPECT_TRUE(Saved.Rgba == Drawn.Rgba);
    const std::uintmax_t Bytes = std::filesystem::file_size("frame.png");
    RecordProperty("png_bytes", std::to_string(Bytes));
    RecordProperty("raw_bytes", std::to_string(Drawn.Rgba.size()));
    // The textured sphere takes a part of a black window: some 60 KB for 1.7 MB of pixels.
    EXPECT_LT(Bytes * 10, Drawn.Rgba.size());
}

} // namespace
