// LoadMeshFile over the test models that come with assimp's source (OBJ, PLY, STL, glTF and
// every other format it reads, damaged files among them): each loads as a well-formed mesh or
// is refused with an Exception that names it; the sanitized build sees every access.
#include "TavrixMesh.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(AssimpTestModels, LoadOrAreRefusedCleanly) {
    const std::filesystem::path Models = TAVRIX_ASSIMP_MODELS;
    if (!std::filesystem::is_directory(Models))
        GTEST_SKIP() << "assimp's test models are not in " << Models
                     << ": tools/assimp-test-models.sh fetches them";
    std::size_t Loaded = 0, Refused = 0;
    for (const auto &Entry : std::filesystem::recursive_directory_iterator(Models)) {
        if (!Entry.is_regular_file())
            continue;
        const std::string Path = Entry.path().string();
        try {
            const TMeshData Mesh = LoadMeshFile(Path);
            ++Loaded;
            ASSERT_GT(Mesh.TriangleCount(), 0u) << Path;
            ASSERT_EQ(Mesh.Normals.size(), Mesh.Positions.size()) << Path;
            for (std::uint32_t Index : Mesh.Indices)
                ASSERT_LT(Index, Mesh.VertexCount()) << Path;
            std::size_t Covered = 0;
            for (const TMeshPart &Part : Mesh.Parts)
                Covered += Part.IndexCount;
            ASSERT_EQ(Covered, Mesh.Indices.size()) << Path;
        } catch (const Exception &Error) {
            ++Refused;
            EXPECT_NE(Error.Message().find(Path), std::string::npos) << Error.Message();
        }
    }
    // Both happen: the corpus has meshes of the four formats and files of others.
    EXPECT_GT(Loaded, 0u);
    EXPECT_GT(Refused, 0u);
    std::cout << Loaded << " models loaded, " << Refused << " refused\n";
}

} // namespace
