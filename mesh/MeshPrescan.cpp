// What a mesh file declares, read before the importer sees it: the importer allocates from a
// PLY header's counts, a glTF's accessors and the like before anything can stop it, so those
// counts are checked here against the program's limits and against the bytes that would hold
// them. Only the counts and their places are read; the importer parses the rest.
#include "MeshPrescan.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrix {
namespace MeshDetail {

AnsiString ShownName(const AnsiString &FileName, const char *Extension) {
    const std::string Ending = std::string(".") + Extension;
    const bool Ends =
        FileName.size() >= Ending.size() &&
        std::equal(Ending.begin(), Ending.end(), FileName.end() - Ending.size(),
                   [](char Lower, char Byte) { return Lower == std::tolower(Byte & 0xFF); });
    return Ends ? FileName : FileName + Ending;
}

void RefuseMesh(const AnsiString &FileName, const AnsiString &Why) {
    throw Exception("The mesh " + FileName + " " + Why);
}

namespace {

using std::uint64_t;

constexpr std::size_t HeadBytes = 512;
// How far past comments a text file must show its first statement: an OBJ is known by it.
constexpr std::size_t StatementSearchBytes = 64 * 1024;
// A PLY header longer than this is refused: it would be all comments.
constexpr std::size_t MaxPlyHeaderBytes = 1 << 20;
// glTF's own nesting is about six deep; the importer's JSON parser and its node import recurse.
constexpr int MaxJsonDepth = 64;
constexpr int MaxNodeDepth = 256;
// An accessor without a buffer view stands for zeros the importer allocates: at most this much.
constexpr uint64_t MaxZeroAccessorBytes = 16 << 20;

std::string Plural(uint64_t Count, const char *One, const char *Many) {
    return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

std::string ReadRange(TRegularFile &File, uint64_t Offset, std::size_t Count) {
    std::string Bytes(Count, '\0');
    File.Seek(Offset);
    Bytes.resize(File.Read(Bytes.data(), Count));
    File.Seek(0);
    return Bytes;
}

bool IsText(unsigned char Byte) {
    return Byte >= 0x20 ? Byte != 0x7F : Byte == '\t' || Byte == '\n' || Byte == '\r';
}

// A space, or one of \t \n \v \f \r (9 to 13); two comparisons, so that a loop over bytes is
// vectorized.
inline bool IsBlank(char Byte) {
    return Byte == ' ' || static_cast<unsigned char>(Byte - '\t') < 5;
}

// The first bytes, in hexadecimal and as text: what a refused file begins with.
std::string DescribeHead(const std::string &Head) {
    std::string Hex, Text;
    const std::size_t Shown = std::min<std::size_t>(Head.size(), 16);
    for (std::size_t Byte = 0; Byte < Shown; ++Byte) {
        const auto Value = static_cast<unsigned char>(Head[Byte]);
        char Digits[4];
        std::snprintf(Digits, sizeof Digits, " %02X", Value);
        Hex += Digits;
        Text += Value >= 0x20 && Value < 0x7F ? static_cast<char>(Value) : '.';
    }
    return "it begins with" + Hex + " (\"" + Text + "\")";
}

void CheckLimit(const AnsiString &Name, uint64_t Count, uint64_t Limit, const char *What,
                const char *Many) {
    if (Count > Limit)
        RefuseMesh(Name, "declares " + Plural(Count, What, Many) + ", over the limit of " +
                             std::to_string(Limit) + " (SetMeshLimits)");
}

void CheckLimits(const AnsiString &Name, uint64_t Vertices, uint64_t Triangles,
                 const TMeshLimits &Limits) {
    CheckLimit(Name, Vertices, Limits.MaxVertices, "vertex", "vertices");
    CheckLimit(Name, Triangles, Limits.MaxTriangles, "triangle", "triangles");
}

uint64_t SaturatingProduct(uint64_t A, uint64_t B) {
    return B != 0 && A > std::numeric_limits<uint64_t>::max() / B
               ? std::numeric_limits<uint64_t>::max()
               : A * B;
}

uint64_t SaturatingSum(uint64_t A, uint64_t B) {
    return A > std::numeric_limits<uint64_t>::max() - B ? std::numeric_limits<uint64_t>::max()
                                                        : A + B;
}

std::uint32_t LittleEndian32(const char *Bytes) {
    const auto *Unsigned = reinterpret_cast<const unsigned char *>(Bytes);
    return Unsigned[0] | Unsigned[1] << 8 | Unsigned[2] << 16 |
           static_cast<std::uint32_t>(Unsigned[3]) << 24;
}

// Calls Line(Statement) with every line of the file, read in blocks from its start; a line
// ending in a backslash goes on in the next, as OBJ continues its statements.
template <class TLine> void ForEachLine(TRegularFile &File, TLine Line) {
    std::vector<char> Block(1 << 20);
    std::string Carried; // a line begun in an earlier block or continued from the one before
    const auto Finish = [&](const char *Begin, const char *End) {
        std::string_view Statement(Begin, static_cast<std::size_t>(End - Begin));
        if (!Carried.empty())
            Statement = Carried.append(Begin, End);
        if (!Statement.empty() && Statement.back() == '\r')
            Statement.remove_suffix(1);
        if (!Statement.empty() && Statement.back() == '\\') {
            Carried = std::string(Statement.substr(0, Statement.size() - 1)) + " ";
            return;
        }
        Line(Statement);
        Carried.clear();
    };
    File.Seek(0);
    for (std::size_t Read; (Read = File.Read(Block.data(), Block.size())) != 0;) {
        const char *At = Block.data(), *const End = At + Read;
        while (At < End) {
            const auto *Newline = static_cast<const char *>(
                std::memchr(At, '\n', static_cast<std::size_t>(End - At)));
            if (!Newline) {
                Carried.append(At, End);
                break;
            }
            Finish(At, Newline);
            At = Newline + 1;
        }
    }
    const std::string Last = std::move(Carried);
    Carried.clear();
    Finish(Last.data(), Last.data() + Last.size());
    File.Seek(0);
}

// The first word of a statement.
std::string_view FirstWord(std::string_view Statement) {
    std::size_t Start = 0;
    while (Start < Statement.size() && IsBlank(Statement[Start]))
        ++Start;
    std::size_t End = Start;
    while (End < Statement.size() && !IsBlank(Statement[End]))
        ++End;
    return Statement.substr(Start, End - Start);
}

// The number of words of a statement after its first.
std::size_t WordsAfterFirst(std::string_view Statement) {
    // Each word begins where a blank is followed by a byte that is none; the blocks of 16 are
    // vectorized.
    const auto Begins = [&](std::size_t Byte) {
        return static_cast<unsigned>(IsBlank(Statement[Byte - 1]) & !IsBlank(Statement[Byte]));
    };
    std::size_t Words = Statement.empty() || IsBlank(Statement[0]) ? 0 : 1, Byte = 1;
    for (; Byte + 16 <= Statement.size(); Byte += 16) {
        unsigned Block = 0;
        for (std::size_t Each = 0; Each < 16; ++Each)
            Block += Begins(Byte + Each);
        Words += Block;
    }
    for (; Byte < Statement.size(); ++Byte)
        Words += Begins(Byte);
    return Words > 0 ? Words - 1 : 0;
}

bool ParseCount(const std::string &Text, uint64_t &Count) {
    if (Text.empty() || Text.size() > 19 ||
        Text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    Count = std::stoull(Text);
    return true;
}

// The importer triangulates a polygon of n corners (n > 4) in time n^2: the sum over a file's
// polygons is bounded.
constexpr uint64_t MaxPolygonWork = uint64_t(1) << 30;

uint64_t PolygonWork(uint64_t Corners) {
    return Corners > 4 ? SaturatingProduct(Corners, Corners) : 0;
}

void CheckPolygonWork(const AnsiString &Name, uint64_t Work) {
    if (Work > MaxPolygonWork)
        RefuseMesh(Name, "has polygons too large to triangulate (their corners squared add up "
                         "to more than " +
                             std::to_string(MaxPolygonWork) + ")");
}

// OBJ

const char *const ObjStatements[] = {"v",  "vt",     "vn",  "vp",   "f",      "l",
                                     "p",  "o",      "g",   "s",    "mtllib", "usemtl",
                                     "mg", "cstype", "deg", "curv", "surf"};

bool IsObjStatement(std::string_view Word) {
    for (const char *Known : ObjStatements)
        if (Word == Known)
            return true;
    return false;
}

// Whether the text's first statement, past blank lines and comments, is one of OBJ's.
bool StartsWithObjStatement(const std::string &Text) {
    std::size_t Start = 0;
    while (Start < Text.size()) {
        std::size_t End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        const std::string_view Word = FirstWord(std::string_view(Text).substr(Start, End - Start));
        if (!Word.empty() && Word[0] != '#')
            return IsObjStatement(Word);
        Start = End + 1;
    }
    return false;
}

// Each position ("v") makes at least one vertex, each face of n corners n - 2 triangles: the
// importer's own arrays grow with the corners, three at most a triangle.
// A file names few material libraries; the importer reads each whole, each time it is named.
constexpr std::size_t MaxMaterialLibraries = 16;
// The importer makes a mesh and a node of some kilobytes for each object, group or change of
// material (an OBJ's "o", "g", "usemtl", a text STL's "solid", a glTF's node and primitive), and
// some 34 KiB for each OBJ material: a file of a few bytes each must not take gigabytes.
constexpr uint64_t MaxMeshParts = 8192, MaxGltfNodes = 16384, MaxObjMaterials = 1024;

void CheckCount(const AnsiString &Name, uint64_t Count, uint64_t Most, const char *What) {
    if (Count > Most)
        RefuseMesh(Name, "has more than " + std::to_string(Most) + " " + What);
}

// An MTL statement the importer reads into the current material, which is none before the first
// "newmtl" of a library read before any "usemtl": a texture ("map_", "bump", "refl", "norm") or
// "aniso" there makes it write through a null material. The importer looks at the first
// character only, and at the second for "n".
void CheckMaterialLibrary(const AnsiString &Name, const std::string &Library, uint64_t &Materials) {
    std::unique_ptr<TRegularFile> File;
    try {
        File = std::make_unique<TRegularFile>(Library);
    } catch (const Exception &) {
        return; // the importer goes on without it
    }
    bool Named = false;
    ForEachLine(*File, [&](std::string_view Statement) {
        if (Statement.empty())
            return;
        const char First = Statement[0], Second = Statement.size() > 1 ? Statement[1] : '\0';
        if ((First == 'n' || First == 'N') && Second == 'e') {
            Named = true;
            CheckCount(Name, ++Materials, MaxObjMaterials, "materials");
        } else if (!Named && (First == 'a' || First == 'm' || First == 'b' || First == 'r' ||
                              ((First == 'n' || First == 'N') && Second == 'o'))) {
            RefuseMesh(Name, "has a material library, " + Library + ", that sets \"" +
                                 std::string(FirstWord(Statement)) +
                                 "\" before naming a material: not read here");
        }
    });
}

// Each position ("v") makes at least one vertex, each face of n corners n - 2 triangles: the
// importer's own arrays grow with the corners, three at most a triangle. The material libraries
// are looked for as the importer looks: beside the file (the rest of the statement's line), else
// the file's own name with "mtl" for "obj".
void PrescanObj(TRegularFile &File, const TMeshLimits &Limits) {
    uint64_t Positions = 0, Triangles = 0, Work = 0, Parts = 0;
    std::vector<std::string> Libraries, Materials;
    ForEachLine(File, [&](std::string_view Statement) {
        // Nearly every line is a position, a face or another vertex attribute, told by its
        // first bytes.
        if (Statement.size() > 2 && Statement[0] == 'v' && IsBlank(Statement[1])) {
            ++Positions;
            return;
        }
        if (Statement.size() > 3 && Statement[0] == 'v' &&
            (Statement[1] == 't' || Statement[1] == 'n') && IsBlank(Statement[2]))
            return;
        const std::string_view Word =
            Statement.size() > 2 && Statement[0] == 'f' && IsBlank(Statement[1])
                ? Statement.substr(0, 1)
                : FirstWord(Statement);
        if (Word == "mtllib") {
            std::string_view Rest = Statement.substr(Statement.find(Word) + Word.size());
            while (!Rest.empty() && IsBlank(Rest.front()))
                Rest.remove_prefix(1);
            if (!Rest.empty() &&
                std::find(Libraries.begin(), Libraries.end(), Rest) == Libraries.end()) {
                if (Libraries.size() == MaxMaterialLibraries)
                    RefuseMesh(File.Name(), "names more than " +
                                                std::to_string(MaxMaterialLibraries) +
                                                " material libraries");
                Libraries.emplace_back(Rest);
            }
        } else if (Word == "o" || Word == "g" || Word == "usemtl") {
            CheckCount(File.Name(), ++Parts, MaxMeshParts, "objects, groups and materials used");
            const std::string_view Material = Statement.substr(Statement.find(Word) + Word.size());
            if (Word == "usemtl" &&
                std::find(Materials.begin(), Materials.end(), Material) == Materials.end()) {
                Materials.emplace_back(Material);
                CheckCount(File.Name(), Materials.size(), MaxObjMaterials, "materials");
            }
        } else if (Word == "v") {
            ++Positions;
        } else if (Word == "f") {
            const std::size_t Corners = WordsAfterFirst(Statement);
            Triangles += Corners >= 3 ? Corners - 2 : 0;
            Work = SaturatingSum(Work, PolygonWork(Corners));
        }
    });
    CheckPolygonWork(File.Name(), Work);
    CheckLimits(File.Name(), Positions, Triangles, Limits);
    if (Triangles == 0)
        RefuseMesh(File.Name(), "has no triangles");
    const AnsiString &Name = File.Name();
    const std::size_t Slash = Name.find_last_of("/\\");
    const std::string Folder = Slash == std::string::npos ? std::string() : Name.substr(0, Slash);
    const std::string Shown = ShownName(Name, "obj");
    uint64_t Defined = Materials.size(); // each name used and each defined makes one
    for (const std::string &Library : Libraries) {
        const std::string Beside = Folder.empty() ? Library : Folder + "/" + Library;
        bool Exists = true;
        try {
            TRegularFile Found(Beside);
        } catch (const Exception &) {
            Exists = false;
        }
        CheckMaterialLibrary(Name, Exists ? Beside : Shown.substr(0, Shown.size() - 3) + "mtl",
                             Defined);
    }
}

// STL

constexpr uint64_t StlHeaderBytes = 84, StlFacetBytes = 50;

uint64_t BinaryStlBytes(const std::string &Head) {
    return StlHeaderBytes + StlFacetBytes * LittleEndian32(Head.data() + 80);
}

// A text STL: three "vertex" statements a facet, and "endsolid" last (else it was cut short).
void PrescanTextStl(TRegularFile &File, const TMeshLimits &Limits) {
    uint64_t Corners = 0, Solids = 0;
    std::string Last;
    ForEachLine(File, [&](std::string_view Statement) {
        const std::string_view Word = FirstWord(Statement);
        if (Word == "vertex")
            ++Corners;
        else if (Word == "solid")
            CheckCount(File.Name(), ++Solids, MaxMeshParts, "solids");
        if (!Word.empty())
            Last = Word;
    });
    CheckLimits(File.Name(), Corners, Corners / 3, Limits);
    if (Last != "endsolid")
        RefuseMesh(File.Name(), "is truncated: the text STL does not end with \"endsolid\"");
    if (Corners < 3)
        RefuseMesh(File.Name(), "has no triangles");
}

void PrescanBinaryStl(TRegularFile &File, const std::string &Head, const TMeshLimits &Limits) {
    const uint64_t Facets = LittleEndian32(Head.data() + 80);
    CheckLimits(File.Name(), SaturatingProduct(Facets, 3), Facets, Limits);
}

// PLY

struct TPlyProperty {
    bool List;
    uint64_t CountBytes; // a list's count, 0 for a scalar
    uint64_t Bytes;      // the scalar's, a list item's
};

struct TPlyElement {
    std::string Name;
    uint64_t Count = 0;
    uint64_t LeastBytes = 0; // of one instance, in the file's encoding
    std::vector<TPlyProperty> Properties;
};

// A PLY's data after its header, read once from start to end in blocks: binary values of
// either byte order, or the words of a text file.
class TPlyBody {
public:
    TPlyBody(TRegularFile &From, uint64_t Start) : File(From), Position(Start) {}

    // Moves past Count bytes; false past the end.
    bool Skip(uint64_t Count) {
        Position = SaturatingSum(Position, Count);
        return Position <= File.Bytes();
    }
    // An unsigned value of Bytes bytes (a negative count reads as a large one).
    bool Unsigned(uint64_t Bytes, bool BigEndian, uint64_t &Value) {
        Value = 0;
        for (uint64_t Byte = 0; Byte < Bytes; ++Byte) {
            const int Next = Get();
            if (Next < 0)
                return false;
            Value |= uint64_t(Next) << 8 * (BigEndian ? Bytes - 1 - Byte : Byte);
        }
        return true;
    }
    // The next word of a text file; false at the end.
    bool Word(std::string &Text) {
        Text.clear();
        int Next;
        while ((Next = Get()) >= 0 && IsBlank(static_cast<char>(Next))) {
        }
        for (; Next >= 0 && !IsBlank(static_cast<char>(Next)); Next = Get())
            if (Text.size() < 32)
                Text += static_cast<char>(Next);
        return !Text.empty();
    }

private:
    int Get() {
        if (Position >= File.Bytes())
            return -1;
        if (Position < BlockStart || Position >= BlockStart + Block.size()) {
            Block.resize(1 << 20);
            File.Seek(Position);
            Block.resize(File.Read(Block.data(), Block.size()));
            BlockStart = Position;
            if (Block.empty())
                return -1;
        }
        return static_cast<unsigned char>(Block[Position++ - BlockStart]);
    }

    TRegularFile &File;
    uint64_t Position, BlockStart = 0;
    std::vector<char> Block;
};

// Walks every instance of a PLY with lists (its faces' corners): each list must be in the
// file, and the faces' polygons small enough to triangulate.
void WalkPlyLists(TRegularFile &File, uint64_t Start, const std::vector<TPlyElement> &Elements,
                  bool Binary, bool BigEndian) {
    TPlyBody Body(File, Start);
    const auto Cut = [&](const TPlyElement &Element) {
        RefuseMesh(File.Name(), "is truncated: its PLY data ends within its " +
                                    std::to_string(Element.Count) + " " + Element.Name);
    };
    uint64_t Work = 0;
    std::string Word;
    for (const TPlyElement &Element : Elements) {
        const bool Lists = std::any_of(Element.Properties.begin(), Element.Properties.end(),
                                       [](const TPlyProperty &Property) { return Property.List; });
        if (Binary && !Lists) {
            if (!Body.Skip(SaturatingProduct(Element.Count, Element.LeastBytes)))
                Cut(Element);
            continue;
        }
        for (uint64_t Instance = 0; Instance < Element.Count; ++Instance)
            for (const TPlyProperty &Property : Element.Properties) {
                uint64_t Items = 1;
                if (Property.List) {
                    if (Binary ? !Body.Unsigned(Property.CountBytes, BigEndian, Items)
                               : !Body.Word(Word))
                        Cut(Element);
                    if (!Binary && !ParseCount(Word, Items))
                        RefuseMesh(File.Name(),
                                   "has a PLY list count \"" + Word + "\" that is not a count");
                    if (Element.Name == "face")
                        Work = SaturatingSum(Work, PolygonWork(Items));
                }
                if (Binary) {
                    if (!Body.Skip(SaturatingProduct(Items, Property.Bytes)))
                        Cut(Element);
                } else {
                    for (uint64_t Item = 0; Item < Items; ++Item)
                        if (!Body.Word(Word))
                            Cut(Element);
                }
            }
    }
    CheckPolygonWork(File.Name(), Work);
}

// The bytes of a PLY scalar type, 0 for no such type.
uint64_t PlyTypeBytes(const std::string &Type) {
    static const std::pair<const char *, uint64_t> Types[] = {
        {"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
        {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
        {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto &[Name, Bytes] : Types)
        if (Type == Name)
            return Bytes;
    return 0;
}

std::vector<std::string> Words(const std::string &Line) {
    std::vector<std::string> Found;
    std::size_t Start = 0;
    while (true) {
        while (Start < Line.size() && IsBlank(Line[Start]))
            ++Start;
        if (Start == Line.size())
            return Found;
        std::size_t End = Start;
        while (End < Line.size() && !IsBlank(Line[End]))
            ++End;
        Found.push_back(Line.substr(Start, End - Start));
        Start = End;
    }
}

// Every element's instances must fit in the bytes after the header, each at least its
// properties' sizes (binary) or a character and a separator a value (text); the vertices and
// the faces (a triangle at least each) are checked against the limits.
void PrescanPly(TRegularFile &File, const TMeshLimits &Limits) {
    const AnsiString &Name = File.Name();
    const std::string Header = ReadRange(
        File, 0, static_cast<std::size_t>(std::min<uint64_t>(File.Bytes(), MaxPlyHeaderBytes)));
    std::vector<TPlyElement> Elements;
    bool Binary = false, BigEndian = false, Ended = false;
    std::size_t Start = 0, LineNumber = 0;
    while (!Ended) {
        const std::size_t End = Header.find('\n', Start);
        if (End == std::string::npos)
            RefuseMesh(Name, Header.size() < MaxPlyHeaderBytes
                                 ? "is truncated: its PLY header has no \"end_header\""
                                 : "has a PLY header longer than 1 MiB");
        const std::vector<std::string> Line = Words(Header.substr(Start, End - Start));
        Start = End + 1;
        ++LineNumber;
        const auto Bad = [&] {
            RefuseMesh(Name, "has a PLY header line " + std::to_string(LineNumber) +
                                 " that is not PLY's");
        };
        if (LineNumber == 1 || Line.empty() || Line[0] == "comment" || Line[0] == "obj_info")
            continue;
        if (Line[0] == "end_header") {
            Ended = true;
        } else if (Line[0] == "format") {
            if (Line.size() < 2)
                Bad();
            Binary = Line[1] != "ascii";
            BigEndian = Line[1] == "binary_big_endian";
        } else if (Line[0] == "element") {
            TPlyElement Element;
            if (Line.size() != 3 || !ParseCount(Line[2], Element.Count))
                Bad();
            Element.Name = Line[1];
            Elements.push_back(Element);
        } else if (Line[0] == "property") {
            if (Elements.empty() || Line.size() < 3)
                Bad();
            const bool List = Line[1] == "list";
            const uint64_t Bytes = PlyTypeBytes(Line[List ? 2 : 1]);
            if (Bytes == 0 || (List && (Line.size() < 5 || PlyTypeBytes(Line[3]) == 0)))
                Bad();
            Elements.back().LeastBytes += Binary ? Bytes : 2;
            Elements.back().Properties.push_back(
                {List, List ? Bytes : 0, List ? PlyTypeBytes(Line[3]) : Bytes});
        }
        // Any other line declares nothing: exporters write free text there, and the importer
        // passes over it.
    }
    uint64_t Vertices = 0, Faces = 0, Least = 0;
    std::string Declared;
    for (const TPlyElement &Element : Elements) {
        if (Element.Name == "vertex")
            Vertices = SaturatingSum(Vertices, Element.Count);
        else if (Element.Name == "face")
            Faces = SaturatingSum(Faces, Element.Count);
        // An instance takes at least a byte, even of an element without properties.
        Least = SaturatingSum(
            Least, SaturatingProduct(Element.Count, std::max<uint64_t>(Element.LeastBytes, 1)));
        Declared +=
            (Declared.empty() ? "" : ", ") + std::to_string(Element.Count) + " " + Element.Name;
    }
    CheckLimits(Name, Vertices, Faces, Limits);
    const uint64_t Body = File.Bytes() - Start;
    if (Least > Body + (Binary ? 0 : 1)) // the last value of a text file may end it
        RefuseMesh(Name, "is truncated: its PLY header declares " + Declared + " (at least " +
                             std::to_string(Least) + " bytes), and " + std::to_string(Body) +
                             " follow it");
    WalkPlyLists(File, Start, Elements, Binary, BigEndian);
}

// glTF

// The deepest nesting of arrays and objects in JSON text, strings skipped: checked before
// any JSON parser, whose descent recurses, sees the text.
int JsonDepth(const std::string &Text) {
    int Depth = 0, Deepest = 0;
    bool InString = false;
    for (std::size_t Byte = 0; Byte < Text.size(); ++Byte) {
        const char Next = Text[Byte];
        if (InString) {
            if (Next == '\\')
                ++Byte;
            else if (Next == '"')
                InString = false;
        } else if (Next == '"') {
            InString = true;
        } else if (Next == '[' || Next == '{') {
            Deepest = std::max(Deepest, ++Depth);
        } else if (Next == ']' || Next == '}') {
            --Depth;
        }
    }
    return Deepest;
}

using TJson = rapidjson::Value;

class TGltfPrescan {
public:
    TGltfPrescan(TRegularFile &From, const TMeshLimits &MeshLimits)
        : File(From), Name(From.Name()), Limits(MeshLimits) {}

    void Glb() {
        const std::string Header = ReadRange(File, 0, 20);
        if (Header.size() < 20)
            RefuseMesh(Name, "is truncated: a glb's header takes 20 bytes, it has " +
                                 std::to_string(Header.size()));
        const std::uint32_t Version = LittleEndian32(Header.data() + 4);
        if (Version != 2)
            RefuseMesh(Name, "is a glb of glTF version " + std::to_string(Version) +
                                 ", not read here (2 only)");
        const uint64_t Length = LittleEndian32(Header.data() + 8);
        if (Length > File.Bytes())
            RefuseMesh(Name, "is truncated: its glb header says " + std::to_string(Length) +
                                 " bytes, the file has " + std::to_string(File.Bytes()));
        const uint64_t JsonBytes = LittleEndian32(Header.data() + 12);
        if (std::memcmp(Header.data() + 16, "JSON", 4) != 0)
            RefuseMesh(Name, "is a glb whose first chunk is not JSON");
        if (20 + JsonBytes > Length)
            RefuseMesh(Name, "is truncated: its JSON chunk of " + std::to_string(JsonBytes) +
                                 " bytes ends past the file's " + std::to_string(Length));
        const uint64_t BinStart = (20 + JsonBytes + 3) / 4 * 4;
        if (BinStart + 8 <= Length) {
            const std::string Chunk = ReadRange(File, BinStart, 8);
            if (std::memcmp(Chunk.data() + 4, "BIN\0", 4) == 0)
                BinBytes = std::min<uint64_t>(LittleEndian32(Chunk.data()), Length - BinStart - 8);
        }
        Check(ReadRange(File, 20, static_cast<std::size_t>(JsonBytes)), true);
    }

    void Text() { Check(ReadRange(File, 0, static_cast<std::size_t>(File.Bytes())), false); }

private:
    [[noreturn]] void Refuse(const std::string &Why) { RefuseMesh(Name, Why); }

    const TJson &Member(const TJson &Object, const char *Key, const TJson &Default) {
        const auto Found = Object.FindMember(Key);
        return Found == Object.MemberEnd() ? Default : Found->value;
    }

    const TJson &Array(const char *Key) {
        const TJson &Found = Member(Document, Key, Empty);
        if (!Found.IsArray())
            Refuse(std::string("has a glTF \"") + Key + "\" that is not an array");
        for (const TJson &Item : Found.GetArray())
            if (!Item.IsObject())
                Refuse(std::string("has a glTF \"") + Key + "\" entry that is not an object");
        return Found;
    }

    uint64_t Optional(const TJson &Object, const char *Key, uint64_t Default, const char *What) {
        const auto Found = Object.FindMember(Key);
        if (Found == Object.MemberEnd())
            return Default;
        if (!Found->value.IsUint64())
            Refuse(std::string("has a glTF ") + What + " whose \"" + Key + "\" is not a count");
        return Found->value.GetUint64();
    }

    // An index into Array (Key), or Refuse.
    uint64_t Index(const TJson &Object, const char *Key, const TJson &Into, const char *What) {
        const uint64_t Found = Optional(Object, Key, std::numeric_limits<uint64_t>::max(), What);
        if (Found >= Into.Size())
            Refuse(std::string("has a glTF ") + What + " whose \"" + Key + "\" refers to nothing");
        return Found;
    }

    std::string Folder() const {
        const std::size_t Slash = Name.find_last_of("/\\");
        return Slash == std::string::npos ? std::string() : Name.substr(0, Slash + 1);
    }

    // The bytes a buffer's data holds: the glb's binary chunk, a data URI or a file beside.
    uint64_t BufferBytes(const TJson &Buffer, uint64_t At, bool InGlb) {
        const TJson &Uri = Member(Buffer, "uri", Empty);
        if (!Buffer.HasMember("uri")) {
            if (!InGlb || At != 0)
                Refuse("has a glTF buffer " + std::to_string(At) + " without a uri");
            return BinBytes;
        }
        if (!Uri.IsString())
            Refuse("has a glTF buffer " + std::to_string(At) + " whose uri is not a string");
        const std::string Text(Uri.GetString(), Uri.GetStringLength());
        if (Text.compare(0, 5, "data:") == 0) {
            const std::size_t Comma = Text.find(',');
            if (Comma == std::string::npos || Text.rfind(";base64", Comma) == std::string::npos)
                Refuse("has a glTF buffer " + std::to_string(At) + " whose data URI is not base64");
            std::size_t Digits = Text.size() - Comma - 1;
            while (Digits > 0 && Text[Comma + Digits] == '=')
                --Digits;
            return Digits * 3 / 4;
        }
        try {
            return TRegularFile(Folder() + Text).Bytes();
        } catch (const Exception &Error) {
            Refuse("has a glTF buffer that cannot be read: " + std::string(Error.what()));
        }
    }

    static uint64_t ComponentBytes(uint64_t Type) {
        switch (Type) {
        case 5120:
        case 5121: return 1;
        case 5122:
        case 5123: return 2;
        case 5125:
        case 5126: return 4;
        default: return 0;
        }
    }

    static uint64_t Components(const TJson &Type) {
        static const std::pair<const char *, uint64_t> Types[] = {
            {"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
            {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
        if (Type.IsString())
            for (const auto &[Name, Count] : Types)
                if (std::strcmp(Type.GetString(), Name) == 0)
                    return Count;
        return 0;
    }

    // Count elements of ElementBytes at Offset of the view, Stride apart, must lie in it.
    void CheckInView(uint64_t View, uint64_t Offset, uint64_t Stride, uint64_t Count,
                     uint64_t ElementBytes, const std::string &What) {
        const uint64_t End =
            Count == 0 ? Offset
                       : SaturatingSum(SaturatingSum(Offset, SaturatingProduct(Stride, Count - 1)),
                                       ElementBytes);
        if (End > ViewBytes[View].Length)
            Refuse("is truncated: its glTF " + What + " of " +
                   Plural(Count, "element", "elements") + " needs " + std::to_string(End) +
                   " bytes of buffer view " + std::to_string(View) + ", which holds " +
                   std::to_string(ViewBytes[View].Length));
    }

    void CheckAccessors() {
        const TJson &Views = Array("bufferViews");
        const TJson &Accessors = Array("accessors");
        uint64_t ZeroBytes = 0;
        for (rapidjson::SizeType At = 0; At < Accessors.Size(); ++At) {
            const TJson &Accessor = Accessors[At];
            const std::string What = "accessor " + std::to_string(At);
            const uint64_t Count = Required(Accessor, "count", What);
            const uint64_t Bytes = ComponentBytes(Required(Accessor, "componentType", What)) *
                                   Components(Member(Accessor, "type", Empty));
            if (Bytes == 0)
                Refuse("has a glTF " + What + " of no type read here");
            AccessorCounts.push_back(Count);
            if (Accessor.HasMember("bufferView")) {
                const uint64_t View = Index(Accessor, "bufferView", Views, What.c_str());
                const uint64_t Stride = ViewBytes[View].Stride ? ViewBytes[View].Stride : Bytes;
                CheckInView(View, Optional(Accessor, "byteOffset", 0, What.c_str()), Stride, Count,
                            Bytes, What);
            } else {
                ZeroBytes = SaturatingSum(ZeroBytes, SaturatingProduct(Count, Bytes));
            }
            const TJson &Sparse = Member(Accessor, "sparse", Empty);
            if (Sparse.IsObject()) {
                const uint64_t Changed = Required(Sparse, "count", What + "'s sparse");
                const TJson &Indices = Member(Sparse, "indices", Empty);
                const TJson &Values = Member(Sparse, "values", Empty);
                if (Changed > Count || !Indices.IsObject() || !Values.IsObject())
                    Refuse("has a glTF " + What + " whose sparse part is damaged");
                const uint64_t IndexBytes =
                    ComponentBytes(Required(Indices, "componentType", What));
                if (IndexBytes == 0)
                    Refuse("has a glTF " + What + " whose sparse indices have no type");
                CheckInView(Index(Indices, "bufferView", Views, What.c_str()),
                            Optional(Indices, "byteOffset", 0, What.c_str()), IndexBytes, Changed,
                            IndexBytes, What + "'s sparse indices");
                CheckInView(Index(Values, "bufferView", Views, What.c_str()),
                            Optional(Values, "byteOffset", 0, What.c_str()), Bytes, Changed, Bytes,
                            What + "'s sparse values");
            }
        }
        if (ZeroBytes > MaxZeroAccessorBytes)
            Refuse("has glTF accessors without data of " + std::to_string(ZeroBytes) +
                   " bytes, over " + std::to_string(MaxZeroAccessorBytes));
    }

    uint64_t Required(const TJson &Object, const char *Key, const std::string &What) {
        const uint64_t Found =
            Optional(Object, Key, std::numeric_limits<uint64_t>::max(), What.c_str());
        if (Found == std::numeric_limits<uint64_t>::max())
            Refuse("has a glTF " + What + " without \"" + Key + "\"");
        return Found;
    }

    void CheckViews(bool InGlb) {
        const TJson &Buffers = Array("buffers");
        std::vector<uint64_t> Declared;
        for (rapidjson::SizeType At = 0; At < Buffers.Size(); ++At) {
            const std::string What = "buffer " + std::to_string(At);
            const uint64_t Length = Required(Buffers[At], "byteLength", What);
            const uint64_t Held = BufferBytes(Buffers[At], At, InGlb);
            if (Length > Held)
                Refuse("is truncated: its glTF " + What + " declares " + std::to_string(Length) +
                       " bytes, and " + std::to_string(Held) + " are there");
            Declared.push_back(Length);
        }
        const TJson &Views = Array("bufferViews");
        for (rapidjson::SizeType At = 0; At < Views.Size(); ++At) {
            const TJson &View = Views[At];
            const std::string What = "buffer view " + std::to_string(At);
            const uint64_t Buffer = Index(View, "buffer", Buffers, What.c_str());
            const uint64_t Offset = Optional(View, "byteOffset", 0, What.c_str());
            const uint64_t Length = Required(View, "byteLength", What);
            if (SaturatingSum(Offset, Length) > Declared[Buffer])
                Refuse("is truncated: its glTF " + What + " ends at byte " +
                       std::to_string(SaturatingSum(Offset, Length)) + " of buffer " +
                       std::to_string(Buffer) + ", which holds " +
                       std::to_string(Declared[Buffer]));
            ViewBytes.push_back({Length, Optional(View, "byteStride", 0, What.c_str())});
        }
    }

    // The vertices and triangles of each mesh, and of the scene, a mesh counted once for
    // every node that places it; nodes must form trees of a bounded depth.
    void CheckMeshes() {
        const TJson &Meshes = Array("meshes");
        const TJson &Accessors = Array("accessors");
        std::vector<std::pair<uint64_t, uint64_t>> Counts;
        uint64_t AllPrimitives = 0;
        for (rapidjson::SizeType At = 0; At < Meshes.Size(); ++At) {
            const std::string What = "mesh " + std::to_string(At);
            const TJson &Primitives = Member(Meshes[At], "primitives", Empty);
            if (!Primitives.IsArray())
                Refuse("has a glTF " + What + " without primitives");
            uint64_t Vertices = 0, Triangles = 0;
            CheckCount(Name, AllPrimitives += Primitives.Size(), MaxMeshParts, "glTF primitives");
            for (const TJson &Primitive : Primitives.GetArray()) {
                if (!Primitive.IsObject())
                    Refuse("has a glTF " + What + " whose primitive is not an object");
                const TJson &Extensions = Member(Primitive, "extensions", Empty);
                if (Extensions.IsObject() && Extensions.HasMember("KHR_draco_mesh_compression"))
                    Refuse("has Draco-compressed glTF meshes, not read here");
                const TJson &Attributes = Member(Primitive, "attributes", Empty);
                if (!Attributes.IsObject() || !Attributes.HasMember("POSITION"))
                    Refuse("has a glTF " + What + " whose primitive has no positions");
                const uint64_t Corners =
                    AccessorCounts[Index(Attributes, "POSITION", Accessors, What.c_str())];
                const uint64_t Used =
                    Primitive.HasMember("indices")
                        ? AccessorCounts[Index(Primitive, "indices", Accessors, What.c_str())]
                        : Corners;
                const uint64_t Mode = Optional(Primitive, "mode", 4, What.c_str());
                // Each morph target is a copy of the vertices the importer makes.
                const TJson &Targets = Member(Primitive, "targets", Empty);
                Vertices = SaturatingSum(
                    Vertices,
                    SaturatingProduct(Corners, 1 + (Targets.IsArray() ? Targets.Size() : 0)));
                if (Mode == 4)
                    Triangles = SaturatingSum(Triangles, Used / 3);
                else if ((Mode == 5 || Mode == 6) && Used >= 3)
                    Triangles = SaturatingSum(Triangles, Used - 2);
            }
            CheckLimits(Name, Vertices, Triangles, Limits);
            Counts.emplace_back(Vertices, Triangles);
        }
        const TJson &Nodes = Array("nodes");
        CheckCount(Name, Nodes.Size(), MaxGltfNodes, "glTF nodes");
        std::vector<int> Parents(Nodes.Size());
        for (const TJson &Node : Nodes.GetArray()) {
            const TJson &Children = Member(Node, "children", Empty);
            if (!Children.IsArray())
                Refuse("has a glTF node whose children are not an array");
            for (const TJson &Child : Children.GetArray()) {
                if (!Child.IsUint() || Child.GetUint() >= Nodes.Size())
                    Refuse("has a glTF node whose child is not a node");
                if (++Parents[Child.GetUint()] > 1)
                    Refuse("has a glTF node with two parents");
            }
        }
        uint64_t Vertices = 0, Triangles = 0;
        std::vector<bool> Seen(Nodes.Size());
        for (rapidjson::SizeType Root = 0; Root < Nodes.Size(); ++Root) {
            if (Parents[Root] != 0)
                continue;
            std::vector<std::pair<rapidjson::SizeType, int>> Stack{{Root, 1}};
            while (!Stack.empty()) {
                const auto [At, Depth] = Stack.back();
                Stack.pop_back();
                if (Depth > MaxNodeDepth)
                    Refuse("has glTF nodes nested deeper than " + std::to_string(MaxNodeDepth));
                Seen[At] = true;
                const TJson &Node = Nodes[At];
                if (Node.HasMember("mesh")) {
                    const auto &[MeshVertices, MeshTriangles] =
                        Counts[Index(Node, "mesh", Meshes, "node")];
                    Vertices = SaturatingSum(Vertices, MeshVertices);
                    Triangles = SaturatingSum(Triangles, MeshTriangles);
                }
                for (const TJson &Child : Member(Node, "children", Empty).GetArray())
                    Stack.emplace_back(Child.GetUint(), Depth + 1);
            }
        }
        if (std::find(Seen.begin(), Seen.end(), false) != Seen.end())
            Refuse("has glTF nodes in a cycle");
        CheckLimits(Name, Vertices, Triangles, Limits);
        if (Triangles == 0)
            Refuse("has no triangles");
    }

    void Check(const std::string &Json, bool InGlb) {
        if (JsonDepth(Json) > MaxJsonDepth)
            Refuse("has JSON nested deeper than " + std::to_string(MaxJsonDepth));
        Document.Parse(Json.data(), Json.size()); // recursing no deeper than JsonDepth allows
        if (Document.HasParseError()) {
            if (Document.GetErrorOffset() >= Json.size())
                Refuse("is truncated: its glTF JSON ends early");
            Refuse(std::string("has glTF JSON that cannot be read: ") +
                   rapidjson::GetParseError_En(Document.GetParseError()) + " at byte " +
                   std::to_string(Document.GetErrorOffset()));
        }
        if (!Document.IsObject() || !Member(Document, "asset", Empty).IsObject())
            Refuse("is JSON but not glTF (no \"asset\"): of no format read here");
        const TJson &Version = Member(Member(Document, "asset", Empty), "version", Empty);
        if (!Version.IsString() || Version.GetString()[0] != '2')
            Refuse("is glTF of a version not read here (2.0 only)");
        CheckViews(InGlb);
        CheckAccessors();
        CheckMeshes();
    }

    struct TViewBytes {
        uint64_t Length, Stride;
    };

    TRegularFile &File;
    const AnsiString &Name;
    const TMeshLimits &Limits;
    rapidjson::Document Document;
    const rapidjson::Value Empty{rapidjson::kArrayType};
    uint64_t BinBytes = 0;
    std::vector<TViewBytes> ViewBytes;
    std::vector<uint64_t> AccessorCounts;
};

bool StartsWith(const std::string &Text, std::size_t At, const char *Word) {
    return Text.compare(At, std::strlen(Word), Word) == 0;
}

} // namespace

TPrescan PrescanMeshFile(TRegularFile &File, const TMeshLimits &Limits) {
    const AnsiString &Name = File.Name();
    if (File.Bytes() == 0)
        RefuseMesh(Name, "is empty");
    const std::string Head = ReadRange(File, 0, HeadBytes);
    if (StartsWith(Head, 0, "glTF")) {
        TGltfPrescan(File, Limits).Glb();
        return {TMeshFormat::Gltf, "glb"};
    }
    if (StartsWith(Head, 0, "ply\n") || StartsWith(Head, 0, "ply\r\n")) {
        PrescanPly(File, Limits);
        return {TMeshFormat::Ply, "ply"};
    }
    // A binary STL has no signature; its size tells it: the header, the count, the facets.
    if (Head.size() >= StlHeaderBytes && BinaryStlBytes(Head) == File.Bytes()) {
        PrescanBinaryStl(File, Head, Limits);
        return {TMeshFormat::Stl, "stl"};
    }
    const bool Text = std::all_of(Head.begin(), Head.end(), [](char Byte) {
        return IsText(static_cast<unsigned char>(Byte));
    });
    std::size_t Start = StartsWith(Head, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (Start < Head.size() && IsBlank(Head[Start]))
        ++Start;
    if (StartsWith(Head, Start, "solid") &&
        (Head.size() == Start + 5 || IsBlank(Head[Start + 5]))) {
        if (!Text) // a binary STL whose header begins as a text one does
            RefuseMesh(Name, "is truncated: as a binary STL its count of " +
                                 Plural(LittleEndian32(Head.data() + 80), "facet", "facets") +
                                 " needs " + std::to_string(BinaryStlBytes(Head)) +
                                 " bytes, it has " + std::to_string(File.Bytes()));
        PrescanTextStl(File, Limits);
        return {TMeshFormat::Stl, "stl"};
    }
    if (Start < Head.size() && Head[Start] == '{') {
        TGltfPrescan(File, Limits).Text();
        return {TMeshFormat::Gltf, "gltf"};
    }
    if (Text && StartsWithObjStatement(ReadRange(File, 0, StatementSearchBytes))) {
        PrescanObj(File, Limits);
        return {TMeshFormat::Obj, "obj"};
    }
    std::string Why = "is of no format read here (OBJ, PLY, STL, glTF): " + DescribeHead(Head);
    if (!Text && Head.size() >= StlHeaderBytes)
        Why += "; as a binary STL its count of " +
               Plural(LittleEndian32(Head.data() + 80), "facet", "facets") + " would need " +
               std::to_string(BinaryStlBytes(Head)) + " bytes, and it has " +
               std::to_string(File.Bytes());
    RefuseMesh(Name, Why);
}

} // namespace MeshDetail
} // namespace Tavrix
