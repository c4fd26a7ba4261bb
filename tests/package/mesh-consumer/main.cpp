// Writes an OBJ cube beside itself, reads it with LoadMeshFile and prints its counts.
#include "TavrixMesh.h"

#include <cstdio>
#include <fstream>

int main(int, char **Arguments) {
    const std::string Path = std::string(Arguments[0]) + ".obj";
    std::ofstream(Path) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\n"
                           "v 0 1 1\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\n"
                           "f 4 1 5 8\n";
    try {
        const TMeshData Mesh = LoadMeshFile(Path);
        std::printf("%zu vertices, %zu triangles\n", Mesh.VertexCount(), Mesh.TriangleCount());
    } catch (const Exception &Error) {
        std::printf("%s\n", Error.what());
        return 1;
    }
    return 0;
}
