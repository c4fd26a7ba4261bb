// What the view form adds to a frame of the demo. Needs a display: run it on the test display,
//     tools/with-xvfb.sh build/bench/viewform/demo_frame_bench
//
// DemoFrameAgainstBareGL: TForm1::RenderFrame against the same GL calls issued bare on the
// form's own window and context, interleaved frame by frame so that both see the same machine.
// DragStepAgainstFrame: a left-button move sent through the form's hook (turn, frame, swap)
// against a bare RenderFrame. The counters give both times per frame and their ratio; the
// section for docs/benchmarks.md (medians) is printed after the table.
#include "BenchReport.h"
#include "TavrixTesting.h"
#include "Unit1.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class TBenchForm : public TForm1 {
public:
    using TForm1::FDeviceContext;
    using TForm1::FDistance;
    using TForm1::FPhi;
    using TForm1::FRotationTimer;
    using TForm1::FTheta;
    using TForm1::TForm1;
};

TBenchForm *Form = nullptr;

// RenderFrame and DrawSphere of the demo in its present state, written out call by call.
void BareFrame() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0, 0, Form->FDistance, 0, 0, 0, 0, 1, 0);
    glTranslatef(0, 0, 0);
    glRotatef(Form->FPhi, 0, 1, 0);
    glRotatef(Form->FTheta, 1, 0, 0);
    glEnable(GL_TEXTURE_2D);
    glColor4ub(255, 255, 255, 255);
    glRotatef(90, 1, 0, 0);
    GLUquadric *Sphere = gluNewQuadric();
    gluQuadricDrawStyle(Sphere, GLU_FILL);
    gluQuadricTexture(Sphere, GL_TRUE);
    gluSphere(Sphere, 1.0, 30, 30);
    gluQuadricTexture(Sphere, GL_FALSE);
    gluDeleteQuadric(Sphere);
    glDisable(GL_TEXTURE_2D);
    glFlush();
    SwapBuffers(Form->FDeviceContext);
}

// The pixels of the frame that Draw swaps, read back from the back buffer before the swap.
std::vector<std::uint8_t> PixelsOf(const std::function<void()> &Draw) {
    std::vector<std::uint8_t> Rgba(static_cast<size_t>(Form->ClientWidth()) * Form->ClientHeight() *
                                   4);
    TavrixTesting::SetBeforeSwap([&Rgba] {
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Form->ClientWidth(), Form->ClientHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                     Rgba.data());
    });
    Draw();
    TavrixTesting::SetBeforeSwap(nullptr);
    return Rgba;
}

double SecondsOf(const std::function<void()> &Work) {
    const auto Start = Clock::now();
    Work();
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

// Every iteration's times in ms, by benchmark: the report's medians.
struct TTimes {
    std::vector<double> Measured, Baseline;
};
std::map<std::string, TTimes> Times;

// Runs Measured and Baseline in turn each iteration; the iteration time is Measured's.
void Interleaved(benchmark::State &State, const char *Name, const std::function<void()> &Measured,
                 const std::function<void()> &Baseline) {
    double MeasuredSeconds = 0, BaselineSeconds = 0;
    TTimes &Kept = Times[Name];
    for (auto _ : State) {
        const double Seconds = SecondsOf(Measured);
        const double Base = SecondsOf(Baseline);
        BaselineSeconds += Base;
        MeasuredSeconds += Seconds;
        Kept.Measured.push_back(Seconds * 1e3);
        Kept.Baseline.push_back(Base * 1e3);
        State.SetIterationTime(Seconds);
    }
    const auto PerIteration = benchmark::Counter::kAvgIterations;
    State.counters["measured_ms"] = benchmark::Counter(MeasuredSeconds * 1e3, PerIteration);
    State.counters["baseline_ms"] = benchmark::Counter(BaselineSeconds * 1e3, PerIteration);
    State.counters["ratio"] = MeasuredSeconds / BaselineSeconds;
}

void DemoFrameAgainstBareGL(benchmark::State &State) {
    Interleaved(
        State, "DemoFrameAgainstBareGL", [] { Form->RenderFrame(); }, BareFrame);
}

void DragStepAgainstFrame(benchmark::State &State) {
    const int X = Form->ClientWidth() / 2, Y = Form->ClientHeight() / 2;
    Form->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
    int Step = 0;
    Interleaved(
        State, "DragStepAgainstFrame",
        [&] {
            // Back and forth by a pixel: every move turns the sphere and draws a frame.
            Form->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(X + (++Step % 2), Y));
        },
        [] { Form->RenderFrame(); });
    Form->Perform(WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
}

BENCHMARK(DemoFrameAgainstBareGL)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(DragStepAgainstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // The demo's folder, where its texture lies.
    if (chdir(TAVRIX_DEMO_FOLDER) != 0)
        return 1;
    Application->Initialize();
    // A notice (the texture missing) is answered at once, and noted.
    static bool NoticeShown = false;
    TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &) {
        NoticeShown = true;
        return true;
    });
    Form = NewForm<TBenchForm>(nullptr);
    benchmark::AddCustomContext("texture", NoticeShown ? "missing" : "loaded");
    Form->FRotationTimer->SetEnabled(false);
    Form->Show();
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    // The baseline is only fair while it draws exactly the demo's picture.
    if (PixelsOf([] { Form->RenderFrame(); }) != PixelsOf(BareFrame)) {
        std::fprintf(stderr, "The bare frame differs from the demo's frame.\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Form;

    using BenchReport::Median;
    std::string Text = "### A frame of the demo\n\n| benchmark | measured | ms | baseline | ms | "
                       "ratio | frames |\n| --- | --- | ---: | --- | ---: | ---: | ---: |\n";
    const struct {
        const char *Name, *Measured, *Baseline;
    } Rows[] = {{"DemoFrameAgainstBareGL", "`TForm1::RenderFrame`",
                 "the same GL calls, bare, on the form's window"},
                {"DragStepAgainstFrame", "a left-drag `WM_MOUSEMOVE` through `Perform`",
                 "a bare `RenderFrame`"}};
    for (const auto &Row : Rows)
        if (const auto Kept = Times.find(Row.Name); Kept != Times.end()) {
            const double M = Median(Kept->second.Measured), B = Median(Kept->second.Baseline);
            Text += BenchReport::Format("| `%s` | %s | %.3f | %s | %.3f | %.3f | %zu |\n", Row.Name,
                                        Row.Measured, M, Row.Baseline, B, M / B,
                                        Kept->second.Measured.size());
        }
    BenchReport::Append(Text + "\n");
    return 0;
}
