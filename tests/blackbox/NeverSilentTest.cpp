// The real program in automatic mode, in real time, with faults injected before its sink:
// how long the music stops and how long the window stops answering. Each test prints its
// figures as "FIGURE <fault>: ..." lines.

#include "BlackBox.h"

#include <QCoreApplication>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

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

    // How many journal lines hold the text.
    int lines(const std::string& text) const {
        const std::vector<std::string> journal = run.journal();
        return static_cast<int>(std::count_if(journal.begin(), journal.end(), [&](const auto& l) {
            return l.find(text) != std::string::npos;
        }));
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

std::string deckText(const char* format, int deck, int other = 0) {
    std::string text = format;
    text.replace(text.find("%d"), 2, std::to_string(deck));
    if (other != 0)
        text.replace(text.find("%d"), 2, std::to_string(other));
    return text;
}

// The stream stops and would go on when told: the other deck takes over after the stall
// watch's 3 s, and the stalled graph is given up.
TEST_F(NeverSilent, StalledStreamIsTakenOver) {
    const int deck = soloDeck();
    const std::int64_t from = run.cue("stall " + std::to_string(deck));
    watch(20'000);
    const Figures f = report("stall", from, nowMs());
    run.cue("go " + std::to_string(deck));
    EXPECT_LT(f.silence, 6'000);
    EXPECT_EQ(lines(deckText("Piste %d bloquée : la piste %d prend la suite", deck, 3 - deck)), 1);
    quitPromptly();
}

// The stream stops for good, as a read on a dead network mount: the same, and neither the
// window nor the quit ever waits for it.
TEST_F(NeverSilent, StreamStoppedForGoodIsTakenOver) {
    const int deck = soloDeck();
    const std::int64_t from = run.cue("hang " + std::to_string(deck));
    watch(40'000);
    const Figures f = report("permanent stall", from, nowMs());
    EXPECT_LT(f.silence, 6'000);
    EXPECT_EQ(lines(deckText("Piste %d bloquée : la piste %d prend la suite", deck, 3 - deck)), 1);
    quitPromptly();
}

// The output fails under the deck heard, once: its graph is built again after the first
// retry delay and the same title plays on from where it was.
TEST_F(NeverSilent, OutputErrorResumesTheTitle) {
    const int deck = soloDeck();
    const std::int64_t from = run.cue("fail " + std::to_string(deck));
    watch(20'000);
    const Figures f = report("output error", from, nowMs());
    EXPECT_LT(f.silence, 4'000);
    EXPECT_EQ(lines(deckText("Sortie audio indisponible sur la piste %d", deck)), 1);
    EXPECT_EQ(lines(deckText("Sortie audio rétablie sur la piste %d", deck)), 1);
    const std::vector<blackbox::HeardBuffer> heard = run.heard();
    EXPECT_TRUE(std::any_of(
        heard.begin(), heard.end(),
        [&](const auto& b) { return b.deck == deck && b.at > from + 200 && b.at < from + 5'000; }))
        << "deck " << deck << " was not heard again";
    quitPromptly();
}

// Both decks' output goes for 12 s (the sound server restarts), then comes back.
TEST_F(NeverSilent, OutageOfBothDecksEndsWithTheMusicBack) {
    soloDeck();
    const std::int64_t from = run.cue("outage 0");
    watch(12'000);
    run.cue("back 0");
    watch(30'000);
    const Figures f = report("12-s outage of both decks", from, nowMs());
    // The outage, then at most one retry delay.
    EXPECT_LT(f.silence, 12'000 + 16'000 + 2'000);
    const int down = lines("Sortie audio indisponible");
    EXPECT_GE(down, 1);
    EXPECT_LE(down, 2);
    EXPECT_EQ(lines("Sortie audio rétablie"), down);
    quitPromptly();
}

} // namespace
