// The names of the corpus tests' cases, made of each file's path.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

// A case's name: its file's path within the corpus, or "fuzz_found_" and the file's name for a
// fuzz-found file (given by its full path), every character but letters and digits made "_".
template <class TFile> std::string CorpusTestName(const testing::TestParamInfo<TFile> &Info) {
    std::string Name =
        std::filesystem::path(Info.param.Path).is_absolute()
            ? "fuzz_found_" + std::filesystem::path(Info.param.Path).filename().string()
            : Info.param.Path;
    std::replace_if(
        Name.begin(), Name.end(), [](unsigned char C) { return !std::isalnum(C); }, '_');
    return Name;
}
