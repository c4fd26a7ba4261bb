// PNG files read back with libpng, for tests of programs that write pictures. A test binary
// that includes this links PNG::PNG.
#pragma once

#include <png.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace TestSupport {

// Width x Height pixels, 4 bytes R, G, B, A each, the top row first.
struct TPngPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgba;
};

// The file's pixels; empty (0 x 0) when libpng cannot read it.
inline TPngPicture ReadPng(const std::string &FileName) {
    TPngPicture Picture;
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&Image, FileName.c_str()))
        return Picture;
    Image.format = PNG_FORMAT_RGBA;
    Picture.Rgba.resize(PNG_IMAGE_SIZE(Image));
    if (!png_image_finish_read(&Image, nullptr, Picture.Rgba.data(), 0, nullptr))
        return {};
    Picture.Width = static_cast<int>(Image.width);
    Picture.Height = static_cast<int>(Image.height);
    return Picture;
}

// One pixel's red, green and blue.
struct TRgb {
    int R, G, B;
    bool operator==(const TRgb &O) const { return R == O.R && G == O.G && B == O.B; }
};

inline std::ostream &operator<<(std::ostream &Out, const TRgb &C) {
    return Out << "(" << C.R << ", " << C.G << ", " << C.B << ")";
}

// The colour at the pixel (X, Y) of a picture read back, the top row first.
inline TRgb RgbAt(const TPngPicture &Picture, int X, int Y) {
    const size_t I = (static_cast<size_t>(Y) * Picture.Width + X) * 4;
    return {Picture.Rgba[I], Picture.Rgba[I + 1], Picture.Rgba[I + 2]};
}

// The bit depth and colour type of the file's IHDR, the chunk every PNG starts with after its
// signature; -1 each when the file is too short to hold them.
struct TPngHeader {
    int BitDepth = -1, ColourType = -1; // PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA...
};

inline TPngHeader ReadPngHeader(const std::string &FileName) {
    // Signature 8, chunk length 4, "IHDR" 4, width 4, height 4, then depth and colour type.
    constexpr std::streamoff DepthAt = 24;
    std::ifstream File(FileName, std::ios::binary);
    char Fields[2];
    if (!File.seekg(DepthAt) || !File.read(Fields, sizeof Fields))
        return {};
    return {static_cast<unsigned char>(Fields[0]), static_cast<unsigned char>(Fields[1])};
}

} // namespace TestSupport
