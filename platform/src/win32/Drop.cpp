// Files dropped on form windows on Windows: the system's DragAcceptFiles and WM_DROPFILES, the
// drop's point made logical as the mouse messages' are; DragQueryFileA with UTF-8 names, as
// the layer's text is elsewhere (TAVRIX_WIN32_HOOKS).
#include "Win32Backend.h"

#include <shlobj.h>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

LRESULT DeliverDroppedFiles(TFormWindow &Data, WPARAM WParam) {
    const HDROP Drop = reinterpret_cast<HDROP>(WParam);
    if (InputBlocked()) {
        DragFinish(Drop); // a modal box is open: the forms take no drop
        return 0;
    }
    // DragQueryPoint reads the point from the drop's own memory.
    if (Data.Scale != 1.0)
        if (auto *Files = static_cast<DROPFILES *>(GlobalLock(reinterpret_cast<HGLOBAL>(Drop)))) {
            Files->pt.x = LogicalCoordinate(Files->pt.x, Data.Scale);
            Files->pt.y = LogicalCoordinate(Files->pt.y, Data.Scale);
            GlobalUnlock(reinterpret_cast<HGLOBAL>(Drop));
        }
    TMessage Message{WM_DROPFILES, WParam, 0, 0};
    DeliverMessage(*Data.Form, Message);
    return Message.Result;
}

} // namespace TavrixDetail
} // namespace Names

namespace Win32 {

UINT DragQueryFileA(HDROP Drop, UINT Index, char *Buffer, UINT Size) {
    if (Index == 0xFFFFFFFF)
        return ::DragQueryFileW(Drop, Index, nullptr, 0);
    const UINT Length = ::DragQueryFileW(Drop, Index, nullptr, 0);
    if (Length == 0)
        return 0;
    std::wstring Name(Length + 1, L'\0');
    Name.resize(::DragQueryFileW(Drop, Index, Name.data(), Length + 1));
    return TavrixDetail::CopyDroppedName(TavrixDetail::Utf8(Name), Buffer, Size);
}

} // namespace Win32
} // namespace Tavrix
