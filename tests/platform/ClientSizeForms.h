// Forms whose resources give a client size (both sides, or the width alone) beside an outer
// size that it overrides, and one that gives the outer size alone; for ClientSizeTest and its
// child process.
#pragma once

#include "FormResource.h"

// Counts the paints, so that a test can wait for the window to be on the screen.
class TClientSizeBase : public TForm {
public:
    using TForm::TForm;
    int Paints = 0;

protected:
    void WndProc(TMessage &Message) override {
        TForm::WndProc(Message);
        if (Message.Msg == WM_PAINT)
            ++Paints;
    }
};

// A form of 870 x 500 outer size at (120, 90), as a resource of the window library's that also
// gives a client size has it, with the client size given (0: none).
template <int GivenWidth, int GivenHeight> class TClientSized : public TClientSizeBase {
public:
    using TClientSizeBase::TClientSizeBase;
    static const TFormResource &FormResource() {
        static const TFormResource Resource = [] {
            TFormResource R = TestSupport::Resource(120, 90, 870, 500, "Client size");
            R.ClientWidth = GivenWidth;
            R.ClientHeight = GivenHeight;
            return R;
        }();
        return Resource;
    }
};

using TClientSizeForm = TClientSized<640, 480>;
using TClientWidthForm = TClientSized<640, 0>;
using TOuterSizeForm = TClientSized<0, 0>;
