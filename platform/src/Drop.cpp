// Files dropped on a window, without Win32: DragAcceptFiles, the drop behind an HDROP and the
// calls that read it, as Win32 has them; the text/uri-list that X11 and Wayland sources give,
// decoded. The backends take the drops from their window systems and deliver them here.
#include "Backend.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>

namespace Tavrix {
inline namespace Names {

// A drop as WM_DROPFILES hands it to the form.
struct TavrixDrop {
    std::vector<std::string> Files;
    LONG X = 0, Y = 0;
    bool Inside = true;
};

namespace TavrixDetail {
namespace {

// The drops not yet finished, oldest first. A form that takes drops and never finishes them
// would otherwise keep every list it was given.
constexpr std::size_t MaxUnfinishedDrops = 16;

// Never destroyed: forms may finish their drops at exit, after the statics of other files.
std::deque<std::unique_ptr<TavrixDrop>> &LiveDrops() {
    static auto *const Drops = new std::deque<std::unique_ptr<TavrixDrop>>;
    return *Drops;
}

std::deque<std::unique_ptr<TavrixDrop>>::iterator FindDrop(HDROP Drop) {
    return std::find_if(
        LiveDrops().begin(), LiveDrops().end(),
        [Drop](const std::unique_ptr<TavrixDrop> &Live) { return Live.get() == Drop; });
}

int HexValue(char Digit) {
    if (Digit >= '0' && Digit <= '9')
        return Digit - '0';
    if (Digit >= 'a' && Digit <= 'f')
        return Digit - 'a' + 10;
    if (Digit >= 'A' && Digit <= 'F')
        return Digit - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(const std::string &Text, const char *Prefix) {
    const std::size_t Length = std::strlen(Prefix);
    if (Text.size() < Length)
        return false;
    for (std::size_t At = 0; At < Length; ++At)
        if (std::tolower(static_cast<unsigned char>(Text[At])) != Prefix[At])
            return false;
    return true;
}

} // namespace

std::optional<std::string> FileOfUri(const std::string &Uri) {
    if (!StartsWithNoCase(Uri, "file:"))
        return std::nullopt;
    std::string Rest = Uri.substr(5);
    if (Rest.compare(0, 2, "//") == 0) {
        // An authority: this host alone, named by nothing or "localhost".
        const std::size_t Slash = Rest.find('/', 2);
        if (Slash == std::string::npos)
            return std::nullopt;
        const std::string Host = Rest.substr(2, Slash - 2);
        if (!Host.empty() && !(Host.size() == 9 && StartsWithNoCase(Host, "localhost")))
            return std::nullopt;
        Rest = Rest.substr(Slash);
    }
    if (Rest.empty() || Rest[0] != '/')
        return std::nullopt;
    std::string Path;
    for (std::size_t At = 0; At < Rest.size(); ++At) {
        const char Byte = Rest[At];
        if (Byte == '?' || Byte == '#')
            break; // a query or fragment names no part of a file
        if (Byte != '%') {
            if (static_cast<unsigned char>(Byte) < 0x20)
                return std::nullopt;
            Path += Byte;
            continue;
        }
        const int High = At + 2 < Rest.size() ? HexValue(Rest[At + 1]) : -1;
        const int Low = High >= 0 ? HexValue(Rest[At + 2]) : -1;
        if (Low < 0 || (High == 0 && Low == 0))
            return std::nullopt;
        Path += static_cast<char>(High * 16 + Low);
        At += 2;
    }
    return Path;
}

std::vector<std::string> FilesOfUriList(const std::string &List) {
    std::vector<std::string> Files;
    std::size_t Start = 0;
    while (Start < List.size() && Files.size() < MaxDroppedFiles) {
        std::size_t End = List.find('\n', Start);
        if (End == std::string::npos)
            End = List.size();
        std::string Line = List.substr(Start, End - Start);
        Start = End + 1;
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.empty() || Line[0] == '#')
            continue;
        if (std::optional<std::string> File = FileOfUri(Line))
            Files.push_back(std::move(*File));
    }
    return Files;
}

LRESULT DeliverDrop(TWindowState &Window, std::vector<std::string> Files, int X, int Y,
                    bool Inside) {
    if (Files.empty() || !Window.Form)
        return 0;
    if (Files.size() > MaxDroppedFiles)
        Files.resize(MaxDroppedFiles);
    auto Drop = std::make_unique<TavrixDrop>();
    Drop->Files = std::move(Files);
    Drop->X = X;
    Drop->Y = Y;
    Drop->Inside = Inside;
    HDROP Handle = Drop.get();
    LiveDrops().push_back(std::move(Drop));
    while (LiveDrops().size() > MaxUnfinishedDrops)
        LiveDrops().pop_front();
    TMessage Message{WM_DROPFILES, reinterpret_cast<WPARAM>(Handle), 0, 0};
    DeliverMessage(*Window.Form, Message);
    return Message.Result;
}

} // namespace TavrixDetail

void DragAcceptFiles(HWND Window, BOOL Accept) {
    TavrixDetail::TWindowState *State = Window ? TavrixDetail::Backend().StateOf(Window) : nullptr;
    if (!State || State->AcceptsFiles == (Accept != FALSE))
        return;
    State->AcceptsFiles = Accept != FALSE;
    TavrixDetail::Backend().AcceptFilesChanged(Window);
}

UINT DragQueryFile(HDROP Drop, UINT Index, char *Buffer, UINT Size) {
    const auto Found = TavrixDetail::FindDrop(Drop);
    if (Found == TavrixDetail::LiveDrops().end())
        return 0;
    const std::vector<std::string> &Files = (*Found)->Files;
    if (Index == 0xFFFFFFFF)
        return static_cast<UINT>(Files.size());
    if (Index >= Files.size())
        return 0;
    return TavrixDetail::CopyDroppedName(Files[Index], Buffer, Size);
}

BOOL DragQueryPoint(HDROP Drop, POINT *Point) {
    const auto Found = TavrixDetail::FindDrop(Drop);
    if (Found == TavrixDetail::LiveDrops().end() || !Point)
        return FALSE;
    Point->x = (*Found)->X;
    Point->y = (*Found)->Y;
    return (*Found)->Inside ? TRUE : FALSE;
}

void DragFinish(HDROP Drop) {
    const auto Found = TavrixDetail::FindDrop(Drop);
    if (Found != TavrixDetail::LiveDrops().end())
        TavrixDetail::LiveDrops().erase(Found);
}

LRESULT TavrixTesting::SendDroppedUriList(TCustomForm &Form, const std::string &UriList, int X,
                                          int Y) {
    using namespace TavrixDetail;
    TWindowState *State = Backend().StateOf(Form.Handle());
    if (!State || UriList.size() > MaxDropListBytes)
        return 0;
    int Width = 0, Height = 0;
    ClientSize(Form.Handle(), Width, Height);
    return DeliverDrop(*State, FilesOfUriList(UriList), X, Y,
                       X >= 0 && Y >= 0 && X < Width && Y < Height);
}

} // namespace Names
} // namespace Tavrix
