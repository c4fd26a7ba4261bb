// JPEG files written with libjpeg's own settings, for the tests that need a progressive,
// arithmetic-coded or 4:4:4 file (the shared writer makes baseline 4:2:0 ones).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace TextureTest {

// A Side x Side JPEG of Components samples a pixel (1 grey, 3 RGB): Configure(Info) changes the
// compressor after its defaults, Fill(Row) writes each row's samples.
template <class TConfigure, class TFill>
void WriteJpegWith(const std::string &Path, int Side, int Components, const TConfigure &Configure,
                   const TFill &Fill) {
    std::FILE *File = std::fopen(Path.c_str(), "wb");
    ASSERT_NE(File, nullptr);
    jpeg_compress_struct Info;
    jpeg_error_mgr Error;
    Info.err = jpeg_std_error(&Error);
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, File);
    Info.image_width = Info.image_height = static_cast<JDIMENSION>(Side);
    Info.input_components = Components;
    Info.in_color_space = Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&Info);
    Configure(Info);
    jpeg_start_compress(&Info, TRUE);
    std::vector<JSAMPLE> Row(static_cast<std::size_t>(Components) * static_cast<std::size_t>(Side));
    while (Info.next_scanline < Info.image_height) {
        Fill(Row);
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&Info, Rows, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::fclose(File);
}

} // namespace TextureTest
