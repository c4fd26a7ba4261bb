// A child process for ClientSizeTest on a display of its own choice (a nested weston): shows a
// form whose resource gives a client size of 640 x 480 and prints, once it has been painted,
// its client size, the size its hook last heard and its outer size.
#include "ClientSizeForms.h"
#include "TavrixTesting.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

class TProbeForm : public TClientSizeForm {
public:
    using TClientSizeForm::TClientSized;
    int SizedWidth = 0, SizedHeight = 0;

protected:
    void WndProc(TMessage &Message) override {
        TClientSizeForm::WndProc(Message);
        if (Message.Msg == WM_SIZE) {
            SizedWidth = LOWORD(Message.LParam);
            SizedHeight = HIWORD(Message.LParam);
        }
    }
};

std::string Size(int Width, int Height) {
    return std::to_string(Width) + "x" + std::to_string(Height);
}

} // namespace

int main() {
    Application->Initialize();
    std::unique_ptr<TProbeForm> Form(NewForm<TProbeForm>(nullptr));
    Form->Show();
    const bool Painted =
        TavrixTesting::RunUntil([&Form] { return Form->Paints > 0; }, std::chrono::seconds(5));
    // A late change of size would come within this.
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    std::printf("%s: client %s, sized %s, outer %s\n", Painted ? "painted" : "not painted",
                Size(Form->ClientWidth(), Form->ClientHeight()).c_str(),
                Size(Form->SizedWidth, Form->SizedHeight).c_str(),
                Size(Form->Width(), Form->Height()).c_str());
    return 0;
}
