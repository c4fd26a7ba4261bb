// JPEG files built scan by scan, for the tests of what a file's scans cost and what its damage
// does: a progression of one's own, a scan repeated, a frame claiming another size, a restart
// interval that lost bytes, a refinement out of order.
#pragma once

#include "JpegWriter.h"
#include "TextureTestFiles.h"

#include <string>
#include <vector>

namespace TextureTest {

// One scan of a script: the components it codes, its spectral band and its bit positions.
inline jpeg_scan_info Scan(std::vector<int> Components, int Ss, int Se, int Ah, int Al) {
    jpeg_scan_info Info{};
    Info.comps_in_scan = static_cast<int>(Components.size());
    for (std::size_t Index = 0; Index < Components.size(); ++Index)
        Info.component_index[Index] = Components[Index];
    Info.Ss = Ss;
    Info.Se = Se;
    Info.Ah = Ah;
    Info.Al = Al;
    return Info;
}

// A Side x Side JPEG of Components samples a pixel, every component sampled 1 x 1 (4:4:4),
// coded by Script as cjpeg's -scans codes it; Fill(Row) writes each row's samples.
template <class TFill>
void WriteScriptedJpeg(const std::string &Path, int Side, int Components,
                       const std::vector<jpeg_scan_info> &Script, const TFill &Fill) {
    WriteJpegWith(
        Path, Side, Components,
        [&](jpeg_compress_struct &Info) {
            for (int Component = 0; Component < Info.num_components; ++Component)
                Info.comp_info[Component].h_samp_factor = Info.comp_info[Component].v_samp_factor =
                    1;
            Info.scan_info = Script.data();
            Info.num_scans = static_cast<int>(Script.size());
        },
        Fill);
}

// Where each scan's header (its SOS marker) starts.
inline std::vector<std::size_t> ScanStarts(const std::string &Bytes) {
    std::vector<std::size_t> Starts;
    for (std::size_t At = Bytes.find("\xFF\xDA"); At != std::string::npos;
         At = Bytes.find("\xFF\xDA", At + 2))
        Starts.push_back(At);
    return Starts;
}

// The file with its scan number Index (from 0), header and data, Times more times after it.
inline std::string RepeatScan(const std::string &Bytes, std::size_t Index, int Times) {
    const std::vector<std::size_t> Starts = ScanStarts(Bytes);
    const std::size_t End = Index + 1 < Starts.size() ? Starts[Index + 1] : Bytes.size() - 2;
    const std::string Scan = Bytes.substr(Starts.at(Index), End - Starts.at(Index));
    std::string Repeated = Bytes.substr(0, End);
    for (int Time = 0; Time < Times; ++Time)
        Repeated += Scan;
    return Repeated + Bytes.substr(End);
}

// A flat grey 64 x 64 JPEG whose progression is Script, its frame claiming Side x Side.
inline std::string FlatGreyClaiming(const std::string &Path, int Side,
                                    const std::vector<jpeg_scan_info> &Script) {
    WriteScriptedJpeg(Path, 64, 1, Script,
                      [](std::vector<JSAMPLE> &Row) { std::fill(Row.begin(), Row.end(), 90); });
    ClaimJpegSize(Path, Side, Side);
    return ReadBytes(Path);
}

// A 2 KB progressive (libjpeg's ten scans) 100 x 100 JPEG whose frame claims Side x Side: each
// scan's data ends in the first row of blocks.
inline void WriteProgressiveJpegClaiming(const std::string &Path, int Side) {
    WriteJpegWith(
        Path, 100, 3, [](jpeg_compress_struct &Info) { jpeg_simple_progression(&Info); },
        [](std::vector<JSAMPLE> &Row) {
            for (std::size_t Sample = 0; Sample < Row.size(); ++Sample)
                Row[Sample] = static_cast<JSAMPLE>(7 * Sample);
        });
    ClaimJpegSize(Path, Side, Side);
}

} // namespace TextureTest
