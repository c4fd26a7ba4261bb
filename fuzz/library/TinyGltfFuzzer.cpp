// libFuzzer target for the library comparison: tinygltf's readers from memory, the binary one
// for input that begins "glTF", the JSON one otherwise, with its implementation compiled in with
// the fuzzer's instrumentation. Images are not decoded and no file beside is read (an image or
// buffer URI that is not a data URI fails the load), as a mesh loader that decodes images itself
// would set it up.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

bool NoImage(tinygltf::Image *, const int, std::string *, std::string *, int, int,
             const unsigned char *, int, void *) {
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    tinygltf::TinyGLTF Loader;
    tinygltf::FsCallbacks Files{};
    Files.FileExists = [](const std::string &, void *) { return false; };
    Files.ExpandFilePath = [](const std::string &Path, void *) { return Path; };
    Files.ReadWholeFile = [](std::vector<unsigned char> *, std::string *Error, const std::string &,
                             void *) {
        *Error = "no files";
        return false;
    };
    Files.WriteWholeFile = [](std::string *, const std::string &,
                              const std::vector<unsigned char> &, void *) { return false; };
    Loader.SetFsCallbacks(Files);
    Loader.SetImageLoader(NoImage, nullptr);
    tinygltf::Model Model;
    std::string Error, Warning;
    const auto Length = static_cast<unsigned>(Size);
    if (Size >= 4 && std::memcmp(Data, "glTF", 4) == 0)
        Loader.LoadBinaryFromMemory(&Model, &Error, &Warning, Data, Length);
    else
        Loader.LoadASCIIFromString(&Model, &Error, &Warning, reinterpret_cast<const char *>(Data),
                                   Length, "");
    return 0;
}
