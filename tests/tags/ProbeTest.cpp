// tuval-probe run on small byte-built files: one JSON line per file, exit codes.

#include "support/AsfBuilder.h"
#include "support/ByteBuilder.h"
#include "support/Encoders.h"
#include "support/MpegBuilder.h"
#include "support/TagFixtures.h"
#include "support/TempFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using support::ByteBuilder;
using support::TempFile;

// Holds one run of the probe tool: its exit status and its standard output split into lines.
// exitCode stays -1 when popen fails or when the child does not exit normally.
struct ProbeRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

// Appends the arguments to TUVAL_PROBE verbatim and runs the result through the shell, so callers
// must quote paths themselves (see quoted). Standard error is sent to /dev/null, so only the JSON
// lines are collected.
ProbeRun probe(const std::string& arguments) {
    const std::string command = std::string(TUVAL_PROBE) + " " + arguments + " 2>/dev/null";
    ProbeRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::string line;
    // Reads one byte at a time and pushes a line at each newline. Any text after the last newline
    // is dropped, so a record only counts if it ends in '\n'.
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            run.lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // pclose gives the wait status. WIFEXITED/WEXITSTATUS turn it into the exit code, and a child
    // ended by a signal maps to -1.
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep a temporary path with spaces as one shell word. A path that itself contains a
// single quote would end the quoting early.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Builds a canonical 44-byte header for 16-bit stereo at 44100 Hz (byte rate 176 400, block align
// 4), followed by 1 764 000 data bytes: 1 764 000 / 176 400 = 10 s. The RIFF size is 36 + 1 764
// 000.
std::vector<std::uint8_t> wav10s() {
    ByteBuilder b;
    b.text("RIFF").le32(1'764'036).text("WAVE").text("fmt ").le32(16).le16(1).le16(2);
    b.le32(44100).le32(176'400).le16(4).le16(16).text("data").le32(1'764'000);
    b.fill(1'764'000);
    return b;
}

// An ID3v2.3 tag comes first; its title holds double quotes to exercise JSON escaping. Then come
// MPEG frames from the kStereo128 header, then an ID3v1 tag whose title and artist differ from the
// v2 ones.
std::vector<std::uint8_t> mp3WithBothTags() {
    ByteBuilder b;
    b.bytes(support::id3v2(3, {support::frame(3, "TIT2", support::latin1Text("Long \"v2\" title")),
                               support::frame(3, "TPE1", support::latin1Text("v2"))}));
    support::mp3::frames(b, support::mp3::kStereo128, 417, 100);
    b.bytes(support::id3v1("Court", "Artiste v1"));
    return b;
}

// No arguments, an unknown option, and --all without a file each give exit code 2, while --help
// gives 0.
TEST(Probe, UsageErrorsExitWith2) {
    EXPECT_EQ(probe("").exitCode, 2);
    EXPECT_EQ(probe("--bogus x.mp3").exitCode, 2);
    EXPECT_EQ(probe("--all").exitCode, 2);
    EXPECT_EQ(probe("--help").exitCode, 0);
}

// The reader is chosen by extension regardless of case: ".MP3" is expected to read as MPEG. A path
// that does not exist still yields its own line, and the run still exits 0.
TEST(Probe, OneLinePerFileWithTheReaderOfItsExtension) {
    const TempFile wav(wav10s(), ".wav");
    const TempFile mp3(mp3WithBothTags(), ".MP3");
    const TempFile wma(support::asf::stereoFile({support::asf::contentDescription(
                           u"Caf\u00e9 cr\u00e8me", u"Zo\u00e9")}),
                       ".wma");
    // Four paths are expected to give four lines, in the order the paths were given.
    const ProbeRun run = probe(quoted(wav.path()) + " " + quoted(mp3.path()) + " " +
                               quoted(wma.path()) + " /nonexistent/file.mp3");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 4u);

    const std::string& w = run.lines[0];
    // rfind(..., 0) == 0 is a starts-with test: the line must open with the path, reader and valid
    // fields in exactly this order.
    EXPECT_EQ(w.rfind("{\"path\":\"" + wav.path() + "\",\"reader\":\"WAV\",\"valid\":true", 0), 0u)
        << w;
    EXPECT_NE(w.find("\"duration_s\":10,"), std::string::npos) << w;
    EXPECT_NE(w.find("\"bits\":16"), std::string::npos) << w;
    EXPECT_NE(w.find("\"title\":null"), std::string::npos) << w;
    EXPECT_NE(w.find("\"wav\":{\"load_ok\":true"), std::string::npos) << w;

    const std::string& m = run.lines[1];
    EXPECT_NE(m.find("\"reader\":\"MPEG\",\"valid\":true"), std::string::npos) << m;
    // The ID3v1 title and artist are expected right after the stream fields. The v2 title appears
    // elsewhere in the same line, with its inner quotes escaped as \".
    EXPECT_NE(m.find("\"bitrate_kbps\":128,\"samplerate_hz\":44100,\"channels\":2,\"vbr\":false,"
                     "\"title\":\"Court\",\"artist\":\"Artiste v1\""),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("\"title\":\"Long \\\"v2\\\" title\""), std::string::npos) << m;
    EXPECT_NE(m.find("\"frame\":{\"found\":true,\"position\":0"), std::string::npos) << m;

    const std::string& a = run.lines[2];
    EXPECT_NE(a.find("\"reader\":\"WMA\",\"valid\":true"), std::string::npos) << a;
    // The UTF-16 strings of the ASF content description must come out as UTF-8 bytes in the JSON.
    EXPECT_NE(a.find("\"title\":\"Caf\xc3\xa9 cr\xc3\xa8me\",\"artist\":\"Zo\xc3\xa9\""),
              std::string::npos)
        << a;

    const std::string& missing = run.lines[3];
    // The ".mp3" extension picks the MPEG reader even for a missing file, which reports load_ok
    // false instead of being left out.
    EXPECT_NE(missing.find("\"reader\":\"MPEG\",\"valid\":false"), std::string::npos) << missing;
    EXPECT_NE(missing.find("\"load_ok\":false"), std::string::npos) << missing;
}

// No reader is chosen for ".dat", so the line gives reader null. With --all the readers are tried
// in turn, and the WAV reader accepts the same bytes.
TEST(Probe, AllTriesTheReadersInTheDeckLoadersOrder) {
    const TempFile wav(wav10s(), ".dat");
    const ProbeRun byExtension = probe(quoted(wav.path()));
    ASSERT_EQ(byExtension.lines.size(), 1u);
    EXPECT_NE(byExtension.lines[0].find("\"reader\":null,\"valid\":false"), std::string::npos);

    const ProbeRun all = probe("--all " + quoted(wav.path()));
    EXPECT_EQ(all.exitCode, 0);
    ASSERT_EQ(all.lines.size(), 1u);
    const std::string& line = all.lines[0];
    EXPECT_NE(line.find("\"reader\":\"WAV\",\"valid\":true"), std::string::npos) << line;
    // The readers tried before are shown too, so one sees why they refused the file.
    EXPECT_NE(line.find("\"mpeg\":{\"load_ok\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"wma\":{\"load_ok\""), std::string::npos) << line;
}

// The probe on files as encoders and taggers leave them gives their true duration within a
// frame: a WAV written to a pipe, WMA files with a cover picture, an MP3 with a large APE tag.
// A cover that ffmpeg encodes takes the file's maximum bit rate to 328 000 bit/s; the file is
// still valid, within 50 ms of ffprobe's duration (which counts the picture's start too).
TEST(Probe, EncodedFilesGiveTheirTrueDuration) {
    // Skips the test when the external encoder or ffprobe is not on the system, since every file
    // here is made by them.
    if (!support::toolExists("ffmpeg") || !support::toolExists("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup.sh installs it)";
    namespace fs = std::filesystem;
    // The process id in the folder name keeps concurrent runs apart. The folder is removed at the
    // end of the test.
    const fs::path folder =
        fs::temp_directory_path() / ("tuval_probe_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto run = support::ffmpeg;
    const std::string wav = (folder / "piped.wav").string();
    const std::string cover = (folder / "cover.jpg").string();
    const std::string wma = (folder / "cover.wma").string();
    const std::string photo = (folder / "photo.jpg").string();
    const std::string encodedCover = (folder / "with_picture.wma").string();
    const std::string plainMp3 = (folder / "plain.mp3").string();
    const std::string mp3 = (folder / "ape.mp3").string();
    // Writing to stdout leaves the WAV header sizes as a writer that cannot seek back leaves them.
    // Here that is 2.5 s of 16-bit stereo.
    ASSERT_TRUE(
        run("-f lavfi -i sine=duration=2.5 -ac 2 -c:a pcm_s16le -f wav pipe: > '" + wav + "'"));
    ASSERT_TRUE(run("-f lavfi -i color=c=blue:s=64x64 -frames:v 1 '" + cover + "'"));
    // Makes 4 s of WMA v2 at 96 kbit/s, with the 64x64 image copied in as an attached-picture
    // video stream.
    ASSERT_TRUE(run("-f lavfi -i sine=duration=4 -i '" + cover +
                    "' -map 0:a -map 1:v -ac 2 -c:a wmav2 -b:a 96k -c:v copy "
                    "-disposition:v attached_pic '" +
                    wma + "'"));
    ASSERT_TRUE(support::writePhoto(photo));
    // Makes 6 s at 128 kbit/s with the photo encoded as an mjpeg attached picture. Its expected
    // duration is taken from ffprobe instead of a fixed number.
    ASSERT_TRUE(run("-f lavfi -i sine=f=440:d=6 -i '" + photo +
                    "' -map 0:a -map 1:v -c:a wmav2 -b:a 128k -c:v mjpeg "
                    "-disposition:v attached_pic '" +
                    encodedCover + "'"));
    // -write_xing 0 leaves no Xing header, so the MP3's duration must come from its frames. A 400
    // 000-byte APE cover item is then appended after the audio.
    ASSERT_TRUE(run("-f lavfi -i sine=duration=3 -ac 2 -c:a libmp3lame -b:a 160k -write_xing 0 '" +
                    plainMp3 + "'"));
    support::writeFile(
        mp3, support::cat(
                 {support::readFile(plainMp3),
                  support::ape(
                      2000, {support::apeItem("Cover Art (Front)", support::Bytes(400'000, 0xD8))},
                      true)}));

    struct Expected {
        std::string path;
        double duration;
        double tolerance;
    };
    // The tolerances are one sample at 44100 Hz for the WAV, 2048 samples for the WMA, 50 ms for
    // the encoded cover, and one 1152-sample frame for the MP3. EXPECT_NEAR adds 1 ms to each.
    const Expected files[] = {
        {wav, 2.5, 1.0 / 44100},
        {wma, 4.0, 2048.0 / 44100},
        {encodedCover, support::ffprobeDuration(encodedCover), 0.05},
        {mp3, support::ffprobeDuration(plainMp3), 1152.0 / 44100},
    };
    std::string arguments;
    for (const auto& f : files)
        arguments += quoted(f.path) + " ";
    const ProbeRun probed = probe(arguments);
    ASSERT_EQ(probed.lines.size(), std::size(files));
    for (std::size_t k = 0; k < std::size(files); ++k) {
        const std::string& line = probed.lines[k];
        SCOPED_TRACE(line);
        EXPECT_NE(line.find("\"valid\":true"), std::string::npos);
        const auto at = line.find("\"duration_s\":");
        ASSERT_NE(at, std::string::npos);
        // 13 is the length of "duration_s": with its quotes and colon, so atof starts at the
        // number and stops at the comma after it.
        const double duration = std::atof(line.c_str() + at + 13);
        EXPECT_NEAR(duration, files[k].duration, files[k].tolerance + 1e-3);
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing at the end of the test.
    fs::remove_all(folder, ignored);
}

} // namespace
