// The real program in automatic mode, in real time, with faults injected before its sink:
// how long the music stops and how long the window stops answering. Each test prints its
// figures as "FIGURE <fault>: ..." lines.

#include "BlackBox.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using blackbox::nowMs;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test_never_silent";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

constexpr std::int64_t kAnswerTimeoutMs = 15'000;

class NeverSilent : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        ASSERT_TRUE(run.start()) << "the program did not start; see " << folder();
        ASSERT_TRUE(run.startPlaying()) << "nothing was heard; see " << folder();
    }

    void TearDown() override {
        if (HasFailure())
            std::cout << "run folder: " << folder() << "\n";
    }

    std::string folder() const { return run.folder().toStdString(); }

    // A deck heard alone for a while, the one a fault is aimed at.
    int soloDeck() {
        const std::optional<int> deck = run.waitForSoloDeck(2'000, 90'000);
        EXPECT_TRUE(deck.has_value()) << "no deck was heard alone";
        return deck.value_or(1);
    }

    // Lets the program play for `ms`, asking its window for an answer every second
    // meanwhile; notes the slowest answer.
    void watch(std::int64_t ms) {
        const std::int64_t until = nowMs() + ms;
        while (nowMs() < until) {
            const std::int64_t asked = nowMs();
            if (!run.drive(QStringLiteral("answer yes"), kAnswerTimeoutMs)) {
                slowestAnswer = std::max(slowestAnswer, nowMs() - asked);
                ADD_FAILURE() << "the window did not answer within " << kAnswerTimeoutMs << " ms";
                return;
            }
            slowestAnswer = std::max(slowestAnswer, nowMs() - asked);
            blackbox::sleepMs(std::max<std::int64_t>(0, asked + 1'000 - nowMs()));
        }
    }

    struct Figures {
        std::int64_t silence = 0;
        std::int64_t windowStall = 0;
    };
    Figures report(const char* fault, std::int64_t from, std::int64_t to) {
        const Figures f{run.longestSilence(from, to), run.longestWindowStall(from, to)};
        std::cout << "FIGURE " << fault << ": longest silence " << f.silence
                  << " ms, longest window stall " << f.windowStall << " ms, slowest answer "
                  << slowestAnswer << " ms (over " << (to - from) / 1000 << " s)\n";
        RecordProperty("longest_silence_ms", static_cast<int>(f.silence));
        RecordProperty("longest_window_stall_ms", static_cast<int>(f.windowStall));
        return f;
    }

    // Quits as an operator does; the program must end promptly, whatever its graphs do.
    void quitPromptly() {
        const std::optional<std::int64_t> took = run.quit(20'000);
        ASSERT_TRUE(took.has_value()) << "the program did not end after Quit";
        std::cout << "FIGURE quit: " << *took << " ms\n";
    }

    blackbox::TuvalRun run;
    std::int64_t slowestAnswer = 0;
};

TEST_F(NeverSilent, PlaysOnThroughHandOvers) {
    const std::int64_t from = nowMs();
    watch(45'000);
    const Figures f = report("none", from, nowMs());
    EXPECT_LT(f.silence, 1'000);
    quitPromptly();
}

TEST_F(NeverSilent, DISABLED_StalledStreamIsTakenOver) {
    const int deck = soloDeck();
    const std::int64_t from = run.cue("stall " + std::to_string(deck));
    watch(20'000);
    const Figures f = report("stall", from, nowMs());
    run.cue("go " + std::to_string(deck));
    EXPECT_LT(f.silence, 6'000);
    quitPromptly();
}

TEST_F(NeverSilent, DISABLED_StreamStoppedForGoodIsTakenOver) {
    const int deck = soloDeck();
    const std::int64_t from = run.cue("hang " + std::to_string(deck));
    watch(40'000);
    const Figures f = report("permanent stall", from, nowMs());
    EXPECT_LT(f.silence, 6'000);
    quitPromptly();
}

TEST_F(NeverSilent, DISABLED_OutputErrorResumesTheTitle) {
    const int deck = soloDeck();
    const std::int64_t from = run.cue("fail " + std::to_string(deck));
    watch(20'000);
    const Figures f = report("output error", from, nowMs());
    EXPECT_LT(f.silence, 4'000);
    quitPromptly();
}

TEST_F(NeverSilent, DISABLED_OutageOfBothDecksEndsWithTheMusicBack) {
    soloDeck();
    const std::int64_t from = run.cue("outage 0");
    watch(12'000);
    run.cue("back 0");
    watch(30'000);
    const Figures f = report("12-s outage of both decks", from, nowMs());
    // The outage, then at most one retry delay.
    EXPECT_LT(f.silence, 12'000 + 16'000 + 2'000);
    quitPromptly();
}

} // namespace
