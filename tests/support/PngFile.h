// PNG files read back with libpng, for tests of programs that write pictures. A test binary
// that includes this links PNG::PNG.
#pragma once

#include <png.h>

#include <cstdint>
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

} // namespace TestSupport
