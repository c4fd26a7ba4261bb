// Exceptions thrown by handlers while the application's loop dispatches their message or tick:
// each one is handled at its message (OnException, or ShowException's box) and the loop goes
// on; one exception box at a time, the rest on standard error. Portable: the same on Windows.
#include "RecordingForm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Runs Application->ProcessMessages until Done answers true or the time is up; whether Done
// ended it.
bool ProcessUntil(const std::function<bool()> &Done, Clock::duration Timeout = EventTimeout) {
    const auto Deadline = Clock::now() + Timeout;
    while (!Done()) {
        if (Clock::now() >= Deadline)
            return false;
        Application->ProcessMessages();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// While it lives, what the process writes on standard error goes into a file; Text() reads it.
class TCapturedStandardError {
public:
    TCapturedStandardError() : FFile(std::tmpfile()) {
        std::fflush(stderr);
        FSaved = dup(2);
        if (!FFile || FSaved < 0 || dup2(fileno(FFile), 2) < 0)
            ADD_FAILURE() << "cannot capture standard error";
    }
    ~TCapturedStandardError() {
        Restore();
        if (FFile)
            std::fclose(FFile);
    }
    TCapturedStandardError(const TCapturedStandardError &) = delete;
    TCapturedStandardError &operator=(const TCapturedStandardError &) = delete;

    // Everything written so far; standard error is the process's own again afterwards.
    std::string Text() {
        Restore();
        std::string Written;
        if (!FFile)
            return Written;
        std::rewind(FFile);
        char Buffer[4096];
        for (size_t Read; (Read = std::fread(Buffer, 1, sizeof Buffer, FFile)) > 0;)
            Written.append(Buffer, Read);
        return Written;
    }

private:
    void Restore() {
        if (FSaved < 0)
            return;
        std::fflush(stderr);
        dup2(FSaved, 2);
        close(FSaved);
        FSaved = -1;
    }

    std::FILE *FFile;
    int FSaved = -1;
};

// The program's handler of exceptions, for the life of the object.
class TOnException {
public:
    explicit TOnException(std::function<void(Exception &)> Handler) {
        Application->OnException = std::move(Handler);
    }
    ~TOnException() { Application->OnException = nullptr; }
    TOnException(const TOnException &) = delete;
    TOnException &operator=(const TOnException &) = delete;
};

class HandlerExceptionTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::Boxes().Clear(); }
    void TearDown() override { TestSupport::InstallDefaultBoxAnswerer(); }
};

struct TThrowCase {
    const char *Why;
    void (*Throw)();
    const char *Shown; // the text of the box
};

// A class of the standard family whose what() is faulty.
struct TNullWhat : std::exception {
    const char *what() const noexcept override { return nullptr; }
};

const TThrowCase ThrowCases[] = {
    {"an Exception", [] { throw Exception("Nie można zapisać klatki"); },
     "Nie można zapisać klatki"},
    {"a std::exception", [] { throw std::runtime_error("Brak pamięci na teksturę"); },
     "Brak pamięci na teksturę"},
    {"a std::exception without words", [] { throw TNullWhat(); }, ""},
    // Shown as the entry point shows one: an empty message.
    {"an int", [] { throw 7; }, ""},
};

// Runs a 10 ms timer, whose first tick throws as the case says, through ProcessMessages: true
// when a second tick came after it.
bool TicksAgainAfterThrowing(const TThrowCase &Case) {
    TTimer Timer(nullptr);
    int Ticks = 0;
    Timer.SetInterval(10);
    Timer.SetOnTimer([&](TObject *) {
        if (++Ticks == 1)
            Case.Throw();
    });
    return ProcessUntil([&] { return Ticks >= 2; });
}

// A timer's tick in ProcessMessages: the box shows the exception, the next tick comes.
TEST_F(HandlerExceptionTest, ATicksExceptionIsShownInABoxAndTheNextTickComes) {
    for (const TThrowCase &Case : ThrowCases) {
        SCOPED_TRACE(Case.Why);
        TestSupport::Boxes().Clear();
        EXPECT_TRUE(TicksAgainAfterThrowing(Case));
        EXPECT_EQ(TestSupport::Boxes().Texts, std::vector<AnsiString>{Case.Shown});
    }
}

// A form's message from the window system's queue (real wheel events) in ProcessMessages.
TEST_F(HandlerExceptionTest, AFormsMessageThatThrowsIsShownAndTheNextMessageArrives) {
    auto Form = TestSupport::MakeForm<TRecordingForm>();
    Form->Handle();
    int Notches = 0;
    Form->OnMessage = [&](const TMessage &Message) {
        if (Message.Msg == WM_MOUSEWHEEL && ++Notches == 1)
            throw Exception("pierwszy ząbek");
    };
    TavrixTesting::PushWheelSteps(*Form, WM_MOUSEWHEEL, {1, 1});
    EXPECT_TRUE(ProcessUntil([&] { return Notches >= 2; }));
    EXPECT_EQ(TestSupport::Boxes().Texts, std::vector<AnsiString>{"pierwszy ząbek"});
}

// A paint that throws leaves no window waiting for its paint: the next comes only when the
// window system has something to show again, not at every turn of the loop.
TEST_F(HandlerExceptionTest, APaintThatThrowsIsNotAskedForAgainAndAgain) {
    auto Form = TestSupport::MakeForm<TRecordingForm>();
    int Paints = 0;
    Form->OnMessage = [&](const TMessage &Message) {
        if (Message.Msg == WM_PAINT) {
            ++Paints;
            throw Exception("farba");
        }
    };
    Form->Show();
    EXPECT_TRUE(ProcessUntil([&] { return Paints > 0; }));
    // The frame's fit after the show may ask for a paint or two more.
    ProcessUntil([] { return false; }, 500ms);
    EXPECT_LT(Paints, 10);
    EXPECT_EQ(TestSupport::Boxes().Texts.size(), static_cast<size_t>(Paints));
}

// The program's own handler gets every exception, no box opens.
TEST_F(HandlerExceptionTest, OnExceptionReceivesTheExceptionInsteadOfABox) {
    for (const TThrowCase &Case : ThrowCases) {
        SCOPED_TRACE(Case.Why);
        std::vector<AnsiString> Received;
        const TOnException Handler([&](Exception &E) { Received.push_back(E.Message()); });
        EXPECT_TRUE(TicksAgainAfterThrowing(Case));
        EXPECT_EQ(Received, std::vector<AnsiString>{Case.Shown});
        EXPECT_TRUE(TestSupport::Boxes().Texts.empty());
    }
}

// A handler that throws at every tick: while the first box is open (its own loop runs the
// ticks) the others go to standard error, one line each; once it is closed, the next exception
// opens a box again. No exception is lost.
TEST_F(HandlerExceptionTest, WhileAnExceptionsBoxIsOpenFurtherExceptionsGoToStandardError) {
    std::set<AnsiString> Boxes; // the boxes asked about, by their texts (each tick's is its own)
    bool FirstClosed = false;
    const auto OpenFor = Clock::now() + 300ms;
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &Box) {
        Boxes.insert(Box.Text);
        // The first box stays open for a while, as if a user were reading it.
        if (Boxes.size() == 1 && Clock::now() < OpenFor)
            return false;
        FirstClosed = true;
        return true;
    });
    TTimer Timer(nullptr);
    int Ticks = 0, AfterClosing = 0;
    Timer.SetInterval(10);
    Timer.SetOnTimer([&](TObject *) {
        ++Ticks;
        if (FirstClosed && ++AfterClosing == 1)
            Timer.SetEnabled(false);
        throw Exception("tick " + std::to_string(Ticks));
    });
    TCapturedStandardError Error;
    EXPECT_TRUE(ProcessUntil([&] { return !Timer.Enabled(); }));
    const std::string Lines = Error.Text();

    ASSERT_GE(Ticks, 3) << "no tick came while the first box was open";
    EXPECT_EQ(Boxes, (std::set<AnsiString>{"tick 1", "tick " + std::to_string(Ticks)}));
    std::string Expected;
    for (int Tick = 2; Tick < Ticks; ++Tick)
        Expected += "tavrix: tick " + std::to_string(Tick) + "\n";
    EXPECT_EQ(Lines, Expected);
}

// An exception's text of several lines is one line on standard error.
TEST_F(HandlerExceptionTest, ShowExceptionWhileItsBoxIsOpenWritesOneLine) {
    std::string Lines;
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &) {
        TCapturedStandardError Error;
        Exception Second("drugi\nwiersz");
        Application->ShowException(&Second);
        Lines = Error.Text();
        return true;
    });
    Exception First("pierwszy");
    Application->ShowException(&First);
    EXPECT_EQ(Lines, "tavrix: drugi wiersz\n");
}

} // namespace
