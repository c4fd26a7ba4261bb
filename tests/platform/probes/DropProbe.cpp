// Two forms for real drops driven from outside: "drop probe", which takes files, and "drop
// refuser", which does not (after --refuser). For each drop a form gets it writes "drop X Y"
// (DragQueryPoint's point, in or out), a "file NAME" line a file (DragQueryFile's UTF-8 name)
// and "end"; "painted" and its caption once a window is first painted (on Windows with "at X
// Y", its client area's corner on the screen); "focus in" and "focus out" after its caption
// as the keyboard focus comes and goes. It ends at Escape's key-up or after
// 30 s. Built for Linux (X11, Wayland) and Windows (Wine's own drops), where it reads the
// drops through the layer's DragQueryFile (TAVRIX_WIN32_HOOKS).
#include "FormResource.h"
#include "PictureForm.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Say(const std::string &Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

class TDropProbeForm : public TPictureForm {
public:
    using TPictureForm::TPictureForm;

    static const TFormResource &FormResource() {
        static const TFormResource Resource = TestSupport::Resource(20, 20, 600, 400, "drop probe");
        return Resource;
    }

protected:
    void WndProc(TMessage &Message) override {
        TPictureForm::WndProc(Message);
        if (Message.Msg == WM_PAINT) {
            Draw(); // a Wayland compositor shows no surface without a picture
            if (!Painted)
                Say("painted " + Caption() + Origin());
            Painted = true;
        }
        if (Message.Msg == WM_DROPFILES)
            Report(reinterpret_cast<HDROP>(Message.WParam));
        if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS)
            Say(Caption() + (Message.Msg == WM_SETFOCUS ? " focus in" : " focus out"));
        if (Message.Msg == WM_KEYUP && Message.WParam == VK_ESCAPE)
            Application->Terminate();
    }

private:
    // On Windows, where the client area's corner lies on the screen (the X root's place under
    // Wine), as the system tells it: the window's frame is the system's own there.
    std::string Origin() {
#ifdef _WIN32
        POINT Corner{0, 0};
        ClientToScreen(Handle(), &Corner);
        return " at " + std::to_string(Corner.x) + " " + std::to_string(Corner.y);
#else
        return "";
#endif
    }

    void Report(HDROP Drop) {
        POINT Point{};
        const BOOL Inside = DragQueryPoint(Drop, &Point);
        Say(Caption() + " drop " + std::to_string(Point.x) + " " + std::to_string(Point.y) +
            (Inside ? " in" : " out"));
        const UINT Count = DragQueryFile(Drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT Index = 0; Index < Count; ++Index) {
            std::string Name(DragQueryFile(Drop, Index, nullptr, 0) + 1, '\0');
            Name.resize(DragQueryFile(Drop, Index, &Name[0], static_cast<UINT>(Name.size())));
            Say("file " + Name);
        }
        Say("end");
        DragFinish(Drop);
    }
    bool Painted = false;
};

class TRefuserForm : public TDropProbeForm {
public:
    using TDropProbeForm::TDropProbeForm;
    static const TFormResource &FormResource() {
        static const TFormResource Resource =
            TestSupport::Resource(660, 20, 400, 300, "drop refuser");
        return Resource;
    }
};

TDropProbeForm *Probe;
TRefuserForm *Refuser;

} // namespace

int main(int Count, char **Arguments) {
    try {
        Application->Initialize();
        Application->CreateForm(&Probe);
        DragAcceptFiles(Probe->Handle(), TRUE);
        if (Count > 1 && std::strcmp(Arguments[1], "--refuser") == 0) {
            Application->CreateForm(&Refuser);
            Refuser->Show();
        }
        auto *Limit = new TTimer(Probe);
        Limit->SetInterval(30000);
        Limit->SetOnTimer([](TObject *) {
            Say("timed out");
            Application->Terminate();
        });
        Application->Run();
    } catch (Exception &E) {
        Say("exception: " + E.Message());
        return 1;
    }
    return 0;
}
