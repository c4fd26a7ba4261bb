#include "TestSupport.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace TestSupport {

TBoxLog &Boxes() {
    static TBoxLog Log;
    return Log;
}

TFrames &Frames() {
    static TFrames Log;
    return Log;
}

std::uint32_t TFrames::PixelAt(int X, int Y) const {
    const size_t At = (static_cast<size_t>(Height - 1 - Y) * Width + X) * 4;
    if (Rgba.size() < At + 4)
        return 0xFFFFFFFF;
    return Rgba[At] | (Rgba[At + 1] << 8) | (Rgba[At + 2] << 16);
}

void InstallDefaultBoxAnswerer() {
    TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &Box) {
        Boxes().Texts.push_back(Box.Text);
        return true;
    });
}

int Shell(const std::string &Command) {
    return std::system(Command.c_str());
}

namespace {

void CaptureFrame() {
    TFrames &Log = Frames();
    ++Log.Count;
    if (!Log.Capture)
        return;
    GLint Viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, Viewport);
    Log.Width = Viewport[2];
    Log.Height = Viewport[3];
    Log.Rgba.assign(static_cast<size_t>(Log.Width) * Log.Height * 4, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Log.Width, Log.Height, GL_RGBA, GL_UNSIGNED_BYTE, Log.Rgba.data());
}

class TDisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Numbers in captions are pinned to "." unless a test says otherwise.
        Application->Initialize();
        FormatSettings.DecimalSeparator = ".";
        InstallDefaultBoxAnswerer();
        TavrixTesting::SetBeforeSwap(CaptureFrame);
    }
};

} // namespace
} // namespace TestSupport

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestSupport::TDisplayEnvironment);
    return RUN_ALL_TESTS();
}
