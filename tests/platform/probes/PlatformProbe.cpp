// A child process for what changes a whole process: start-up without a display, in another
// locale or without GLX, titles as X tools read them, boxes offscreen and a box's font, and the
// application's main form. Prints what happened, one fact a line, for ChildProcessTest.
// Usage: platform_probe MODE, MODE one of initialize, offscreen, format, answered-box,
// unanswered-box, offscreen-boxes, box-font, title, named, pixel-format, main-form, maximise,
// destroy-after-wakeup GRAB_SERVER
#include "FormResource.h"
#include "PictureForm.h"
#include "TavrixTesting.h"
#include "XTools.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

void Say(const AnsiString &Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

class TProbeForm : public TForm {
public:
    using TForm::TForm;

    static const TFormResource &FormResource() {
        static const TFormResource Resource =
            TestSupport::Resource(600, 500, 200, 150, "Próba – sonda");
        return Resource;
    }

protected:
    void WndProc(TMessage &Message) override {
        TForm::WndProc(Message);
        if (Message.Msg == WM_CLOSE)
            Say("WM_CLOSE");
        if (Message.Msg == WM_PAINT)
            ++Paints;
    }

public:
    int Paints = 0;
};

// Initialize, whether the form's window is an X11 one, and whether a form can still get a
// window after Initialize failed.
int Initialize() {
    try {
        Application->Initialize();
        Say("initialized");
        std::unique_ptr<TProbeForm> Form(NewForm<TProbeForm>(nullptr));
        Form->Handle();
        Say(std::string("X11 window: ") + (TavrixTesting::NativeWindowId(*Form) ? "yes" : "no"));
    } catch (const Exception &E) {
        Say("exception: " + E.Message());
        Say("cause: " + LastPlatformError());
        try {
            std::unique_ptr<TProbeForm> Form(NewForm<TProbeForm>(nullptr));
            Form->Handle();
            Say("window made");
        } catch (const Exception &) {
            Say("no window");
        }
    }
    return 0;
}

int Offscreen() {
    TavrixTesting::UseVideoDriver("offscreen");
    Application->Initialize();
    std::unique_ptr<TProbeForm> Form(NewForm<TProbeForm>(nullptr));
    Form->Show();
    Application->ProcessMessages();
    Say("shown, X11 window " + std::to_string(TavrixTesting::NativeWindowId(*Form)));
    return 0;
}

int Format() {
    Say("before: " + FormatSettings.DecimalSeparator);
    Application->Initialize();
    Say("separator: " + FormatSettings.DecimalSeparator);
    Say("number: " + FloatToStr(12.5));
    return 0;
}

int AnsweredBox() {
    int Asked = 0;
    TavrixTesting::SetBoxAnswerer([&Asked](const TavrixTesting::TShownBox &) {
        ++Asked;
        return true;
    });
    ShowMessage("ukryty tekst");
    Say("asked " + std::to_string(Asked));
    return 0;
}

int UnansweredBox() {
    ShowMessage("Brak ekranu");
    Exception Error("Zły plik");
    Application->ShowException(&Error);
    Say("returned");
    return 0;
}

// Boxes on the driver that SDL_VIDEODRIVER names (the offscreen one): a text of two lines and an
// exception.
int OffscreenBoxes() {
    Application->Initialize();
    ShowMessage("Dwa wiersze\ntekstu");
    Exception Error("Zły plik");
    Application->ShowException(&Error);
    Say("returned");
    return 0;
}

// A box on the display: whether it opened, whether its text was drawn (pixels as dark as the
// font's; the button's frame is lighter), and the cause of what failed meanwhile.
int BoxFont() {
    // The X tools started below get the real libraries; the dynamic loader keeps the search
    // path the probe started with.
    unsetenv("LD_LIBRARY_PATH");
    Application->Initialize();
    int Asked = 0, Dark = -1;
    const auto Start = std::chrono::steady_clock::now();
    // Asked before the box's window opens, then on each turn of its loop.
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &Box) {
        if (++Asked == 1)
            return false;
        const std::vector<unsigned long> Boxes = XTools::VisibleWindowsNamed(Box.Title);
        if (!Boxes.empty())
            Dark = XTools::CountPixels(Boxes[0],
                                       [](unsigned char R, unsigned char G, unsigned char B) {
                                           return R < 50 && G < 50 && B < 50;
                                       });
        const auto Waited = std::chrono::steady_clock::now() - Start;
        return Dark > 0 || (Dark == 0 && Waited > std::chrono::seconds(1)) ||
               Waited > std::chrono::seconds(4);
    });
    MessageBoxA(nullptr, "Zażółć gęślą jaźń", "Czcionka", MB_OK);
    Say(Asked > 1 ? "opened" : "not opened");
    Say(Dark > 0 ? "text: drawn" : Dark == 0 ? "text: none" : "text: no screenshot");
    Say("cause: " + LastPlatformError());
    return 0;
}

// The window's title as the window manager reads it, from the resource and after a change.
int Title() {
    Application->Initialize();
    std::unique_ptr<TProbeForm> Form(NewForm<TProbeForm>(nullptr));
    Form->Handle();
    const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
    Say("title: " + XTools::NetWmName(Window));
    Form->SetCaption("Zmiana – tytuł");
    Say("title: " + XTools::NetWmName(Window));
    return 0;
}

// Whether xdotool finds the window named exactly Title, the form's when Window is not 0.
AnsiString Finds(const AnsiString &Title, unsigned long Window) {
    const XTools::TCommandResult Found = XTools::SearchWindows("--name '^" + Title + "$'");
    if (!Found.Succeeded)
        return Found.Output.empty() ? "not found" : "not found: " + Found.Output;
    return Window == 0 || Found.Output == XTools::Id(Window) + "\n" ? "found" : "another window";
}

// The titles of a form's window (hidden, shown, changed, with its pixel format) and of a box,
// as xdotool searches them by name (it reads WM_NAME).
int Named() {
    Application->Initialize();
    std::unique_ptr<TProbeForm> Form(NewForm<TProbeForm>(nullptr));
    Form->Handle();
    const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
    Say("hidden: " + Finds(Form->Caption(), Window));
    Form->Show();
    TavrixTesting::RunUntil([&Form] { return Form->Paints > 0; }, std::chrono::seconds(3));
    Say("shown: " + Finds(Form->Caption(), Window));
    Form->SetCaption("Zmiana – tytuł");
    Say("changed: " + Finds("Zmiana – tytuł", Window));
    Form->SetCaption("Plain");
    Say("ascii: " + Finds("Plain", Window));
    // The pixel format puts a window of its own in the place of the first.
    const HDC Dc = GetDC(Form->Handle());
    const PIXELFORMATDESCRIPTOR Request = WindowFormatRequest();
    SetPixelFormat(Dc, ChoosePixelFormat(Dc, &Request), &Request);
    Say("opengl: " + Finds("Plain", TavrixTesting::NativeWindowId(*Form)));
    ReleaseDC(Form->Handle(), Dc);
    // Asked before the box's window opens, then on each turn of its loop.
    int Asked = 0;
    TavrixTesting::SetBoxAnswerer([&Asked](const TavrixTesting::TShownBox &Box) {
        if (++Asked == 2)
            Say("box: " + Finds(Box.Title, 0));
        return Asked >= 2;
    });
    MessageBoxA(Form->Handle(), "Treść", "Pytanie – okno", MB_OK);
    return 0;
}

// Whether the display gives a form's window an OpenGL pixel format, and the cause if not.
int PixelFormat() {
    Application->Initialize();
    std::unique_ptr<TProbeForm> Form(NewForm<TProbeForm>(nullptr));
    const HDC Dc = GetDC(Form->Handle());
    const PIXELFORMATDESCRIPTOR Request = WindowFormatRequest();
    Say("chosen: " + std::to_string(ChoosePixelFormat(Dc, &Request)));
    Say("cause: " + LastPlatformError());
    ReleaseDC(Form->Handle(), Dc);
    return 0;
}

// A form that draws when it is asked to paint, and counts the paints and system commands.
class TPaintingForm : public TPictureForm {
public:
    using TPictureForm::TPictureForm;

    int Paints = 0;
    int SystemCommands = 0;

protected:
    void WndProc(TMessage &Message) override {
        TPictureForm::WndProc(Message);
        if (Message.Msg == WM_PAINT && Context) {
            ++Paints;
            Draw();
        }
        if (Message.Msg == WM_SYSCOMMAND)
            ++SystemCommands;
    }
};

// Shows a form that draws on WM_PAINT only, maximises and restores it with ShowWindow, and
// tells whether each step was painted and how many system commands reached it meanwhile
// (those are the window manager's alone).
int Maximise() {
    Application->Initialize();
    std::unique_ptr<TPaintingForm> Form(NewForm<TPaintingForm>(nullptr));
    const std::chrono::seconds Patience(5);
    const auto Step = [&](const char *Name, const std::function<bool()> &Done) {
        Form->Paints = 0;
        const bool Painted =
            TavrixTesting::RunUntil([&] { return Done() && Form->Paints > 0; }, Patience);
        Say(std::string(Name) + (Painted ? ", painted" : ", not painted"));
    };
    Form->Show();
    Step("shown", [] { return true; });
    const int Width = Form->ClientWidth();
    ShowWindow(Form->Handle(), SW_SHOWMAXIMIZED);
    Step("maximised", [&] { return Form->ClientWidth() > Width; });
    ShowWindow(Form->Handle(), SW_RESTORE);
    Step("restored", [&] { return Form->ClientWidth() == Width; });
    // A late report would come within this.
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    Say("system commands: " + std::to_string(Form->SystemCommands));
    return 0;
}

// Runs the application with two forms until its main form is closed from outside: the test
// closes the window that the first tick names.
int MainForm() {
    Application->Initialize();
    TProbeForm *First = nullptr, *Second = nullptr;
    Application->CreateForm(&First);
    Application->CreateForm(&Second);
    Say(std::string("first is main: ") + (Application->MainForm() == First ? "yes" : "no"));
    Say(std::string("second made: ") + (Second && Second != First ? "yes" : "no"));
    TTimer Announce(nullptr), Deadline(nullptr);
    Announce.SetInterval(50);
    Announce.SetOnTimer([&](TObject *) {
        Announce.SetEnabled(false);
        Say("window " + std::to_string(TavrixTesting::NativeWindowId(*First)));
    });
    Deadline.SetInterval(5000);
    Deadline.SetOnTimer([](TObject *) {
        Say("deadline");
        Application->Terminate();
    });
    Application->Run();
    Say("loop ended");
    return 0;
}

// Destroys a form right after an event woke the loop from its wait, while the X server holds
// back what the program has sent meanwhile (grab_server): the program must live on and end
// with 0.
int DestroyAfterWakeup(const char *GrabServer) {
    Application->Initialize();
    auto *Form = NewForm<TProbeForm>(nullptr);
    Form->Show();
    const auto Painted = [Form] { return Form->Paints > 0; };
    TavrixTesting::RunUntil(Painted, std::chrono::seconds(3));
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300)); // settle
    Form->Close(); // hidden, as a closed form that is not the main one
    Form->Paints = 0;
    const std::string Command = std::string(GrabServer) + " " +
                                std::to_string(TavrixTesting::NativeWindowId(*Form)) + " 300 &";
    if (std::system(Command.c_str()) != 0)
        return 1;
    Say(TavrixTesting::RunUntil(Painted, std::chrono::seconds(3)) ? "woken" : "not woken");
    delete Form;
    // Another form, to be woken up for in the loop that follows.
    std::unique_ptr<TProbeForm> Next(NewForm<TProbeForm>(nullptr));
    Next->Show();
    TavrixTesting::RunUntil([&Next] { return Next->Paints > 0; }, std::chrono::seconds(3));
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(200));
    Say("done");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const char *Mode = argc > 1 ? argv[1] : "";
    if (!std::strcmp(Mode, "initialize"))
        return Initialize();
    if (!std::strcmp(Mode, "offscreen"))
        return Offscreen();
    if (!std::strcmp(Mode, "format"))
        return Format();
    if (!std::strcmp(Mode, "answered-box"))
        return AnsweredBox();
    if (!std::strcmp(Mode, "unanswered-box"))
        return UnansweredBox();
    if (!std::strcmp(Mode, "offscreen-boxes"))
        return OffscreenBoxes();
    if (!std::strcmp(Mode, "box-font"))
        return BoxFont();
    if (!std::strcmp(Mode, "title"))
        return Title();
    if (!std::strcmp(Mode, "named"))
        return Named();
    if (!std::strcmp(Mode, "pixel-format"))
        return PixelFormat();
    if (!std::strcmp(Mode, "main-form"))
        return MainForm();
    if (!std::strcmp(Mode, "maximise"))
        return Maximise();
    if (!std::strcmp(Mode, "destroy-after-wakeup") && argc > 2)
        return DestroyAfterWakeup(argv[2]);
    std::fprintf(stderr, "unknown mode '%s'\n", Mode);
    return 2;
}
