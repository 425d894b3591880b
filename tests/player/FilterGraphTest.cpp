/*
 * Exercises the playback graph behind each deck and the tap filter joined to it, on generated WAV
 * and MP3 files. It covers the volume and balance mapping, refusals while inactive, rendering and
 * playing through the tap, engine events on the application thread, failure messages, seek
 * flushes, visual data timing and the deck engine's processing order in a GStreamer harness. The
 * fixture's suite setup makes the single QCoreApplication, starts the media layer and writes the
 * shared files into one temporary directory, which teardown deletes; path() works only between the
 * two. The Deck helper collects what the tap and the graph report, so each test can wait on it
 * with waitFor.
 */
#include "player/FilterGraph.h"

#include "player/DeckEngine.h"
#include "support/EventLoopWait.h"
#include "support/MediaFixtures.h"
#include "tap/DCDSPFilter.h"
#include "tap/Media.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// One static QCoreApplication for the whole process; Deck's event handler compares the current
// thread against its thread.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test_filter_graph";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

using support::waitFor;

// One deck's engine parts, wired as the main window wires them.
struct Deck {
    player::TFilterGraph graph;
    tap::TDCDSPFilter filter;
    std::vector<int> events;
    // blocks and formatOk are atomics because the PCM callback updates them off the application
    // thread; the tests read seen only after the play has completed.
    std::atomic<int> blocks{0};
    std::atomic<bool> formatOk{true};
    dsp::DSStream seen{};
    bool eventsOnUiThread = true;

    Deck() {
        filter.setObjectName(QStringLiteral("Piste1Filter"));
        filter.SetDSPEnabled(true);
        // Each block passes through unchanged and must be whole frames of the stated format: a
        // stereo 16-bit frame is 4 bytes, so 4096 bytes pass and 4098 would clear formatOk.
        filter.SetOnPCMData(
            [this](QObject*, void*, std::uint32_t size, std::uint32_t& newSize, dsp::PDSStream s) {
                newSize = size;
                seen = *s;
                if (s->Size != size || size % (s->Channels * (s->Bits / 8)) != 0)
                    formatOk = false;
                ++blocks;
            });
        // Records every event id and clears eventsOnUiThread for good if any event arrives on
        // another thread.
        graph.OnDSEvent = [this](QObject*, int event, int, int) {
            eventsOnUiThread =
                eventsOnUiThread && QThread::currentThread() == application().thread();
            events.push_back(event);
        };
        // The filter is joined before the graph is activated, so the tap is part of the graph the
        // deck then builds.
        filter.SetFilterGraph(&graph);
        graph.SetActive(true);
    }
    bool saw(int event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    bool waitEvent(int event) {
        return waitFor([&] { return saw(event); });
    }
};

class FilterGraphTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        application();
        ASSERT_TRUE(tap::initialiseMedia());
        s_dir = new QTemporaryDir;
        // tone.wav and mono.wav last 600 and 400 ms; tone.mp3 is the same tone encoded.
        ASSERT_TRUE(support::writeWav(path("tone.wav"), 44100, 2, 0.6));
        ASSERT_TRUE(support::writeWav(path("mono.wav"), 22050, 1, 0.4));
        ASSERT_TRUE(support::encodeMp3(path("tone.wav"), path("tone.mp3")));
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir removes the directory with every file the tests wrote into
        // it.
        delete s_dir;
        s_dir = nullptr;
    }
    static QString path(const char* name) { return s_dir->filePath(QString::fromLatin1(name)); }
    static QTemporaryDir* s_dir;
};
QTemporaryDir* FilterGraphTest::s_dir = nullptr;

// Volume is clamped to 0..10000 and becomes hundredths of a dB below full: 5000 gives -5000, that
// is -50 dB, a gain of 10^-2.5. The bottom of the range gives a gain of exactly 0, not 10^-5.
TEST(VolumeMapping, ClampsAndSendsHundredthsOfADecibel) {
    struct Case {
        int volume;
        int hundredths;
        double gain;
    };
    const Case cases[] = {{12000, 0, 1.0},
                          {10000, 0, 1.0},
                          {5000, -5000, std::pow(10.0, -2.5)},
                          {0, -10000, 0.0},
                          {-5, -10000, 0.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(player::VolumeToHundredthsDb(c.volume), c.hundredths) << c.volume;
        EXPECT_NEAR(player::HundredthsDbToGain(player::VolumeToHundredthsDb(c.volume)), c.gain,
                    1e-9)
            << c.volume;
    }
    EXPECT_DOUBLE_EQ(player::BalanceToPanorama(0), 0.0);
    EXPECT_NEAR(player::BalanceToPanorama(-10000), -1.0, 1e-9); // right side silent
    EXPECT_NEAR(player::BalanceToPanorama(2000), 0.9, 1e-9);    // left side at -20 dB
}

// Before SetActive(true) each call fails with kE_UNEXPECTED, ClearGraph changes nothing, and
// volume and balance are clamped at both ends.
TEST_F(FilterGraphTest, InactiveGraphReportsNothingAndIgnoresClear) {
    player::TFilterGraph graph;
    EXPECT_EQ(graph.State(), player::TDeckState::Uninitialized);
    EXPECT_EQ(graph.Duration(), 0u);
    graph.ClearGraph();
    EXPECT_EQ(graph.State(), player::TDeckState::Uninitialized);
    const base::TResult<> results[] = {graph.RenderFile(path("tone.wav")), graph.Play(),
                                       graph.Pause(), graph.Stop()};
    for (const base::TResult<>& result : results) {
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(result.Error().code, player::kE_UNEXPECTED);
    }
    graph.SetVolume(12000);
    EXPECT_EQ(graph.Volume(), 10000);
    graph.SetVolume(-5);
    EXPECT_EQ(graph.Volume(), 0);
    graph.SetBalance(-20000);
    EXPECT_EQ(graph.Balance(), -10000);
}

// Settings made before the render reach the engine the render builds; volume 0 then gives a gain
// of exactly 0.
TEST_F(FilterGraphTest, VolumeAndBalanceReachTheEngineAndSurviveARender) {
    Deck deck;
    deck.graph.SetVolume(5000);
    deck.graph.SetBalance(2000);
    ASSERT_TRUE(deck.graph.RenderFile(path("tone.wav")).Ok());
    EXPECT_NEAR(deck.graph.EngineGain(), std::pow(10.0, -2.5), 1e-6);
    EXPECT_NEAR(deck.graph.EnginePanorama(), 0.9, 1e-6);
    deck.graph.SetVolume(0);
    EXPECT_EQ(deck.graph.EngineGain(), 0.0);
}

struct PlayCase {
    const char* file;
    std::uint32_t rate;
    std::uint32_t channels;
};

// One deck plays all three files in turn, so each render must replace the previous title; events
// and the block count are reset per file, and seen holds the last block's format.
TEST_F(FilterGraphTest, PlaysWavAndMp3ThroughTheTap) {
    const PlayCase cases[] = {
        {"tone.wav", 44100, 2}, {"mono.wav", 22050, 1}, {"tone.mp3", 44100, 2}};
    Deck deck;
    for (const PlayCase& c : cases) {
        deck.events.clear();
        deck.blocks = 0;
        ASSERT_TRUE(deck.graph.RenderFile(path(c.file)).Ok()) << c.file;
        EXPECT_EQ(deck.graph.State(), player::TDeckState::Stopped);
        // The 44100-Hz files last 600 ms and the mono file 400 ms.
        EXPECT_NEAR(deck.graph.Duration(), c.rate == 44100 ? 600 : 400, 60) << c.file;
        EXPECT_TRUE(deck.graph.Play().Ok());
        EXPECT_EQ(deck.graph.State(), player::TDeckState::Playing);
        ASSERT_TRUE(deck.waitEvent(player::kEcComplete)) << c.file;
        EXPECT_GT(deck.blocks.load(), 0) << c.file;
        EXPECT_TRUE(deck.formatOk.load());
        EXPECT_EQ(deck.seen.SampleRate, c.rate) << c.file;
        EXPECT_EQ(deck.seen.Channels, c.channels) << c.file;
        EXPECT_TRUE(deck.seen.Bits == 16 || deck.seen.Bits == 32) << c.file;
        EXPECT_TRUE(deck.eventsOnUiThread);
    }
}

// The cueing pause after a render and a pause during play both raise kEcPaused, the second one
// exactly once.
TEST_F(FilterGraphTest, PauseRaisesEventFourteenOnTheUiThread) {
    Deck deck;
    ASSERT_TRUE(deck.graph.RenderFile(path("tone.wav")).Ok());
    deck.graph.Pause(); // the cueing pause after a load
    ASSERT_TRUE(deck.waitEvent(player::kEcPaused));
    EXPECT_EQ(deck.graph.State(), player::TDeckState::Paused);
    deck.events.clear();
    deck.graph.Play();
    // Waiting for a first block places the second pause while audio is flowing.
    ASSERT_TRUE(waitFor([&] { return deck.blocks.load() > 0; }));
    deck.graph.Pause();
    ASSERT_TRUE(deck.waitEvent(player::kEcPaused));
    EXPECT_EQ(std::count(deck.events.begin(), deck.events.end(), player::kEcPaused), 1);
    EXPECT_TRUE(deck.eventsOnUiThread);
}

// After a completed play and ClearGraph the tap still has a parent element, and a new render in
// another format still feeds it blocks.
TEST_F(FilterGraphTest, ClearGraphKeepsTheTapForTheNextRender) {
    Deck deck;
    ASSERT_TRUE(deck.graph.RenderFile(path("tone.wav")).Ok());
    deck.graph.Play();
    ASSERT_TRUE(deck.waitEvent(player::kEcComplete));
    deck.graph.ClearGraph();
    EXPECT_EQ(deck.graph.State(), player::TDeckState::Stopped);
    EXPECT_EQ(deck.graph.Duration(), 0u);
    EXPECT_NE(GST_OBJECT_PARENT(deck.filter.PlatformFilter()), nullptr);
    deck.blocks = 0;
    deck.events.clear();
    ASSERT_TRUE(deck.graph.RenderFile(path("tone.mp3")).Ok());
    deck.graph.Play();
    ASSERT_TRUE(deck.waitEvent(player::kEcComplete));
    EXPECT_GT(deck.blocks.load(), 0);
}

// Four ways a render can fail; each gives a non-empty text, a nonzero code and a message of the
// form "text ($hex).", and the deck stays stopped and takes a good file right after.
TEST_F(FilterGraphTest, FailedRendersCarryTheEngineMessageAndLeaveTheDeckUsable) {
    ASSERT_TRUE(support::writeFile(path("corrupt.mp3"), QByteArray(20000, '\x5a')));
    ASSERT_TRUE(
        support::writeFile(path("notes.txt"), QByteArray("Liste des titres\n").repeated(400)));
    QByteArray wav = support::wavBytes(44100, 2, 100, support::tone());
    // In a RIFF file bytes 8 to 11 hold the form type, so this breaks the WAVE marker while the
    // audio data stays as it was.
    wav[8] = 'X'; // not a WAVE header any more
    ASSERT_TRUE(support::writeFile(path("broken.wav"), wav));
    struct BadFile {
        const char* name;
        std::uint32_t code; // 0: any failure code
    };
    const BadFile bad[] = {{"corrupt.mp3", 0},
                           {"notes.txt", 0},
                           {"broken.wav", 0},
                           {"vanished.mp3", player::kFileNotFound}};
    const QRegularExpression form(QStringLiteral("^.+ \\(\\$[0-9a-f]+\\)\\.$"));
    Deck deck;
    for (const BadFile& file : bad) {
        const base::TResult<> result = deck.graph.RenderFile(path(file.name));
        ASSERT_FALSE(result.Ok()) << file.name << " rendered";
        EXPECT_FALSE(result.Error().text.isEmpty()) << file.name;
        EXPECT_TRUE(form.match(player::FailureMessage(result.Error())).hasMatch())
            << player::FailureMessage(result.Error()).toStdString();
        if (file.code != 0)
            EXPECT_EQ(result.Error().code, file.code) << file.name;
        else
            EXPECT_NE(result.Error().code, 0u) << file.name;
        EXPECT_EQ(deck.graph.State(), player::TDeckState::Stopped) << file.name;
        EXPECT_EQ(deck.graph.Duration(), 0u) << file.name;
        ASSERT_TRUE(deck.graph.RenderFile(path("tone.wav")).Ok()) << "after " << file.name;
    }
}

TEST_F(FilterGraphTest, DecodeErrorHalfWayEndsThePlayAndTheDeckGoesOn) {
    QFile mp3(path("tone.mp3"));
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
    QByteArray bytes = mp3.readAll();
    // Every third byte of the second half is overwritten, so the file renders but decoding breaks
    // midway; the play may then end as complete or as an abort.
    for (int i = bytes.size() / 2; i < bytes.size(); i += 3)
        bytes[i] = static_cast<char>(i * 31);
    ASSERT_TRUE(support::writeFile(path("halfbad.mp3"), bytes));
    Deck deck;
    ASSERT_TRUE(deck.graph.RenderFile(path("halfbad.mp3")).Ok());
    deck.graph.Play();
    ASSERT_TRUE(
        waitFor([&] { return deck.saw(player::kEcComplete) || deck.saw(player::kEcErrorAbort); }));
    deck.events.clear();
    ASSERT_TRUE(deck.graph.RenderFile(path("tone.wav")).Ok());
    deck.graph.Play();
    EXPECT_TRUE(deck.waitEvent(player::kEcComplete));
}

// Left channel: number of the 100-ms step; right channel: milliseconds into the step.
TEST_F(FilterGraphTest, VisualBlockIsTheAudioBeingHeard) {
    constexpr std::uint32_t kRate = 16000;
    ASSERT_TRUE(
        support::writeWav(path("steps.wav"), kRate, 2, 2.5, [](std::uint32_t f, std::uint32_t c) {
            const std::uint32_t ms = f * 1000 / kRate;
            return static_cast<std::int16_t>(c == 0 ? (ms / 100) * 1000 : ms % 100);
        }));
    Deck deck;
    std::vector<std::int64_t> offsets;
    deck.filter.OnVisualData = [&](QObject*, const void* buffer, std::uint32_t size,
                                   dsp::PDSStream) {
        const auto position = deck.graph.CurrentPosition();
        // Blocks before the position is known, or shorter than one stereo 16-bit frame of 4 bytes,
        // are skipped.
        if (!position || size < 4)
            return;
        const auto* s = static_cast<const std::int16_t*>(buffer);
        const std::int64_t heardMs = std::int64_t{s[0] / 1000} * 100 + s[1];
        // Positions count 10,000 units per ms, so each entry is how far, in ms, the visual block
        // lies from what the graph reports as playing.
        offsets.push_back(heardMs - *position / 10000);
    };
    deck.filter.SetVisualInterval(45);
    deck.filter.SetVisualEnabled(true);
    ASSERT_TRUE(deck.graph.RenderFile(path("steps.wav")).Ok());
    deck.graph.Play();
    ASSERT_TRUE(deck.waitEvent(player::kEcComplete));
    deck.filter.SetVisualEnabled(false);
    // A 2.5-s file at 45-ms visual blocks should give far more than ten.
    ASSERT_GT(offsets.size(), 10u);
    const auto [lo, hi] = std::minmax_element(offsets.begin(), offsets.end());
    // The extremes are stored as properties in the test report.
    RecordProperty("offset_ms_min", static_cast<int>(*lo));
    RecordProperty("offset_ms_max", static_cast<int>(*hi));
    for (std::int64_t d : offsets)
        EXPECT_LE(std::abs(d), 50) << "visual block " << d << " ms from the position";
}

TEST_F(FilterGraphTest, SeekFlushesTheTapAndTheEqualiserHook) {
    Deck deck;
    std::atomic<int> flushes{0};
    deck.filter.OnFlush = [&](QObject*) {
        ++flushes;
    };
    ASSERT_TRUE(deck.graph.RenderFile(path("tone.wav")).Ok());
    deck.graph.Play();
    ASSERT_TRUE(waitFor([&] { return deck.blocks.load() > 0; }));
    // Seeking during play must flush the tap at least once.
    deck.graph.SeekToStart();
    EXPECT_TRUE(waitFor([&] { return flushes.load() > 0; }));
}

// This handler replaces the Deck's own: it records the event and then throws every time; the later
// kEcComplete shows that events kept coming after the throw.
TEST_F(FilterGraphTest, AThrowingEventHandlerStopsAtTheBusDrain) {
    Deck deck;
    deck.graph.OnDSEvent = [&](QObject*, int event, int, int) {
        deck.events.push_back(event);
        throw std::runtime_error("handler failed");
    };
    ASSERT_TRUE(deck.graph.RenderFile(path("tone.wav")).Ok());
    ASSERT_TRUE(deck.graph.Pause().Ok());
    ASSERT_TRUE(deck.waitEvent(player::kEcPaused));
    ASSERT_TRUE(deck.graph.Play().Ok());
    EXPECT_TRUE(deck.waitEvent(player::kEcComplete)); // the drain went on after the throw
}

struct HarnessDeleter {
    void operator()(GstHarness* h) const { gst_harness_teardown(h); }
};

// Pushes a copy of the samples through the harness and returns the output as the same number of
// samples, all zeros if nothing comes out. The harness takes the pushed buffer; the pulled one is
// released here.
std::vector<std::int16_t> pullSamples(GstHarness* h, const std::vector<std::int16_t>& in) {
    GstBuffer* out = gst_harness_push_and_pull(
        h, gst_buffer_new_memdup(in.data(), in.size() * sizeof(std::int16_t)));
    std::vector<std::int16_t> samples(in.size());
    if (out != nullptr) {
        gst_buffer_extract(out, 0, samples.data(), samples.size() * sizeof(std::int16_t));
        gst_buffer_unref(out);
    }
    return samples;
}

// The deck's own tap runs its compressor, then its equaliser: its output is that of the two
// processors in that order, and not in the other. A loud tone is compressed and then cut by
// 20 dB; cut first, it would pass the compressor's threshold untouched.
TEST_F(FilterGraphTest, DeckEngineNamesItsPartsAndRunsCompressorThenEqualiser) {
    // The engine names its graph after itself and its filter with "Filter" appended, with 45-ms
    // visual blocks taken before the DSP, and with both visuals and DSP on.
    player::TDeckEngine deck(QStringLiteral("Piste2"));
    EXPECT_EQ(deck.Graph().objectName(), QStringLiteral("Piste2"));
    EXPECT_EQ(deck.Filter().objectName(), QStringLiteral("Piste2Filter"));
    EXPECT_EQ(deck.Filter().VisualInterval(), 45);
    EXPECT_TRUE(deck.Filter().VisualEnabled());
    EXPECT_TRUE(deck.Filter().DSPEnabled());
    EXPECT_FALSE(deck.Filter().VisualAfterDSP());

    dsp::TDCCompressor compressor;
    dsp::TDCEqualizer equalizer;
    // The same settings go into three pairs: the deck's own, a reference run compressor then
    // equaliser, and one run the other way round, so their outputs can be compared block by block.
    const auto configure = [](dsp::TDCCompressor& c, dsp::TDCEqualizer& e) {
        c.setEnabled(true);
        c.setThresholdDB(-20.0f);
        c.setRatio(1.0f); // down to the threshold
        c.SetAttackTime(0.001f);
        e.SetEnabled(true);
        for (int band = 0; band < dsp::TDCEqualizer::kMaxBins; ++band)
            e.SetBand(0, band, -100); // -20 dB
    };
    configure(deck.Compressor(), deck.Equalizer());
    configure(compressor, equalizer);
    dsp::TDCCompressor compressorAfter;
    dsp::TDCEqualizer equalizerFirst;
    configure(compressorAfter, equalizerFirst);

    // The tap as the graph hands it over: joined, and running in a harness.
    deck.Filter().FilterListNotify(tap::kAfterAdd);
    // The tap element is driven directly: the harness pushes on its sink pad and pulls from its
    // source pad, in the format set below to match stream.
    std::unique_ptr<GstHarness, HarnessDeleter> h(
        gst_harness_new_with_element(deck.Filter().PlatformFilter(), "sink", "src"));
    gst_harness_set_src_caps_str(
        h.get(), "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2");

    dsp::DSStream stream{};
    stream.SampleRate = 44100;
    stream.Channels = 2;
    stream.Bits = 16;
    double tappedEnergy = 0;
    double otherOrderEnergy = 0;
    std::uint32_t frame = 0;
    // Forty blocks of 1024 stereo frames of a 1-kHz sine at amplitude 24000; frame keeps counting
    // across blocks, so the tone runs on without a jump.
    for (int block = 0; block < 40; ++block) {
        std::vector<std::int16_t> in(2 * 1024);
        for (std::size_t i = 0; i < in.size(); i += 2, ++frame)
            in[i] = in[i + 1] =
                static_cast<std::int16_t>(24000 * std::sin(2 * M_PI * 1000 * frame / 44100.0));
        const auto bytes = static_cast<std::uint32_t>(in.size() * sizeof(std::int16_t));
        stream.Size = bytes;
        const std::vector<std::int16_t> tapped = pullSamples(h.get(), in);
        std::vector<std::int16_t> expected = in;
        compressor.Process(expected.data(), bytes, stream);
        equalizer.Process(expected.data(), bytes, stream);
        std::vector<std::int16_t> otherOrder = in;
        equalizerFirst.Process(otherOrder.data(), bytes, stream);
        compressorAfter.Process(otherOrder.data(), bytes, stream);
        // Every block must equal the reference bit for bit, which also checks that the tap's
        // processors carry their state from block to block as the reference ones do.
        ASSERT_EQ(tapped, expected) << "block " << block;
        for (std::size_t i = 0; i < in.size(); ++i) {
            tappedEnergy += double(tapped[i]) * tapped[i];
            otherOrderEnergy += double(otherOrder[i]) * otherOrder[i];
        }
    }
    // The order shows: compressed before the cut, the tone comes out well below the cut alone.
    const double differenceDb = 10 * std::log10(otherOrderEnergy / tappedEnergy);
    RecordProperty("other_order_louder_db", std::to_string(differenceDb));
    EXPECT_GT(differenceDb, 6.0);
}

} // namespace

namespace {

// TUVAL_AUDIO_SINK for the graphs made in its scope.
class SinkScope {
public:
    // Sets TUVAL_AUDIO_SINK for its lifetime and puts the earlier value back in the destructor;
    // graphs built while it lives take that sink description.
    explicit SinkScope(const char* description)
        : m_old(qgetenv("TUVAL_AUDIO_SINK")) {
        qputenv("TUVAL_AUDIO_SINK", description);
    }
    ~SinkScope() { qputenv("TUVAL_AUDIO_SINK", m_old); }
    // Not copyable, so the old value is put back exactly once.
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

private:
    QByteArray m_old;
};

} // namespace

// An output that cannot be opened fails the render with the output's code; a missing file
// does not.
TEST_F(FilterGraphTest, AFailedOutputIsToldFromAFailedTitle) {
    {
        const SinkScope sink("osssink device=/nonexistent/dsp");
        Deck deck;
        const base::TResult<> result = deck.graph.RenderFile(path("tone.wav"));
        EXPECT_TRUE(player::IsOutputFailure(result))
            << player::FailureMessage(result.Error()).toStdString();
    }
    Deck deck;
    const base::TResult<> missing = deck.graph.RenderFile(path("nowhere.wav"));
    EXPECT_FALSE(missing.Ok());
    EXPECT_FALSE(player::IsOutputFailure(missing));
}

// A preroll that does not end within the limit fails the render; meanwhile the UI thread
// handles its events. The stream, stuck on its streaming thread, is given up without being
// waited for: the render and the clear that follow return at once, and the deck goes on.
TEST_F(FilterGraphTest, ASlowPrerollFailsAndTheStuckStreamIsNotWaitedFor) {
    // A 20-ms timer stands for the window and must keep ticking while RenderFile waits; identity's
    // sleep-time is in microseconds, so each buffer is held 30 s, far past the preroll limit.
    int ticks = 0;
    QTimer window;
    window.setInterval(20);
    QObject::connect(&window, &QTimer::timeout, [&] { ++ticks; });
    window.start();
    std::unique_ptr<Deck> graph;
    {
        const SinkScope sink("identity sleep-time=30000000 ! fakesink sync=true");
        // Made inside the scope, the deck's graph takes the slow sink and keeps it after the scope
        // has ended.
        graph = std::make_unique<Deck>();
    }
    QElapsedTimer clock;
    clock.start();
    const base::TResult<> result = graph->graph.RenderFile(path("tone.wav"));
    const qint64 renderMs = clock.elapsed();
    EXPECT_FALSE(result.Ok());
    // The render fails no sooner than 100 ms before the limit and long before the 30-s hold would
    // end.
    EXPECT_GE(renderMs, player::TFilterGraph::kPrerollLimitMs - 100);
    EXPECT_LT(renderMs, player::TFilterGraph::kPrerollLimitMs + 3'000); // not the 30-s read
    // More than a quarter of the ticks that fit in the limit must have fired, so the application
    // thread kept running its loop.
    EXPECT_GT(ticks, player::TFilterGraph::kPrerollLimitMs / 20 / 4);   // the window answered
    clock.restart();
    // Clearing and deactivating must return without waiting for the stuck streaming thread.
    graph->graph.ClearGraph();
    graph->graph.SetActive(false);
    EXPECT_LT(clock.elapsed(), 1'000);
    // The graph made now has the ordinary sink again.
    graph->graph.SetActive(true);
    ASSERT_TRUE(graph->graph.RenderFile(path("tone.wav")).Ok());
    graph->graph.Play();
    EXPECT_TRUE(graph->waitEvent(player::kEcComplete));
    EXPECT_GT(graph->blocks.load(), 0);
}
