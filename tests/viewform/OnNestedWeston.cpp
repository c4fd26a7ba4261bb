// Puts the test program on SDL's Wayland driver under a weston of its own, nested in the test
// display, before the application is initialised; the screen the tests read is the test
// display's, weston's window on it.
#include "NestedWeston.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class TWestonEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run on a test display (tools/with-xvfb.sh)";
        ASSERT_TRUE(TestSupport::TNestedWeston::Installed())
            << "weston (tools/install-deps.sh test)";
        FWeston = std::make_unique<TestSupport::TNestedWeston>();
        ASSERT_TRUE(FWeston->WaitUntilListening()) << "weston made no socket";
        // The sanitized build's suppressions and preload came with the process (CMakeLists.txt).
        setenv("WAYLAND_DISPLAY", FWeston->Socket().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "wayland", 1);
    }
    void TearDown() override { FWeston.reset(); }

private:
    std::unique_ptr<TestSupport::TNestedWeston> FWeston;
};

// Registered before the test support's own environment, whose set-up initialises the
// application.
const auto *const GWeston = ::testing::AddGlobalTestEnvironment(new TWestonEnvironment);

} // namespace
