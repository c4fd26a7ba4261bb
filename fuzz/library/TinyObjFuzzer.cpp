// libFuzzer target for the library comparison: tinyobjloader's reader from memory
// (ObjReader::ParseFromString, triangulating), its implementation compiled in with the fuzzer's
// instrumentation; the MTL text is empty, so that only the OBJ statements are read.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    tinyobj::ObjReaderConfig Config;
    Config.triangulate = true;
    tinyobj::ObjReader Reader;
    Reader.ParseFromString(std::string(reinterpret_cast<const char *>(Data), Size), "", Config);
    return 0;
}
