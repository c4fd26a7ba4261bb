// The resource most forms of the tests have: a place, an outer size and a title. Header-only,
// for the probes too, which link the platform layer alone.
#pragma once

#include "TavrixForms.h"

namespace TestSupport {

// A resource with the given outer rectangle and caption; every other field as TFormResource
// has it.
inline TFormResource Resource(int Left, int Top, int Width, int Height,
                              const AnsiString &Caption = AnsiString()) {
    TFormResource Result;
    Result.Left = Left;
    Result.Top = Top;
    Result.Width = Width;
    Result.Height = Height;
    Result.Caption = Caption;
    return Result;
}

// A resource with the given place, client size and caption.
inline TFormResource ClientResource(int Left, int Top, int ClientWidth, int ClientHeight,
                                    const AnsiString &Caption = AnsiString()) {
    TFormResource Result = Resource(Left, Top, ClientWidth, ClientHeight, Caption);
    Result.ClientWidth = ClientWidth;
    Result.ClientHeight = ClientHeight;
    return Result;
}

} // namespace TestSupport
