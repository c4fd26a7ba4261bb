// The demo opens "tekstura.jpg" in its working folder: a test runs in a fresh folder of its
// own, with or without the texture, and leaves it (removed) when done.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class TWorkingFolder {
public:
    TWorkingFolder()
        : FFolder(std::filesystem::temp_directory_path() /
                  ("tavrix-demo-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          FPrevious(std::filesystem::current_path()) {
        std::filesystem::create_directories(FFolder);
        std::filesystem::current_path(FFolder);
    }
    ~TWorkingFolder() {
        std::filesystem::current_path(FPrevious);
        std::filesystem::remove_all(FFolder);
    }
    TWorkingFolder(const TWorkingFolder &) = delete;
    TWorkingFolder &operator=(const TWorkingFolder &) = delete;

    static void CopyDemoTexture() {
        std::filesystem::copy_file(TAVRIX_DEMO_TEXTURE, "tekstura.jpg");
    }

private:
    std::filesystem::path FFolder, FPrevious;
};
