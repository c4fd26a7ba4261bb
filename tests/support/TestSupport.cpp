/*
 * Before the first test, the registered environment initialises the application, then installs the
 * box answerer and the frame log. Both logs are function-local statics, created on first use and
 * shared by all tests in the program, so entries last until cleared. Googletest owns and deletes
 * the environment.
 */
#include "TestSupport.h"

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

void InstallDefaultBoxAnswerer() {
    Boxes().Install();
}

int Shell(const std::string &Command) {
    return std::system(Command.c_str());
}

namespace {

class TDisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Numbers in captions are pinned to "." unless a test says otherwise.
        Application->Initialize();
        FormatSettings.DecimalSeparator = ".";
        InstallDefaultBoxAnswerer();
        Frames().Install();
    }
};

} // namespace
} // namespace TestSupport

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestSupport::TDisplayEnvironment);
    return RUN_ALL_TESTS();
}
