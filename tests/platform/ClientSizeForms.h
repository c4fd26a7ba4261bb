// Forms whose resources give a client size (both sides, or the width alone) beside an outer
// size that it overrides, and one that gives the outer size alone; for ClientSizeTest and its
// child process.
#pragma once

#include "TavrixForms.h"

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

// The outer size, 870 x 500, is that of a resource of the window library's that gives both.
inline TFormResource ClientSizeResource(int ClientWidth, int ClientHeight) {
    TFormResource Resource;
    Resource.Left = 120;
    Resource.Top = 90;
    Resource.Width = 870;
    Resource.Height = 500;
    Resource.ClientWidth = ClientWidth;
    Resource.ClientHeight = ClientHeight;
    Resource.Caption = "Client size";
    return Resource;
}

class TClientSizeForm : public TClientSizeBase {
public:
    using TClientSizeBase::TClientSizeBase;
    static const TFormResource &FormResource() {
        static const TFormResource Resource = ClientSizeResource(640, 480);
        return Resource;
    }
};

class TClientWidthForm : public TClientSizeBase {
public:
    using TClientSizeBase::TClientSizeBase;
    static const TFormResource &FormResource() {
        static const TFormResource Resource = ClientSizeResource(640, 0);
        return Resource;
    }
};

class TOuterSizeForm : public TClientSizeBase {
public:
    using TClientSizeBase::TClientSizeBase;
    static const TFormResource &FormResource() {
        static const TFormResource Resource = ClientSizeResource(0, 0);
        return Resource;
    }
};
