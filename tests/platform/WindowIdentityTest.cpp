// What X tools find a form's window by, as xprop and xdotool read it: the process that owns it
// (_NET_WM_PID, with WM_CLIENT_MACHINE), the program's class (WM_CLASS) and the close button's
// protocol (WM_DELETE_WINDOW); hidden, with its pixel format (a window made anew) and shown.
#include "PictureForm.h"
#include "RecordingForm.h"

#include <unistd.h>

#include <functional>
#include <string>

namespace {

// The value part of xprop's line for the property ("_NET_WM_PID(CARDINAL) = 1234" gives
// "1234"), empty when the window has none.
std::string Property(unsigned long Window, const std::string &Name) {
    const std::string Line = XTools::Run("xprop -id " + XTools::Id(Window) + " " + Name).Output;
    const std::size_t At = Line.find(" = ");
    return At == std::string::npos ? "" : Line.substr(At + 3, Line.find('\n') - At - 3);
}

std::string HostName() {
    char Name[256] = {};
    gethostname(Name, sizeof Name - 1);
    return Name;
}

struct TStage {
    const char *Why;
    std::function<void(TRecordingForm &)> Reach;
};

TEST(WindowIdentityTest, XToolsFindTheWindowByItsProcessClassAndCloseProtocolAtEveryStage) {
    const auto Form = TestSupport::MakeForm<TRecordingForm>();
    const TStage Stages[] = {
        {"hidden", [](TRecordingForm &Made) { Made.Handle(); }},
        {"with its pixel format",
         [](TRecordingForm &Made) {
             const HDC Dc = GetDC(Made.Handle());
             const PIXELFORMATDESCRIPTOR Request = WindowFormatRequest();
             ASSERT_TRUE(SetPixelFormat(Dc, ChoosePixelFormat(Dc, &Request), &Request));
             ReleaseDC(Made.Handle(), Dc);
         }},
        {"shown",
         [](TRecordingForm &Made) {
             Made.Show();
             ASSERT_TRUE(WaitFor([&Made] { return Made.Received(WM_PAINT); }));
         }},
    };
    const std::string Program = program_invocation_short_name;
    for (const TStage &Stage : Stages) {
        SCOPED_TRACE(Stage.Why);
        ASSERT_NO_FATAL_FAILURE(Stage.Reach(*Form));
        const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
        ASSERT_NE(Window, 0u);
        EXPECT_EQ(Property(Window, "_NET_WM_PID"), std::to_string(getpid()));
        EXPECT_EQ(Property(Window, "WM_CLIENT_MACHINE"), "\"" + HostName() + "\"");
        EXPECT_EQ(Property(Window, "WM_CLASS"), "\"" + Program + "\", \"" + Program + "\"");
        const std::string Protocols =
            XTools::Run("xprop -id " + XTools::Id(Window) + " WM_PROTOCOLS").Output;
        EXPECT_NE(Protocols.find("WM_DELETE_WINDOW"), std::string::npos) << Protocols;
        // xdotool's own search by process finds this window and no other of the process.
        const XTools::TCommandResult Found =
            XTools::SearchWindows("--pid " + std::to_string(getpid()));
        EXPECT_EQ(Found.Output, XTools::Id(Window) + "\n");
    }
}

} // namespace
