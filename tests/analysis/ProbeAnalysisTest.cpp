// tuval-probe --analyse on titles made by ffmpeg: the analysis object on each file's line.

#include "support/Encoders.h"
#include "support/LoudnessFixtures.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the TUVAL_PROBE binary through the shell with stderr discarded. Callers wrap each path in
// single quotes.
std::vector<std::string> probeLines(const std::string& arguments) {
    std::istringstream out(
        support::commandOutput(std::string(TUVAL_PROBE) + " " + arguments + " 2>/dev/null"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

// The number after "key": in the line; none when the key is absent or null.
std::optional<double> number(const std::string& line, const std::string& key) {
    // Matches "key": exactly, so a key that is only a suffix of another key is not taken.
    const auto at = line.find("\"" + key + "\":");
    if (at == std::string::npos)
        return std::nullopt;
    // +3 skips the two quotes and the colon. For null, strtod parses nothing, end equals begin,
    // and the result is none.
    const char* begin = line.c_str() + at + key.size() + 3;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    return end == begin ? std::nullopt : std::optional<double>(value);
}

// The expected times follow the graph: music from 1500 to 1500 + 6000 = 7500, and a duration of
// 15500. The gain expected is -18 minus ffmpeg's loudness. The start offset equals the music start
// because 1500 is over half a second.
TEST(ProbeAnalysis, PrintsTheAnalysisOfEachFile) {
    QTemporaryDir dir;
    const std::string title = dir.filePath(QStringLiteral("title.mp3")).toStdString();
    // 1.5 s of silence, 6 s of noise, 8 s of silence.
    ASSERT_TRUE(support::makeAudio(
        support::thenSilence(support::afterSilence(support::pinkNoise(6, 8), 1.5), 8), title));
    const std::string missing = dir.filePath(QStringLiteral("missing.wav")).toStdString();
    const auto lines = probeLines("--analyse '" + title + "' '" + missing + "'");
    ASSERT_EQ(lines.size(), 2u);

    const std::string& line = lines[0];
    EXPECT_NE(line.find("\"reader\":\"MPEG\",\"valid\":true"), std::string::npos) << line;
    const auto reference = support::ffmpegLoudness(title);
    ASSERT_TRUE(reference);
    EXPECT_NEAR(number(line, "loudness_lufs").value_or(0), reference->lufs, 0.3) << line;
    EXPECT_NEAR(number(line, "true_peak_dbtp").value_or(0), reference->truePeakDbtp, 0.5) << line;
    EXPECT_NEAR(number(line, "duration_ms").value_or(0), 15500, 100) << line;
    EXPECT_NEAR(number(line, "music_start_ms").value_or(0), 1500, 100) << line;
    EXPECT_NEAR(number(line, "music_end_ms").value_or(0), 7500, 100) << line;
    EXPECT_NEAR(number(line, "gain_db").value_or(0), -18 - reference->lufs, 0.3) << line;
    EXPECT_EQ(number(line, "start_offset_ms"), number(line, "music_start_ms")) << line;

    // A file that cannot be read still gets a line, with a null analysis and an error string.
    EXPECT_NE(lines[1].find("\"analysis\":null,\"analysis_error\":\""), std::string::npos)
        << lines[1];
}

TEST(ProbeAnalysis, WithoutTheOptionNothingIsDecoded) {
    QTemporaryDir dir;
    const std::string title = dir.filePath(QStringLiteral("title.wav")).toStdString();
    ASSERT_TRUE(support::makeAudio(support::sine(2, -12), title));
    const auto lines = probeLines("'" + title + "'");
    ASSERT_EQ(lines.size(), 1u);
    // Without --analyse, the line has no analysis key at all.
    EXPECT_EQ(lines[0].find("\"analysis\""), std::string::npos) << lines[0];
}

} // namespace
