// Included last by each generated pair of headers.
#pragma once

static_assert(TRUE == 1 && FALSE == 0, "TRUE and FALSE keep their values whoever defined them");

// The platform's names work unqualified next to the system's.
inline BOOL HasWindow(HWND Handle) {
    return Handle ? TRUE : FALSE;
}
