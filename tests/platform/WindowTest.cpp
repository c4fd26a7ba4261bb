// The form's window on the real display with a window manager (openbox): creation from the
// form resource, the frame, and what the outside world does to the window (resize, expose,
// maximise, restore, minimise, close) as the messages the hook receives.
#include "RecordingForm.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using XTools::Id;

// Width and height in pixels as one value, so that a check compares both at once and a failure
// shows both.
struct TSize {
    int Width, Height;
};

// EXPECT_EQ needs this for single sizes, and the comparison of two vectors of sizes uses it for
// each pair of elements.
bool operator==(const TSize &A, const TSize &B) {
    return A.Width == B.Width && A.Height == B.Height;
}

// GoogleTest finds this by its name and argument type; without it a failed check would print the
// struct's raw bytes.
void PrintTo(const TSize &Size, std::ostream *Out) {
    *Out << Size.Width << "x" << Size.Height;
}

// Meant for WM_SIZE only, which packs the client width in the low word of LParam and the height in
// the high word: 0x01680208 gives 520x360. Other messages put other things there, so callers pick
// out WM_SIZE first.
TSize SizeOf(const TMessage &Message) {
    return {LOWORD(Message.LParam), HIWORD(Message.LParam)};
}

// Keeps order and repeats, so that comparing the result with a list also catches a size that was
// sent twice. The messages must already be WM_SIZE ones, as Named(WM_SIZE) gives them.
std::vector<TSize> Sizes(const std::vector<TMessage> &Messages) {
    std::vector<TSize> Result;
    for (const TMessage &Message : Messages)
        Result.push_back(SizeOf(Message));
    return Result;
}

// Where the first message that matches lies in the record, or -1.
template <class Match> int IndexOf(const std::vector<TMessage> &Messages, Match Matches) {
    const auto At = std::find_if(Messages.begin(), Messages.end(), Matches);
    return At == Messages.end() ? -1 : static_cast<int>(At - Messages.begin());
}

bool IsSysCommand(const TMessage &Message, WPARAM Command) {
    // The low four bits of a system command's WParam are reserved for the system's own use, so
    // they are masked off before comparing: 0xF032 still counts as SC_MAXIMIZE, 0xF030.
    return Message.Msg == WM_SYSCOMMAND && (Message.WParam & 0xFFF0) == Command;
}

TEST(FormWindowTest, FirstHandleMakesTheHiddenWindowFromTheResourceAndTellsItsSize) {
    const auto Form = TestSupport::MakeForm<TRecordingForm>();
    const TFormResource &Resource = TRecordingForm::FormResource();
    // Checked before the first call of Handle, because that call is what makes the window.
    EXPECT_FALSE(Form->HandleAllocated());
    EXPECT_EQ(TavrixTesting::NativeWindowId(*Form), 0u);

    ASSERT_NE(Form->Handle(), nullptr);
    // As on Win32, the hook hears of the new window and its size before Handle returns.
    ASSERT_EQ(Form->Messages.size(), 2u);
    EXPECT_EQ(Form->Messages[0].Msg, WM_CREATE);
    EXPECT_EQ(Form->Messages[1].Msg, WM_SIZE);
    EXPECT_EQ(Form->Messages[1].WParam, SIZE_RESTORED);
    EXPECT_EQ(SizeOf(Form->Messages[1]), (TSize{Form->ClientWidth(), Form->ClientHeight()}));

    const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
    ASSERT_NE(Window, 0u);
    const XTools::TGeometry Geometry = XTools::Geometry(Window);
    EXPECT_FALSE(Geometry.Mapped);
    EXPECT_FALSE(Form->Visible());
    // Without a frame yet, the window stands where the resource puts the form's outer corner.
    EXPECT_EQ(Geometry.X, Resource.Left);
    EXPECT_EQ(Geometry.Y, Resource.Top);
    EXPECT_EQ((TSize{Geometry.Width, Geometry.Height}),
              (TSize{Form->ClientWidth(), Form->ClientHeight()}));
    EXPECT_EQ(XTools::NetWmName(Window), Resource.Caption);
    EXPECT_EQ(Form->Caption(), Resource.Caption);
}

TEST(FormWindowTest, ShownWindowWithItsFrameHasTheResourcePlaceAndOuterSize) {
    const auto Form = TestSupport::MakeForm<TRecordingForm>();
    const TFormResource &Resource = TRecordingForm::FormResource();
    Form->Show();
    EXPECT_TRUE(Form->Visible());
    const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
    // The window manager's frame comes after the window is mapped; the client area then
    // shrinks by it and the hook hears the new size.
    WaitFor([&] { return FrameFitted(*Form, Window); });
    const XTools::TGeometry Client = XTools::Geometry(Window);
    const XTools::TFrameExtents Frame = XTools::FrameExtents(Window);
    EXPECT_TRUE(Client.Mapped);
    // The last size counts here: earlier ones may date from before the frame took its share of the
    // client area.
    EXPECT_EQ(SizeOf(Form->Named(WM_SIZE).back()), (TSize{Client.Width, Client.Height}));
    EXPECT_GT(Frame.Top, 0) << "openbox puts a title bar on the window";
    // The resource gives the outer size, so client and frame must add up to it: with borders of 1
    // pixel on each side, a form 400 wide has a client area of 398.
    EXPECT_EQ(Client.Width + Frame.Left + Frame.Right, Resource.Width);
    EXPECT_EQ(Client.Height + Frame.Top + Frame.Bottom, Resource.Height);
    EXPECT_EQ(Client.X - Frame.Left, Resource.Left);
    EXPECT_EQ(Client.Y - Frame.Top, Resource.Top);
    EXPECT_EQ(XTools::NetWmName(Window), Resource.Caption);
}

TEST(FormWindowTest, EveryPaintComesAtTheSizeTheHookLastHeard) {
    const auto Form = TestSupport::MakeForm<TRecordingForm>();
    std::vector<std::string> Stale;
    // Set before Show, so that the very first paint is checked too. Mismatches are collected as
    // text and judged once the loop has run.
    Form->OnMessage = [&](const TMessage &Message) {
        if (Message.Msg != WM_PAINT)
            return;
        const std::vector<TMessage> Sizes = Form->Named(WM_SIZE);
        // A paint that comes before any size message is compared with 0x0, and so is recorded as
        // stale for any window that has an area.
        const TSize Heard = Sizes.empty() ? TSize{0, 0} : SizeOf(Sizes.back());
        const TSize Now{Form->ClientWidth(), Form->ClientHeight()};
        if (!(Heard == Now))
            Stale.push_back(std::to_string(Heard.Width) + "x" + std::to_string(Heard.Height) +
                            " heard, " + std::to_string(Now.Width) + "x" +
                            std::to_string(Now.Height) + " painted");
    };
    Form->Show();
    const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
    // The shown window gets its frame and is fitted to it: sizes and paints in between.
    ASSERT_TRUE(WaitFor([&] { return FrameFitted(*Form, Window) && Form->Received(WM_PAINT); }));
    // The condition never holds, so this runs the loop for the full 300 ms and lets late sizes and
    // paints reach the check.
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(Stale.empty()) << Stale.front();
}

class ShownWindowTest : public ShownFormTest {
protected:
    TSize ClientSize() const { return {Form->ClientWidth(), Form->ClientHeight()}; }
};

TEST_F(ShownWindowTest, ResizeFromOutsideGivesOneSizeMessagePerChange) {
    // The second resize is also the mark: its message comes after any repeat of the first.
    ASSERT_NO_FATAL_FAILURE(StartXdotool(
        "windowsize " + Id(Window) + " 500 350 sleep 0.2 windowsize " + Id(Window) + " 520 360"));
    // Waits for the last size, not for a count of messages, so that surplus messages stay in the
    // record for the comparison below.
    ASSERT_TRUE(WaitFor([this] {
        const std::vector<TMessage> Sizes = Form->Named(WM_SIZE);
        return !Sizes.empty() && SizeOf(Sizes.back()) == (TSize{520, 360});
    }));
    const std::vector<TSize> Expected = {{500, 350}, {520, 360}};
    // Compares the whole list: a repeated 500x350 would make three entries and fail.
    EXPECT_EQ(Sizes(Form->Named(WM_SIZE)), Expected);
    for (const TMessage &Size : Form->Named(WM_SIZE))
        EXPECT_EQ(Size.WParam, SIZE_RESTORED);
    EXPECT_EQ(ClientSize(), (TSize{520, 360}));
}

TEST_F(ShownWindowTest, WindowManagersMaximiseAndRestoreArriveAsSystemCommandsBeforeTheirSize) {
    // Taken before the window is maximised, as the size that restoring must bring back.
    const TSize Normal = ClientSize();
    // Searches the record afresh at each call, as it grows while the loop runs and is cleared
    // halfway. Gives the first WM_SIZE of that kind, or -1.
    const auto SizeOfKind = [this](WPARAM Kind) {
        return IndexOf(Form->Messages, [Kind](const TMessage &Message) {
            return Message.Msg == WM_SIZE && Message.WParam == Kind;
        });
    };

    ASSERT_TRUE(XTools::Run("wmctrl -i -r " + Id(Window) + " -b add,maximized_vert,maximized_horz")
                    .Succeeded);
    ASSERT_TRUE(WaitFor([&] { return SizeOfKind(SIZE_MAXIMIZED) >= 0; }));
    const int Maximize = IndexOf(
        Form->Messages, [](const TMessage &Message) { return IsSysCommand(Message, SC_MAXIMIZE); });
    // Must come before the order check, which a missing command's -1 would pass.
    ASSERT_GE(Maximize, 0);
    EXPECT_LT(Maximize, SizeOfKind(SIZE_MAXIMIZED));
    const TSize Maximized = SizeOf(Form->Messages[SizeOfKind(SIZE_MAXIMIZED)]);
    EXPECT_EQ(Maximized, ClientSize());
    EXPECT_GT(Maximized.Width, 1200) << "the screen is 1280 pixels wide";
    EXPECT_GT(Maximized.Height, 900) << "the screen is 1024 pixels high";
    const std::vector<std::string> State = XTools::NetWmState(Window);
    EXPECT_NE(std::find(State.begin(), State.end(), "_NET_WM_STATE_MAXIMIZED_HORZ"), State.end());

    // Drops the messages of the first half, so that the searches below find only what the restore
    // sends.
    Form->Messages.clear();
    ASSERT_TRUE(
        XTools::Run("wmctrl -i -r " + Id(Window) + " -b remove,maximized_vert,maximized_horz")
            .Succeeded);
    ASSERT_TRUE(WaitFor([&] { return SizeOfKind(SIZE_RESTORED) >= 0; }));
    const int Restore = IndexOf(
        Form->Messages, [](const TMessage &Message) { return IsSysCommand(Message, SC_RESTORE); });
    ASSERT_GE(Restore, 0);
    EXPECT_LT(Restore, SizeOfKind(SIZE_RESTORED));
    EXPECT_EQ(SizeOf(Form->Messages[SizeOfKind(SIZE_RESTORED)]), Normal);
    EXPECT_EQ(ClientSize(), Normal);
}

#ifdef TAVRIX_BACKEND_X11
TEST_F(ShownWindowTest, MaximiseToldAfterItsResizeSendsTheSizeAgainAfterTheCommand) {
    // A window manager that resizes before it changes the state: the resize, then the state
    // written on the window as such a window manager writes it.
    Xdotool("windowsize --sync " + Id(Window) + " 500 350");
    // The resize must have reached the form before the record is cleared, or its size message
    // could be taken for the one sent after the command.
    ASSERT_TRUE(WaitFor([this] { return ClientSize() == (TSize{500, 350}); }));
    Form->Messages.clear();
    ASSERT_TRUE(XTools::Run(std::string(TAVRIX_SET_WINDOW_STATE) + " " + Id(Window) +
                            " _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ")
                    .Succeeded);
    ASSERT_TRUE(WaitFor([this] { return Form->Received(WM_SYSCOMMAND); }));
    const int Maximize = IndexOf(
        Form->Messages, [](const TMessage &Message) { return IsSysCommand(Message, SC_MAXIMIZE); });
    ASSERT_GE(Maximize, 0);
    // Starts at the command, so a size sent before it does not count. The check above keeps an
    // index of -1 from putting the start before the beginning of the record.
    const auto Size = std::find_if(Form->Messages.begin() + Maximize, Form->Messages.end(),
                                   [](const TMessage &Message) { return Message.Msg == WM_SIZE; });
    ASSERT_NE(Size, Form->Messages.end()) << "no size after the command";
    EXPECT_EQ(Size->WParam, SIZE_MAXIMIZED);
    // The window has not been resized since, so the message repeats 500x350 and only its kind is
    // new.
    EXPECT_EQ(SizeOf(*Size), (TSize{500, 350}));
}
#endif

TEST_F(ShownWindowTest, MinimisedWindowPaintsAgainWhenRestored) {
    Xdotool("windowminimize --sync " + Id(Window));
    ASSERT_TRUE(WaitFor([this] {
        return IndexOf(Form->Messages, [](const TMessage &Message) {
                   return IsSysCommand(Message, SC_MINIMIZE);
               }) >= 0;
    }));
    // Without this, a paint from before the window was minimised would end the wait below at once.
    Form->Messages.clear();
    ASSERT_TRUE(XTools::Activate(Window));
    ASSERT_TRUE(WaitFor([this] { return Form->Received(WM_PAINT); }));
    EXPECT_GE(IndexOf(Form->Messages,
                      [](const TMessage &Message) { return IsSysCommand(Message, SC_RESTORE); }),
              0);
}

TEST_F(ShownWindowTest, CloseButtonSendsCloseAndAFormThatIsNotMainOnlyHides) {
    ASSERT_TRUE(XTools::Run("wmctrl -i -c " + Id(Window)).Succeeded);
    ASSERT_TRUE(WaitFor([this] { return Form->Received(WM_CLOSE); }));
    EXPECT_FALSE(Form->Visible());
    EXPECT_FALSE(XTools::Geometry(Window).Mapped);
    // Closing this form must leave the application running, since it is not the main one.
    EXPECT_FALSE(Application->Terminated());
}

} // namespace
