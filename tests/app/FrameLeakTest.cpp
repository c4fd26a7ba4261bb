// The demo makes and deletes a quadric in every frame, and a viewer draws frames for hours:
// a few hundred of them must leave no memory behind. Built with AddressSanitizer the test asks
// LeakSanitizer (unreachable blocks, with the stack that made them); otherwise it watches the
// heap in use, which must stay flat once the first frames have filled Mesa's caches.
#include "TestSupport.h"
#include "Unit1.h"
#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#define TAVRIX_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIX_LEAK_SANITIZER 1
#endif
#endif

#ifdef TAVRIX_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#else
#include <malloc.h>
#endif

using TestSupport::Boxes;
using TestSupport::Frames;
using TestSupport::MakeForm;

namespace {

constexpr int WarmUpFrames = 50;
constexpr int CheckedFrames = 400;

#ifndef TAVRIX_LEAK_SANITIZER
// Every byte malloc has handed out and not taken back, the large mapped blocks included.
std::size_t HeapInUse() {
    const struct mallinfo2 Info = mallinfo2();
    return Info.uordblks + Info.hblkhd;
}
#endif

class FrameLeak : public ::testing::Test {
protected:
    void SetUp() override {
        Boxes().Clear();
        Frames().Reset();
        // The demo as its user runs it: with its texture, so the quadric makes coordinates too.
        Folder.emplace();
        TWorkingFolder::CopyDemoTexture();
        Form = MakeForm<TForm1>();
        ASSERT_TRUE(Boxes().Texts.empty());
    }
    void TearDown() override {
        Form.reset();
        Folder.reset();
    }
    // The timer's tick, called directly: it turns the sphere and draws one frame.
    void Spin(int Ticks) {
        const int Before = Frames().Count;
        for (int Tick = 0; Tick < Ticks; ++Tick)
            Form->FreeRotationTick(nullptr);
        ASSERT_EQ(Frames().Count - Before, Ticks) << "every tick draws and swaps a frame";
    }
    std::optional<TWorkingFolder> Folder;
    TestSupport::TFormPtr<TForm1> Form;
};

TEST_F(FrameLeak, HundredsOfFramesOfTheSpinningSphereLeaveNoMemoryBehind) {
    ASSERT_NO_FATAL_FAILURE(Spin(WarmUpFrames));
#ifdef TAVRIX_LEAK_SANITIZER
    ASSERT_NO_FATAL_FAILURE(Spin(CheckedFrames));
    // The check covers the whole process so far; the suppressions leave out the system
    // libraries' own leaks, and the report above names the stacks of any other.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (above)";
#else
    const std::size_t Before = HeapInUse();
    ASSERT_NO_FATAL_FAILURE(Spin(CheckedFrames));
    const std::size_t After = HeapInUse();
    // A lost quadric would take 32 bytes of heap a frame, 12800 over these frames; without a
    // leak the heap moves by 2 KiB at most (Mesa's and the allocator's own bookkeeping).
    constexpr std::size_t Slack = 6144;
    EXPECT_LE(After, Before + Slack)
        << "the heap grew by " << (After - Before) << " bytes in " << CheckedFrames << " frames";
#endif
}

} // namespace
