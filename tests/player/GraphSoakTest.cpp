// Loads, plays, seeks, pauses and clears one deck a thousand times; the live heap must not
// grow. Run by hand: ctest -L soak.

#include "player/DeckEngine.h"
#include "support/EventLoopWait.h"
#include "support/MediaFixtures.h"
#include "tap/Media.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime: bytes the program holds, without ASan's quarantine.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Measures memory the program holds. Under AddressSanitizer it uses the sanitizer's count, which
// leaves out quarantined blocks. Otherwise it uses glibc's bytes in use from mallinfo2.
std::size_t liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

using support::waitFor;

TEST(GraphSoak, ThousandCyclesKeepTheHeapFlat) {
    int argc = 1;
    char name[] = "test_graph_soak";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ASSERT_TRUE(tap::initialiseMedia());
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("a.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("b.mp3"));
    ASSERT_TRUE(support::writeWav(wav, 44100, 2, 0.5));
    ASSERT_TRUE(support::encodeMp3(wav, mp3));

    player::TDeckEngine deck(QStringLiteral("Piste1"));
    deck.Compressor().setEnabled(true);
    deck.Equalizer().SetEnabled(true);
    int paused = 0;
    deck.SetEventHandler([&](player::TDeckEvent event, const base::TResult<>&) {
        if (event == player::TDeckEvent::PauseCompleted)
            ++paused;
    });
    deck.SetActive(true);

    // TUVAL_SOAK_CYCLES shortens or lengthens a run by hand.
    const char* cycles = std::getenv("TUVAL_SOAK_CYCLES");
    // A non-numeric or small value is raised to 10 cycles: "abc" parses as 0 and becomes 10.
    const int kCycles = cycles != nullptr ? std::max(10, std::atoi(cycles)) : 1000;
    // The baseline is taken after the first tenth of the cycles (the 100th of 1000), so
    // allocations made once in early cycles do not count as growth.
    const int kSettled = kCycles / 10;
    std::size_t settled = 0;
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_TRUE(deck.RenderFile(i % 2 ? mp3 : wav).Ok()) << "cycle " << i;
        ASSERT_TRUE(deck.Play().Ok()) << "cycle " << i;
        // Waits until the graph reports a position past 100'000. No position counts as 0, so the
        // wait lasts until waitFor gives up.
        ASSERT_TRUE(waitFor([&] { return deck.Graph().CurrentPosition().value_or(0) > 100'000; }))
            << "cycle " << i;
        deck.SeekToStart();
        // Pause completion is seen only through the event counter, so its value is kept before the
        // call.
        const int before = paused;
        ASSERT_TRUE(deck.Pause().Ok()) << "cycle " << i;
        ASSERT_TRUE(waitFor([&] { return paused > before; })) << "cycle " << i;
        deck.ClearGraph();
        // Lets queued events from the cleared graph run before the heap is measured.
        QCoreApplication::processEvents();
        if (i + 1 == kSettled)
            settled = liveHeapBytes();
    }
    const std::size_t final = liveHeapBytes();
    // Computed in double so that a shrinking heap gives a negative growth instead of wrapping
    // around in size_t.
    const double growth = static_cast<double>(final) - static_cast<double>(settled);
    RecordProperty("heap_growth_bytes", std::to_string(growth));
    // Allows less than 1 MiB of growth between the settled baseline and the end.
    EXPECT_LT(growth, 1024.0 * 1024) << "live heap grew from " << settled << " to " << final;
}

} // namespace
