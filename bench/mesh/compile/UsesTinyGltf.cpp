// A translation unit that reads a glb with tinygltf: the build-time comparison compiles it as it
// is (against Debian's compiled library) and with TINYGLTF_IMPLEMENTATION defined (the
// implementation compiled in, images not decoded).
#ifdef TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#endif
#include <tiny_gltf.h>

#include <string>

unsigned CountTriangles(const std::string &Path) {
    tinygltf::TinyGLTF Loader;
    tinygltf::Model Model;
    std::string Error, Warning;
    if (!Loader.LoadBinaryFromFile(&Model, &Error, &Warning, Path) || Model.accessors.empty())
        return 0;
    return static_cast<unsigned>(Model.accessors.back().count / 3);
}
