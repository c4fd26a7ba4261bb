// The benchmarks' figures for docs/benchmarks.md. tools/run-benchmarks.sh names a file in
// TAVRIX_BENCH_REPORT; each benchmark appends its section there as Markdown, and prints the same
// text, so that a run by hand shows what the report will say.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace BenchReport {

inline std::string Format(const char *Pattern, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char *Pattern, ...) {
    char Text[2048];
    va_list Arguments;
    va_start(Arguments, Pattern);
    std::vsnprintf(Text, sizeof Text, Pattern, Arguments);
    va_end(Arguments);
    return Text;
}

inline void Append(const std::string &Markdown) {
    std::fputs(Markdown.c_str(), stdout);
    std::fflush(stdout);
    const char *Path = std::getenv("TAVRIX_BENCH_REPORT");
    if (!Path || !*Path)
        return;
    if (std::FILE *File = std::fopen(Path, "a")) {
        std::fputs(Markdown.c_str(), File);
        std::fclose(File);
    }
}

inline double Median(std::vector<double> Values) {
    if (Values.empty())
        return NAN;
    std::sort(Values.begin(), Values.end());
    const size_t Middle = Values.size() / 2;
    return Values.size() % 2 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

// The value below which the given share of the values lie (nearest rank).
inline double Quantile(std::vector<double> Values, double Share) {
    if (Values.empty())
        return NAN;
    std::sort(Values.begin(), Values.end());
    const auto Rank = static_cast<size_t>(std::ceil(Share * static_cast<double>(Values.size())));
    return Values[std::clamp<size_t>(Rank, 1, Values.size()) - 1];
}

} // namespace BenchReport
