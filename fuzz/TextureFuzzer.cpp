// libFuzzer target: LoadTexture and LoadImageFile on any bytes. They are written to a file
// named ".jpg" when they begin like a JPEG (FF D8), ".png" when they begin like a PNG (89 50)
// and ".bmp" otherwise, so that corpus files of every kind reach their reader. Besides crashes
// and leaks it traps on any break of the loaders' promises: a failure of LoadTexture shows one
// message and leaves the size alone, a success shows none and gives Width * Height opaque
// pixels; LoadImageFile never shows a box, and either gives Width * Height pixels or throws an
// Exception that names the file. A BMP goes through TBitmap as well, whose DIB rows must hold
// the same colours, or which must fail as LoadTexture did. Where LoadImageFile reads a JPEG or
// BMP, LoadTexture read the same colours (it also loads a truncated JPEG, which LoadImageFile
// refuses). The limits are lowered as a program that opens untrusted files lowers them, here to
// 2048 x 2048 pixels, so that no input takes more than 16 MiB for its image.
#include "ImageFiles.h"
#include "TavrixGraphics.h"
#include "TavrixTesting.h"
#include "Teksturowanie.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>

namespace {

constexpr std::uint64_t FuzzedPixels = 2048 * 2048;

int ShownMessages = 0;

void AnswerBoxes() {
    TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &) {
        ++ShownMessages;
        return true;
    });
}

void Check(bool Promise) {
    if (!Promise)
        __builtin_trap();
}

void CheckBitmapAgrees(const std::string &Path, const std::uint8_t *Rgba, int Width, int Height) {
    TBitmap Bitmap;
    Bitmap.SetMaxPixels(FuzzedPixels);
    try {
        Bitmap.LoadFromFile(Path);
    } catch (const Exception &) {
        Check(!Rgba);
        return;
    }
    Check(Rgba && Bitmap.Width() == Width && Bitmap.Height() == Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X, Rgba += 4) {
            const TRGBQuad &Pixel = Bitmap.ScanLine(Y)[X];
            Check(Pixel.rgbRed == Rgba[0] && Pixel.rgbGreen == Rgba[1] && Pixel.rgbBlue == Rgba[2]);
        }
}

std::optional<TImageData> LoadImageFileChecked(const std::string &Path) {
    ShownMessages = 0;
    std::optional<TImageData> Image;
    try {
        Image = LoadImageFile(Path);
        Check(Image->Width > 0 && Image->Height > 0 &&
              Image->Rgba.size() == 4 * std::size_t(Image->Width) * std::size_t(Image->Height));
    } catch (const Exception &Error) {
        Check(Error.Message().find(Path) != std::string::npos);
    }
    Check(ShownMessages == 0);
    return Image;
}

// LoadImageFile's colours of a JPEG or BMP are LoadTexture's.
void CheckTextureAgrees(const TImageData &Image, const std::uint8_t *Rgba, int Width, int Height) {
    Check(Rgba && Width == Image.Width && Height == Image.Height);
    for (std::size_t Pixel = 0; Pixel < std::size_t(Width) * std::size_t(Height); ++Pixel)
        for (std::size_t Channel = 0; Channel < 3; ++Channel)
            Check(Image.Rgba[4 * Pixel + Channel] == Rgba[4 * Pixel + Channel]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    static const TavrixImageFiles::TScratchDirectory Directory;
    static const bool Answering = (AnswerBoxes(), SetImageLimits(0, 0, FuzzedPixels), true);
    (void)Answering;
    const bool Jpeg = Size >= 2 && Data[0] == 0xFF && Data[1] == 0xD8;
    const bool Png = Size >= 2 && Data[0] == 0x89 && Data[1] == 0x50;
    const std::string Path = Directory.File(Jpeg ? "input.jpg" : Png ? "input.png" : "input.bmp");
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char *>(Data), static_cast<std::streamsize>(Size));

    ShownMessages = 0;
    int Width = -1, Height = -1;
    std::uint32_t *Pixels = LoadTexture(Path, Width, Height);
    const auto *Bytes = reinterpret_cast<const std::uint8_t *>(Pixels);
    if (!Pixels) {
        Check(ShownMessages == 1 && Width == -1 && Height == -1);
    } else {
        Check(ShownMessages == 0 && Width > 0 && Height > 0);
        for (std::size_t Pixel = 0; Pixel < std::size_t(Width) * std::size_t(Height); ++Pixel)
            Check(Bytes[4 * Pixel + 3] == 255);
    }
    if (!Jpeg && !Png)
        CheckBitmapAgrees(Path, Bytes, Width, Height);
    const std::optional<TImageData> Image = LoadImageFileChecked(Path);
    if (!Png && Image)
        CheckTextureAgrees(*Image, Bytes, Width, Height);
    if (!Jpeg && !Png)
        Check(Image.has_value() == (Pixels != nullptr));
    delete[] Pixels;
    return 0;
}
