// A scope guard of the view form's own sources: GL state that a pass changes is set back however
// the pass ends, a DrawScene that throws included.
#pragma once

#include <functional>

namespace TavrixViewForm {

// Runs its action when it goes out of scope.
struct TAtExit {
    std::function<void()> Action;
    ~TAtExit() { Action(); }
};

} // namespace TavrixViewForm
