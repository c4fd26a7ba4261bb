// A form resource that gives a client size: the window has exactly that client area once it
// is shown with its frame (openbox's arrives after the show, Windows' is there at creation),
// and the outer size reports the frame around it; on Wayland (a nested weston) in a child.
#include "ClientSizeForms.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#ifndef _WIN32
#include "NestedWeston.h"
#include "XTools.h"
#endif

namespace {

using TestSupport::MakeForm;

struct TSize {
    int Width, Height;
};

bool operator==(const TSize &A, const TSize &B) {
    return A.Width == B.Width && A.Height == B.Height;
}

void PrintTo(const TSize &Size, std::ostream *Out) {
    *Out << Size.Width << "x" << Size.Height;
}

TSize ClientOf(const TCustomForm &Form) {
    return {Form.ClientWidth(), Form.ClientHeight()};
}

TSize OuterOf(const TCustomForm &Form) {
    return {Form.Width(), Form.Height()};
}

// Shows the form and waits until it has been painted with the frame around it (the outer size
// is then larger than the client area), then a little longer, for a late change to show.
template <class Form> void ShowWithFrame(Form &Shown) {
    Shown.Show();
    const auto Framed = [&Shown] {
        return Shown.Paints > 0 && Shown.Height() > Shown.ClientHeight();
    };
    EXPECT_TRUE(TavrixTesting::RunUntil(Framed, std::chrono::seconds(4)))
        << "no frame around the window";
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));
}

TEST(ClientSizeTest, BeforeTheWindowIsShownTheClientSizeIsTheResources) {
    const auto Form = MakeForm<TClientSizeForm>();
    EXPECT_EQ(ClientOf(*Form), (TSize{640, 480}));
    ASSERT_NE(Form->Handle(), nullptr);
    EXPECT_EQ(ClientOf(*Form), (TSize{640, 480}));
}

TEST(ClientSizeTest, ShownTheWindowHasExactlyTheClientAreaAndTheOuterSizeHasTheFrameAroundIt) {
    const auto Form = MakeForm<TClientSizeForm>();
    ShowWithFrame(*Form);
    EXPECT_EQ(ClientOf(*Form), (TSize{640, 480}));
    EXPECT_GT(Form->Width(), 640);
    EXPECT_LT(Form->Width(), 870) << "the resource's outer size gave way";
#ifndef _WIN32
    const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
    const XTools::TGeometry Client = XTools::Geometry(Window);
    const XTools::TFrameExtents Frame = XTools::FrameExtents(Window);
    EXPECT_EQ((TSize{Client.Width, Client.Height}), (TSize{640, 480}));
    EXPECT_EQ(OuterOf(*Form),
              (TSize{640 + Frame.Left + Frame.Right, 480 + Frame.Top + Frame.Bottom}));
    // The frame's corner stands where the resource puts the form.
    EXPECT_EQ(Client.X - Frame.Left, 120);
    EXPECT_EQ(Client.Y - Frame.Top, 90);
#endif
}

TEST(ClientSizeTest, AClientWidthAloneLeavesTheHeightToTheOuterSize) {
    const auto Outer = MakeForm<TOuterSizeForm>();
    ShowWithFrame(*Outer);
    const TSize Plain = ClientOf(*Outer);
    EXPECT_EQ(OuterOf(*Outer), (TSize{870, 500}));
    const auto Form = MakeForm<TClientWidthForm>();
    ShowWithFrame(*Form);
    EXPECT_EQ(ClientOf(*Form), (TSize{640, Plain.Height}));
    EXPECT_EQ(OuterOf(*Form), (TSize{640 + 870 - Plain.Width, 500}));
}

// A window is never made larger than its screen: with its frame it takes the screen's size and
// corner, and the form reports that outer size.
TEST(ClientSizeTest, AClientSizeLargerThanTheScreenGivesTheWindowTheScreensSizeAndCorner) {
    const auto Form = MakeForm<TClientSized<5000, 3000>>();
    const TSize Screen{Tavrix::Screen->Width(), Tavrix::Screen->Height()};
    ShowWithFrame(*Form);
    TavrixTesting::RunUntil([&] { return OuterOf(*Form) == Screen; }, std::chrono::seconds(4));
    EXPECT_EQ(OuterOf(*Form), Screen);
    EXPECT_LT(Form->ClientWidth(), Screen.Width);
    EXPECT_LT(Form->ClientHeight(), Screen.Height);
#ifndef _WIN32
    const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
    const XTools::TGeometry Client = XTools::Geometry(Window);
    const XTools::TFrameExtents Frame = XTools::FrameExtents(Window);
    EXPECT_EQ(
        (TSize{Client.Width + Frame.Left + Frame.Right, Client.Height + Frame.Top + Frame.Bottom}),
        Screen);
    EXPECT_EQ(Client.X - Frame.Left, 0);
    EXPECT_EQ(Client.Y - Frame.Top, 0);
#endif
}

#ifndef _WIN32
// Wayland reports no frame: the client area is the resource's, and so is the outer size.
TEST(ClientSizeTest, OnWaylandTheWindowHasExactlyTheClientArea) {
    if (!TestSupport::TNestedWeston::Installed())
        GTEST_SKIP() << "weston is not installed (tools/install-deps.sh test installs it)";
    TestSupport::TNestedWeston Weston;
    ASSERT_TRUE(Weston.WaitUntilListening()) << "weston made no socket";
    const XTools::TCommandResult Result =
        XTools::Run("env " + Weston.EnvArguments() + " " + TAVRIX_CLIENT_SIZE_PROBE + " 2>&1");
    EXPECT_TRUE(Result.Succeeded) << Result.Output;
    EXPECT_NE(Result.Output.find("painted: client 640x480, sized 640x480, outer 640x480\n"),
              std::string::npos)
        << Result.Output;
}
#endif

} // namespace
