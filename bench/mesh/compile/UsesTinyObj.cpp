// A translation unit that reads an OBJ with tinyobjloader: the build-time comparison compiles it
// as it is (against Debian's compiled library) and with TINYOBJLOADER_IMPLEMENTATION defined (the
// implementation compiled in, as its own guide has it).
#include <tiny_obj_loader.h>

#include <string>

unsigned CountTriangles(const std::string &Path) {
    tinyobj::ObjReaderConfig Config;
    Config.triangulate = true;
    tinyobj::ObjReader Reader;
    if (!Reader.ParseFromFile(Path, Config) || Reader.GetShapes().empty())
        return 0;
    return static_cast<unsigned>(Reader.GetShapes()[0].mesh.indices.size() / 3);
}
