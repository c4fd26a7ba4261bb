// The clipboard in the program's own process, on every backend (Win32's under Wine), and the
// view form's ViewStateOnClipboard driven through its hook: Ctrl+C and Ctrl+V as SendKey types
// them.
#include "ProbeForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using TestSupport::MakeForm;

namespace {

struct TTextCase {
    const char *Name;
    std::string Given, Read;
};

class ClipboardText : public ::testing::TestWithParam<TTextCase> {
protected:
    // The display, as a program has it once Application->Initialize has run.
    void SetUp() override { Form = MakeForm<TProbeForm>(); }
    TestSupport::TFormPtr<TProbeForm> Form;
};

// What the program puts there comes back as valid UTF-8: bytes that are none become U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    , ClipboardText,
    ::testing::Values(TTextCase{"Empty", "", ""}, TTextCase{"Ascii", "phi=30", "phi=30"},
                      TTextCase{"Polish", "Zażółć gęślą jaźń\nŻÓŁĆ", "Zażółć gęślą jaźń\nŻÓŁĆ"},
                      TTextCase{"OutsideThePlane", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
                      TTextCase{"Broken",
                                "a\xff"
                                "b\xc3"
                                "c\xed\xa0\x80",
                                "a\xef\xbf\xbd"
                                "b\xef\xbf\xbd"
                                "c\xef\xbf\xbd\xef\xbf\xbd"
                                "\xef\xbf\xbd"}),
    [](const auto &Case) { return std::string(Case.param.Name); });

TEST_P(ClipboardText, IsReadBackAsItWasSet) {
    Clipboard()->SetAsText(GetParam().Given);
    EXPECT_EQ(Clipboard()->AsText(), GetParam().Read);
    EXPECT_EQ(Clipboard(), Clipboard()) << "one clipboard object";
}

const std::string Turned = "phi=30 theta=-20 distance=7.5 shiftx=0.5 shifty=-0.25 speedphi=0 "
                           "speedtheta=0 damping=0.3 spinning=0";

class ViewStateOnClipboard : public ::testing::Test {
protected:
    void SetUp() override { Form = MakeForm<TProbeForm>(); }
    void Press(WORD Key) { TavrixTesting::SendKey(*Form, Key, TShiftState() << ssCtrl); }
    TestSupport::TFormPtr<TProbeForm> Form;
};

TEST_F(ViewStateOnClipboard, IsOffByDefaultAndCtrlCAndCtrlVThenDoNothing) {
    EXPECT_FALSE(Form->ViewStateOnClipboard());
    Clipboard()->SetAsText(Turned);
    const std::string Before = Form->ViewState();
    Press('V');
    Clipboard()->SetAsText("words");
    Press('C');
    EXPECT_EQ(Form->ViewState(), Before);
    EXPECT_EQ(Clipboard()->AsText(), "words");
}

TEST_F(ViewStateOnClipboard, CtrlCCopiesTheViewStateAndCtrlVAppliesOne) {
    Form->SetViewStateOnClipboard(true);
    EXPECT_TRUE(Form->ViewStateOnClipboard());
    Press('C');
    EXPECT_EQ(Clipboard()->AsText(), Form->ViewState());
    Clipboard()->SetAsText(Turned);
    Press('V');
    EXPECT_EQ(Form->ViewState(), Turned);
    // Without Ctrl they are letters like any other.
    Clipboard()->SetAsText("words");
    TavrixTesting::SendKey(*Form, 'C');
    EXPECT_EQ(Clipboard()->AsText(), "words");
}

// A text that is no view state (ApplyViewState's refusals) changes nothing, and the keys work on.
TEST_F(ViewStateOnClipboard, ATextThatIsNoViewStateChangesNothing) {
    Form->SetViewStateOnClipboard(true);
    const std::string Before = Form->ViewState();
    for (const char *Text : {"", "words", "phi=1",
                             "phi=nan theta=0 distance=10 shiftx=0 shifty=0 "
                             "speedphi=0 speedtheta=0 damping=0.3 spinning=0"}) {
        Clipboard()->SetAsText(Text);
        Press('V');
        EXPECT_EQ(Form->ViewState(), Before) << Text;
    }
    Clipboard()->SetAsText(Turned);
    Press('V');
    EXPECT_EQ(Form->ViewState(), Turned);
}

} // namespace
