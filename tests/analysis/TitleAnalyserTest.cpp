// The analyser on titles made by ffmpeg: loudness held against ffmpeg's own meter, and
// where the music starts and ends in WAV and MP3 titles with silences and fades.

#include "analysis/TitleAnalyser.h"

#include "support/LoudnessFixtures.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

using analysis::TTitleAnalysis;

// At the test's own priority: these tests measure, and a loaded machine would starve the
// analysis at its usual nice value for minutes.
constexpr int kNiceness = 0;

// The titles are made once for the whole suite and shared by every test. s_dir is kept on the heap
// so it lives between tests and is removed in TearDownTestSuite.
class TitleAnalyserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        const std::pair<const char*, std::string> titles[] = {
            {"loud", support::pinkNoise(10, 8)},
            {"quiet", support::pinkNoise(10, -12)},
            {"tail", support::thenSilence(support::sine(20, -12), 12)},
            {"fade45", support::fadingOut(support::sine(30, -12), 10, 30, 33)},
            {"lead", support::afterSilence(support::sine(10, -12), 2)},
        };
        // Each shape is made as both WAV and MP3. A failed ASSERT here only leaves SetUpTestSuite
        // early.
        for (const auto& [name, graph] : titles)
            for (const char* ext : {".wav", ".mp3"})
                ASSERT_TRUE(support::makeAudio(graph, path(name + std::string(ext))))
                    << name << ext;
        ASSERT_TRUE(support::makeAudio(support::fadingOut(support::sine(30, -12), 10, 30, 48),
                                       path("fade60.wav")));
        // The same noise in one channel and in two, for the mono check.
        ASSERT_TRUE(support::makeAudio(support::pinkNoise(10, -6), path("mono.wav"), 1));
        ASSERT_TRUE(support::makeAudio(support::pinkNoise(10, -6), path("dual.wav"), 2));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    static std::string path(const std::string& name) {
        return s_dir->filePath(QString::fromStdString(name)).toStdString();
    }

    // On failure this logs the error and returns an empty analysis, so the caller's checks fail
    // instead of crashing.
    static TTitleAnalysis analyse(const std::string& name) {
        const std::atomic<bool> cancel{false};
        const auto result = analysis::TTitleAnalyser(kNiceness).Analyse(path(name), cancel);
        EXPECT_TRUE(result) << name << ": " << result.Error().text.toStdString();
        return result ? result.Value() : TTitleAnalysis{};
    }

    static QTemporaryDir* s_dir;
};

QTemporaryDir* TitleAnalyserTest::s_dir = nullptr;

TEST_F(TitleAnalyserTest, LoudnessAgreesWithFfmpegsMeter) {
    // Both meters weigh stereo alike; ffmpeg's takes a mono file as one loudspeaker.
    for (const char* name : {"loud.wav", "quiet.mp3", "tail.mp3", "fade45.wav"}) {
        const auto reference = support::ffmpegLoudness(path(name));
        ASSERT_TRUE(reference) << name;
        const TTitleAnalysis measured = analyse(name);
        EXPECT_NEAR(measured.loudnessLufs, reference->lufs, 0.3) << name;
        EXPECT_NEAR(measured.truePeakDbtp, reference->truePeakDbtp, 0.5) << name;
    }
}

// Noise at +8 and at -12 is 20 dB apart.
TEST_F(TitleAnalyserTest, TitlesTwentyDecibelsApartMeasureSo) {
    for (const char* ext : {".wav", ".mp3"}) {
        const TTitleAnalysis loud = analyse(std::string("loud") + ext);
        const TTitleAnalysis quiet = analyse(std::string("quiet") + ext);
        EXPECT_NEAR(loud.loudnessLufs - quiet.loudnessLufs, 20.0, 0.3) << ext;
        EXPECT_NEAR(loud.truePeakDbtp - quiet.truePeakDbtp, 20.0, 0.5) << ext;
    }
}

TEST_F(TitleAnalyserTest, MonoMeasuresAsHeardOnTwoLoudspeakers) {
    EXPECT_NEAR(analyse("mono.wav").loudnessLufs, analyse("dual.wav").loudnessLufs, 0.1);
}

// tail is 20 s of sound then 12 s of silence, giving 0–20000 of 32000. lead is 2 s of silence then
// 10 s of sine, giving 2000–12000. fade45 falls 33 dB to -45 dBFS, still above -50, so it ends at
// 30000.
TEST_F(TitleAnalyserTest, MusicSpanOfEveryShape) {
    // Times in ms. An MP3 adds the encoder's delay and padding, under 60 ms.
    const struct {
        const char* name;
        std::int64_t start, end, duration, slack;
    } cases[] = {
        {"tail.wav", 0, 20000, 32000, 0},
        {"tail.mp3", 0, 20000, 32000, 100},
        {"lead.wav", 2000, 12000, 12000, 0},
        {"lead.mp3", 2000, 12000, 12000, 100},
        {"fade45.wav", 0, 30000, 30000, 0},
        {"fade45.mp3", 0, 30000, 30000, 100},
        // -12 dBFS falling 48 dB over 20 s passes -50 dBFS at 25.83 s.
        {"fade60.wav", 0, 25900, 30000, 100},
    };
    for (const auto& c : cases) {
        const TTitleAnalysis t = analyse(c.name);
        ASSERT_TRUE(t.music) << c.name;
        EXPECT_NEAR(t.music->startMs, c.start, c.slack) << c.name;
        EXPECT_NEAR(t.music->endMs, c.end, c.slack) << c.name;
        EXPECT_NEAR(t.durationMs, c.duration, c.slack) << c.name;
    }
}

// The fade ends at -45 dBFS, above the threshold, so the music must run to within 100 ms of the
// end.
TEST_F(TitleAnalyserTest, QuietEndingIsHeardToItsEnd) {
    for (const char* name : {"fade45.wav", "fade45.mp3"}) {
        const TTitleAnalysis t = analyse(name);
        ASSERT_TRUE(t.music) << name;
        EXPECT_GE(t.music->endMs, t.durationMs - 100) << name;
    }
}

// A missing file, a file of plain text and an empty file must each fail with a non-empty message.
TEST_F(TitleAnalyserTest, FilesWithoutSoundFailPlainly) {
    support::writeFile(path("text.mp3"), std::vector<std::uint8_t>(4000, 'a'));
    support::writeFile(path("empty.wav"), {});
    const std::atomic<bool> cancel{false};
    const analysis::TTitleAnalyser analyser(kNiceness);
    for (const char* name : {"missing.wav", "text.mp3", "empty.wav"}) {
        const auto result = analyser.Analyse(path(name), cancel);
        ASSERT_FALSE(result) << name;
        EXPECT_FALSE(result.Error().text.isEmpty()) << name;
    }
    // The same analyser goes on with good files.
    EXPECT_TRUE(analyser.Analyse(path("lead.wav"), cancel));
}

TEST_F(TitleAnalyserTest, CancelledAnalysisFails) {
    // The flag is already set before Analyse is called, so the analysis must fail rather than
    // return a result.
    const std::atomic<bool> cancel{true};
    const auto result = analysis::TTitleAnalyser(kNiceness).Analyse(path("tail.wav"), cancel);
    EXPECT_FALSE(result);
}

} // namespace
