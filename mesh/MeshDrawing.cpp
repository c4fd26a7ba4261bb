// Drawing a mesh with OpenGL 1.1's vertex arrays, its textures made from the image loader, and
// framing the view on its bounds.
#include "Tavrix.h"
#include "TavrixMesh.h"
#include "Teksturowanie.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// What DrawMesh changes beyond the client arrays (which glPushClientAttrib keeps): the arrays
// leave the current colour, normal and texture coordinates undefined, the parts switch
// texturing and bind their textures.
struct TDrawState {
    GLfloat Colour[4], Normal[3], TexCoord[4];
    GLint Texture = 0;
    GLboolean Texturing = GL_FALSE;

    TDrawState() {
        glGetFloatv(GL_CURRENT_COLOR, Colour);
        glGetFloatv(GL_CURRENT_NORMAL, Normal);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, TexCoord);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &Texture);
        Texturing = glIsEnabled(GL_TEXTURE_2D);
    }
    void Restore() const {
        glColor4fv(Colour);
        glNormal3fv(Normal);
        glTexCoord4fv(TexCoord);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(Texture));
        if (Texturing)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
    }
};

// Switches a client array on with its pointer when the mesh has the array whole, else off,
// so that a caller's array never stands in for a missing one.
bool UseArray(GLenum Array, bool Whole) {
    if (Whole)
        glEnableClientState(Array);
    else
        glDisableClientState(Array);
    return Whole;
}

// Rows reversed in place: the image's row 0 is its top, a GL texture's row 0 its bottom (t = 0).
void FlipRows(TImageData &Image) {
    const auto Row = static_cast<std::size_t>(Image.Width) * 4;
    for (int Top = 0, Bottom = Image.Height - 1; Top < Bottom; ++Top, --Bottom)
        std::swap_ranges(Image.Rgba.begin() + static_cast<std::ptrdiff_t>(Top * Row),
                         Image.Rgba.begin() + static_cast<std::ptrdiff_t>((Top + 1) * Row),
                         Image.Rgba.begin() + static_cast<std::ptrdiff_t>(Bottom * Row));
}

// A GL texture of the image with its mipmaps (GLU scales a side that is no power of two), or
// Exception with GLU's reason. The pixel store is set for tightly packed rows meanwhile.
GLuint MakeTexture(TImageData Image, const AnsiString &Name) {
    FlipRows(Image);
    GLuint Texture = 0;
    glGenTextures(1, &Texture);
    glBindTexture(GL_TEXTURE_2D, Texture);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    const GLint Error = gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, Image.Width, Image.Height,
                                          GL_RGBA, GL_UNSIGNED_BYTE, Image.Rgba.data());
    glPopClientAttrib();
    if (Error != 0) {
        glDeleteTextures(1, &Texture);
        throw Exception("The texture " + Name + " cannot be made: " +
                        reinterpret_cast<const char *>(gluErrorString(static_cast<GLenum>(Error))));
    }
    return Texture;
}

} // namespace

std::vector<AnsiString> Tavrix::UploadMeshTextures(TMeshData &Mesh) {
    std::vector<AnsiString> Failures;
    GLint Bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &Bound);
    // Parts that name one file share its texture.
    std::map<AnsiString, GLuint> Made;
    for (TMeshPart &Part : Mesh.Parts) {
        if (Part.Texture != 0 || (Part.EmbeddedTexture.empty() && Part.TextureFile.empty()))
            continue;
        try {
            if (!Part.EmbeddedTexture.empty()) {
                const AnsiString Name = "embedded for the material \"" + Part.Name + "\"";
                Part.Texture = MakeTexture(
                    LoadImageMemory(Part.EmbeddedTexture.data(), Part.EmbeddedTexture.size(), Name),
                    Name);
            } else if (const auto Found = Made.find(Part.TextureFile); Found != Made.end()) {
                Part.Texture = Found->second;
            } else {
                Part.Texture = MakeTexture(LoadImageFile(Part.TextureFile), Part.TextureFile);
                Made.emplace(Part.TextureFile, Part.Texture);
            }
        } catch (const std::exception &Error) {
            Failures.emplace_back(Error.what());
        }
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(Bound));
    return Failures;
}

void Tavrix::ReleaseMeshTextures(TMeshData &Mesh) {
    std::vector<GLuint> Names;
    for (TMeshPart &Part : Mesh.Parts)
        if (Part.Texture != 0)
            Names.push_back(std::exchange(Part.Texture, 0u));
    std::sort(Names.begin(), Names.end());
    Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
    if (!Names.empty())
        glDeleteTextures(static_cast<GLsizei>(Names.size()), Names.data());
}

void Tavrix::DrawMesh(const TMeshData &Mesh) {
    const std::size_t Vertices = Mesh.VertexCount();
    if (Vertices == 0 || Mesh.Indices.empty())
        return;
    const TDrawState Before;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, Mesh.Positions.data());
    if (UseArray(GL_NORMAL_ARRAY, Mesh.Normals.size() == 3 * Vertices))
        glNormalPointer(GL_FLOAT, 0, Mesh.Normals.data());
    const bool TexCoords = UseArray(GL_TEXTURE_COORD_ARRAY, Mesh.TexCoords.size() == 2 * Vertices);
    if (TexCoords)
        glTexCoordPointer(2, GL_FLOAT, 0, Mesh.TexCoords.data());
    const bool Colours = UseArray(GL_COLOR_ARRAY, Mesh.Colors.size() == 4 * Vertices);
    if (Colours)
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, Mesh.Colors.data());
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);

    // A record without parts is one part of the default material.
    TMeshPart Whole;
    Whole.IndexCount = Mesh.Indices.size();
    const TMeshPart *Parts = Mesh.Parts.empty() ? &Whole : Mesh.Parts.data();
    const std::size_t PartCount = Mesh.Parts.empty() ? 1 : Mesh.Parts.size();
    for (std::size_t Index = 0; Index < PartCount; ++Index) {
        const TMeshPart &Part = Parts[Index];
        // A part reaching past the indices draws what lies within them.
        const std::size_t First = std::min(Part.FirstIndex, Mesh.Indices.size());
        const std::size_t Count = std::min(Part.IndexCount, Mesh.Indices.size() - First) / 3 * 3;
        if (Count == 0)
            continue;
        if (Part.Texture != 0 && TexCoords) {
            glBindTexture(GL_TEXTURE_2D, Part.Texture);
            glEnable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        if (!Colours)
            glColor4fv(Part.Diffuse.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(Count), GL_UNSIGNED_INT,
                       Mesh.Indices.data() + First);
    }
    glPopClientAttrib();
    Before.Restore();
}

void Tavrix::FitToMesh(TTavrix &Form, const TMeshData &Mesh) {
    Form.FitToBounds(Mesh.Centre[0], Mesh.Centre[1], Mesh.Centre[2], Mesh.Radius);
}
