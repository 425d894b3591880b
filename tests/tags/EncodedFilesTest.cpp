// Files written by real encoders (ffmpeg, lame) at test time, read back by the readers and
// held against what the encoders were asked for and what ffprobe measures.

#include "support/ByteBuilder.h"
#include "support/Encoders.h"
#include "support/TagFixtures.h"
#include "tags/MPEGaudio.h"
#include "tags/WAVfile.h"
#include "tags/WMAfile.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace tags {
namespace {

namespace fs = std::filesystem;

using support::toolExists;

// ffprobe's stream duration (seconds) and audio bit rate (bit/s) of a file.
struct Measured {
    double duration = 0;
    double bitRate = 0;
};

// The duration comes from the support helper. The bit rate is ffprobe's CSV value for the first
// audio stream, parsed with atof, so empty or non-numeric output gives 0 rather than an error.
Measured ffprobe(const std::string& path) {
    Measured m;
    m.duration = support::ffprobeDuration(path);
    m.bitRate = std::atof(
        support::commandOutput(
            "ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 '" +
            path + "'")
            .c_str());
    return m;
}

// Every test shares one temporary folder whose name holds the process ID, so parallel runs of this
// binary use separate folders. It is created once before the suite and removed with all its files
// afterwards; the error_code overload keeps a failed removal from throwing.
class EncodedFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = fs::temp_directory_path() / ("tuval_encoded_" + std::to_string(::getpid()));
        fs::create_directories(s_folder);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(s_folder, ignored);
    }
    void SetUp() override {
        // A missing tool skips the test rather than failing it; every test here runs ffmpeg.
        if (!toolExists("ffmpeg") || !toolExists("ffprobe"))
            GTEST_SKIP() << "ffmpeg is not installed (scripts/setup.sh installs it)";
    }

    // Encodes `seconds` of a 440 Hz tone with the given ffmpeg output options.
    static std::string encode(const std::string& name, int sampleRate, int channels,
                              const std::string& options, double seconds = 2.0) {
        const std::string path = (s_folder / name).string();
        // The tone comes from the lavfi sine source, so no input file is needed. -y overwrites a
        // file of the same name left by an earlier run, and std::to_string(2.0) gives "2.000000",
        // which the source accepts as a duration.
        const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=" +
                                    std::to_string(seconds) +
                                    ":sample_rate=" + std::to_string(sampleRate) + " -ac " +
                                    std::to_string(channels) + " " + options + " '" + path + "'";
        // EXPECT rather than ASSERT, since a fatal gtest assertion cannot return a value. A failed
        // command shows up later as an invalid or missing file.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    // Declared inline so it needs no out-of-class definition; it is empty until SetUpTestSuite
    // runs.
    static inline fs::path s_folder;
};

struct Mp3Case {
    const char* name;
    int sampleRate;
    int channels;
    const char* options;
    int bitRate; // asked of the encoder; 0 for a VBR quality
    // For layer III, 1152 at MPEG-1 rates (44.1 and 48 kHz) and 576 at the lower rates; layer II
    // uses 1152. Used only as the duration tolerance.
    unsigned samplesPerFrame;
    const char* title;
    const char* artist;
};

// Title and artist as the index takes them: ID3v1 first, then ID3v2.
std::pair<std::string, std::string> titleAndArtist(const TMPEGaudio& mp3) {
    // ID3v1 wins whenever it is present, even if ID3v2 also holds texts, so a file with both tags
    // is judged on its v1 fields.
    if (mp3.Id3v1().Found())
        return {mp3.Id3v1().Title(), mp3.Id3v1().Artist()};
    return {mp3.Id3v2().Title(), mp3.Id3v2().Artist()};
}

TEST_F(EncodedFiles, Mp3FilesAgreeWithTheEncoder) {
    // bitRate 0 marks the VBR cases. Their rate is compared with ffprobe's figure instead of a
    // fixed number, and they are the cases expected to carry a VBR header.
    const Mp3Case cases[] = {
        {"cbr128.mp3", 44100, 2, "-c:a libmp3lame -b:a 128k", 128, 1152, "Caf\u00e9 noir",
         "Zo\u00e9"},
        {"vbr.mp3", 44100, 2, "-c:a libmp3lame -q:a 2", 0, 1152, "Vite", "Lent"},
        {"mpeg2_mono_id3v1.mp3", 22050, 1, "-c:a libmp3lame -b:a 64k -write_id3v1 1", 64, 576, "Un",
         "Deux"},
        {"mpeg25.mp3", 8000, 1, "-c:a libmp3lame -b:a 32k", 32, 576, "", ""},
        {"vbr48k_mono.mp3", 48000, 1, "-c:a libmp3lame -q:a 5", 0, 1152, "", ""},
        {"layer2.mp3", 48000, 2, "-c:a mp2 -b:a 192k -f mp2", 192, 1152, "", ""},
        // The muxer writes its Info header in a 24 kbit/s frame, too small at 8 kbit/s.
        {"info_frame_24k_audio_8k.mp3", 8000, 1, "-c:a libmp3lame -b:a 8k", 8, 576, "", ""},
    };
    // One reader is reused for every case, so each LoadFromFile must replace everything the
    // previous file set.
    TMPEGaudio mp3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string options = c.options;
        // Metadata options are added only for cases with a title; the single quotes are for the
        // shell.
        if (*c.title)
            options += std::string(" -metadata title='") + c.title + "' -metadata artist='" +
                       c.artist + "'";
        const std::string path = encode(c.name, c.sampleRate, c.channels, options);
        mp3.LoadFromFile(path);
        ASSERT_TRUE(mp3.Valid());
        EXPECT_EQ(mp3.SampleRate(), c.sampleRate);
        EXPECT_EQ(mp3.Channels(), c.channels);
        EXPECT_EQ(mp3.Vbr().Found, c.bitRate == 0);
        const Measured m = ffprobe(path);
        // A CBR file must report exactly the kbit/s that was asked for. A VBR file must come
        // within 2 kbit/s of ffprobe's figure, which is in bit/s, hence the division by 1000.
        if (c.bitRate)
            EXPECT_EQ(mp3.BitRate(), c.bitRate);
        else
            EXPECT_NEAR(mp3.BitRate(), m.bitRate / 1000, 2.0);
        // The constant bit-rate formula also counts the encoder's info frame.
        EXPECT_NEAR(mp3.Duration(), m.duration, double(c.samplesPerFrame) / c.sampleRate + 1e-3);
        const auto [title, artist] = titleAndArtist(mp3);
        // For the cases without metadata, both expected texts are empty, so neither tag may yield
        // a title or an artist.
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(artist, c.artist);
    }
}

TEST_F(EncodedFiles, LameFilesAgreeWithTheEncoder) {
    if (!toolExists("lame"))
        GTEST_SKIP() << "lame is not installed (scripts/setup.sh installs it)";
    // lame is fed a WAV file: 2 s of stereo 16-bit PCM at 44.1 kHz, made once and encoded by both
    // cases.
    const std::string wav = encode("lame_in.wav", 44100, 2, "-c:a pcm_s16le");
    struct Case {
        const char* name;
        const char* options;
        int bitRate;
    };
    const Case cases[] = {{"lame_cbr.mp3", "-b 160", 160}, {"lame_vbr.mp3", "-V 4", 0}};
    TMPEGaudio mp3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (s_folder / c.name).string();
        const std::string command = std::string("lame --silent ") + c.options +
                                    " --tt 'Titre lame' --ta 'Artiste lame' '" + wav + "' '" +
                                    path + "'";
        // ASSERT, since every check below reads the output file.
        ASSERT_EQ(std::system(command.c_str()), 0);
        mp3.LoadFromFile(path);
        ASSERT_TRUE(mp3.Valid());
        EXPECT_EQ(mp3.SampleRate(), 44100);
        EXPECT_EQ(mp3.Vbr().Found, c.bitRate == 0);
        const Measured m = ffprobe(path);
        if (c.bitRate) {
            EXPECT_EQ(mp3.BitRate(), c.bitRate);
            // Only the first four characters are compared, so any version text after the encoder
            // name is accepted.
            EXPECT_EQ(mp3.Vendor().substr(0, 4), "LAME");
        } else {
            EXPECT_NEAR(mp3.BitRate(), m.bitRate / 1000, 2.0);
        }
        // Both outputs are MPEG-1 at 44.1 kHz, so the tolerance is one 1152-sample frame plus 1
        // ms.
        EXPECT_NEAR(mp3.Duration(), m.duration, 1152.0 / 44100 + 1e-3);
        // No option asked for an ID3v1 tag, yet one is expected, and titleAndArtist then takes the
        // texts from it.
        EXPECT_TRUE(mp3.Id3v1().Found());
        EXPECT_EQ(titleAndArtist(mp3).first, "Titre lame");
        EXPECT_EQ(titleAndArtist(mp3).second, "Artiste lame");
    }
}

// Files as taggers leave them: a large APE tag with cover art at the end of a file without an
// Info header, and a new ID3v2 tag prepended to the encoder's own.
TEST_F(EncodedFiles, TaggedMp3FilesKeepTheirDuration) {
    // -write_xing 0 leaves out the Info header, so the reader must derive the duration from the
    // audio bytes. Tags appended or prepended later must not be counted as audio.
    const std::string plain = encode("no_info.mp3", 44100, 2,
                                     "-c:a libmp3lame -b:a 128k -write_xing 0 -metadata "
                                     "title='Ancien'",
                                     3.0);
    // Measured once on the untagged file, and held against both tagged copies.
    const double measured = ffprobe(plain).duration;
    const std::vector<std::uint8_t> audio = support::readFile(plain);
    const double oneFrame = 1152.0 / 44100 + 1e-3;
    TMPEGaudio mp3;
    {
        SCOPED_TRACE("APE tag with a 300 KB cover before an ID3v1 tag");
        const std::string path = (s_folder / "ape_cover.mp3").string();
        // The original audio, then an APE tag holding a title item and a 300 000-byte cover item,
        // then an ID3v1 tag at the very end.
        support::writeFile(
            path,
            support::cat({audio,
                          support::ape(2000,
                                       {support::apeItem("Title", support::bytes("Titre APE")),
                                        support::apeItem("Cover Art (Front)",
                                                         support::Bytes(300'000, 0xD8))},
                                       true),
                          support::id3v1("Titre v1", "Artiste v1")}));
        mp3.LoadFromFile(path);
        ASSERT_TRUE(mp3.Valid());
        EXPECT_FALSE(mp3.Info().Found);
        EXPECT_TRUE(mp3.Ape().Found());
        EXPECT_EQ(mp3.Ape().Title(), "Titre APE");
        // Counted as 128 kbit/s audio, the 300 000-byte item alone would add 300000 × 8 / 128000 =
        // 18.75 s, far beyond one frame.
        EXPECT_NEAR(mp3.Duration(), measured, oneFrame);
    }
    {
        SCOPED_TRACE("a new tag, with 4 KiB of padding, before the encoder's");
        const std::string path = (s_folder / "two_id3v2.mp3").string();
        // A 2.3 tag with 4096 bytes of padding goes in front of the encoder's own tag, which holds
        // the title "Ancien". The reader must get past both before the audio starts.
        support::writeFile(
            path,
            support::cat({support::id3v2(
                              3, {support::frame(3, "TIT2", support::latin1Text("Nouveau"))}, 4096),
                          audio}));
        mp3.LoadFromFile(path);
        ASSERT_TRUE(mp3.Valid());
        // The title comes from the first tag, not from the encoder's.
        EXPECT_EQ(mp3.Id3v2().Title(), "Nouveau");
        EXPECT_NEAR(mp3.Duration(), measured, oneFrame);
    }
}

TEST_F(EncodedFiles, WmaFilesAgreeWithTheEncoder) {
    struct Case {
        const char* name;
        int sampleRate;
        int channels;
        const char* options;
        int bitRate;
    };
    const Case cases[] = {
        {"stereo.wma", 44100, 2, "-c:a wmav2 -b:a 128k", 128},
        {"mono.wma", 22050, 1, "-c:a wmav1 -b:a 32k", 32},
        {"top_rate.wma", 44100, 2, "-c:a wmav2 -b:a 320k", 320},
    };
    TWMAfile wma;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 6 s tone with title, artist and album metadata, with accented characters that must
        // come back unchanged.
        const std::string path =
            encode(c.name, c.sampleRate, c.channels,
                   std::string(c.options) + " -metadata title='Chanson \u00e0 boire' "
                                            "-metadata artist='Les Fr\u00e8res' -metadata "
                                            "album='Disque'",
                   6.0);
        wma.LoadFromFile(path);
        ASSERT_TRUE(wma.Valid());
        EXPECT_EQ(wma.SampleRate(), c.sampleRate);
        EXPECT_EQ(wma.Channels(), c.channels);
        EXPECT_EQ(wma.BitRate(), c.bitRate);
        EXPECT_EQ(wma.Title(), "Chanson \u00e0 boire");
        EXPECT_EQ(wma.Artist(), "Les Fr\u00e8res");
        EXPECT_EQ(wma.Album(), "Disque");
        // Within one 2048-sample frame of what ffprobe measures.
        EXPECT_NEAR(wma.Duration(), ffprobe(path).duration, 2048.0 / c.sampleRate);
        // Also within one frame of the requested 6 s, so a duration wrong in both the reader and
        // ffprobe would still fail.
        EXPECT_NEAR(wma.Duration(), 6.0, 2048.0 / c.sampleRate);
    }
}

// A cover picture is muxed as a second stream, after the audio stream. Copied, it has no bit
// rate of its own; encoded by ffmpeg, its rate (200 kbit/s) takes the file's maximum bit rate
// to 328 000 bit/s, above any audio rate.
TEST_F(EncodedFiles, WmaWithAnAttachedPicture) {
    const std::string cover = (s_folder / "cover.jpg").string();
    // ASSERT, since both cases mux this picture.
    ASSERT_TRUE(support::writePhoto(cover));
    struct Case {
        const char* name;
        const char* options;
        int channels;
    };
    // The copied case forces two channels with -ac 2. The encoded case keeps the sine source's
    // mono output, hence 1 channel.
    const Case cases[] = {
        {"copied_cover.wma", "-ac 2 -c:v copy", 2},
        {"encoded_cover.wma", "-c:v mjpeg", 1},
    };
    TWMAfile wma;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (s_folder / c.name).string();
        // -map places the audio stream first and the picture second, and attached_pic marks the
        // picture as a cover. Both cases ask for 128k audio, which the reader must report even
        // when the encoded picture raises the file's maximum bit rate.
        ASSERT_TRUE(support::ffmpeg("-f lavfi -i sine=frequency=440:duration=6 -i '" + cover +
                                    "' -map 0:a -map 1:v -c:a wmav2 -b:a 128k " + c.options +
                                    " -disposition:v attached_pic -metadata title='Pochette' '" +
                                    path + "'"));
        wma.LoadFromFile(path);
        ASSERT_TRUE(wma.Valid());
        EXPECT_EQ(wma.Channels(), c.channels);
        EXPECT_EQ(wma.SampleRate(), 44100);
        EXPECT_EQ(wma.BitRate(), 128);
        EXPECT_EQ(wma.Title(), "Pochette");
        EXPECT_NEAR(wma.Duration(), 6.0, 2048.0 / 44100);
        EXPECT_NEAR(wma.Duration(), support::ffprobeAudioDuration(path), 2048.0 / 44100);
    }
}

TEST_F(EncodedFiles, WavFilesAgreeWithTheEncoder) {
    struct Case {
        const char* name;
        int sampleRate;
        int channels;
        const char* options;
        int bits;
        int factSamples; // ffmpeg writes a "fact" chunk for formats other than PCM
    };
    // factSamples is 0 where no fact chunk is expected. For 32-bit float, 3 s at 96 000 Hz gives
    // 288 000 samples, one channel.
    const Case cases[] = {
        {"s16_list.wav", 44100, 2, "-c:a pcm_s16le -metadata title='Avec LIST'", 16, 0},
        {"u8_mono.wav", 8000, 1, "-c:a pcm_u8", 8, 0},
        {"s24_extensible.wav", 48000, 2, "-c:a pcm_s24le", 24, 0},
        {"float.wav", 96000, 1, "-c:a pcm_f32le", 32, 288'000},
    };
    TWAVfile wav;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = encode(c.name, c.sampleRate, c.channels, c.options, 3.0);
        wav.LoadFromFile(path);
        ASSERT_TRUE(wav.Valid());
        EXPECT_EQ(wav.SampleRate(), unsigned(c.sampleRate));
        EXPECT_EQ(wav.Channels(), c.channels);
        EXPECT_EQ(wav.BitsPerSample(), c.bits);
        // One sample period of tolerance, for example 1 / 8000 s = 125 µs for the 8-bit case.
        EXPECT_NEAR(wav.Duration(), 3.0, 1.0 / c.sampleRate);
        // 0 is expected for the PCM cases, so SampleCount reports only a fact chunk's count and
        // does not compute one.
        EXPECT_EQ(wav.SampleCount(), c.factSamples);
    }
}

// Sizes a writer to a pipe cannot fill in, a JUNK chunk before "fmt " (reserved for a 64-bit
// header), and an ID3 chunk a tagger adds after "data".
TEST_F(EncodedFiles, WavFilesAsWritersLeaveThem) {
    TWAVfile wav;
    {
        SCOPED_TRACE("written to a pipe");
        const std::string path = (s_folder / "piped.wav").string();
        // Written to stdout, so ffmpeg cannot seek back to fill in the sizes; the shell redirect
        // stores the stream. 2.1 s at the sine source's default 44.1 kHz, matching the tolerance
        // below.
        ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=2.1 -ac 2 "
                               "-c:a pcm_s16le -f wav pipe: > '" +
                               path + "'")
                                  .c_str()),
                  0);
        wav.LoadFromFile(path);
        ASSERT_TRUE(wav.Valid());
        // FileSize must match the real size on disk, not a size written in the header.
        EXPECT_EQ(wav.FileSize(), fs::file_size(path));
        EXPECT_NEAR(wav.Duration(), 2.1, 1.0 / 44100);
    }
    {
        SCOPED_TRACE("JUNK before fmt");
        // -rf64 auto makes ffmpeg write the JUNK chunk before "fmt ", so the reader must skip that
        // chunk to find the format.
        const std::string path = encode("junk.wav", 48000, 1, "-c:a pcm_s16le -rf64 auto", 2.1);
        wav.LoadFromFile(path);
        ASSERT_TRUE(wav.Valid());
        EXPECT_EQ(wav.SampleRate(), 48000u);
        EXPECT_NEAR(wav.Duration(), 2.1, 1.0 / 48000);
    }
    {
        SCOPED_TRACE("ID3 chunk after data");
        const std::string path = encode("id3_chunk.wav", 44100, 2, "-c:a pcm_s16le", 2.1);
        auto bytes = support::readFile(path);
        const support::Bytes tag =
            support::id3v2(3, {support::frame(3, "TIT2", support::latin1Text("Titre"))}, 10'000);
        // Appends an "id3 " chunk after the data: four-byte ID, little-endian size, then an ID3v2
        // tag padded by 10 000 bytes.
        bytes = support::cat({bytes, support::bytes("id3 "), support::le32(tag.size()), tag});
        // The RIFF size at offset 4 counts everything after its own 8 bytes. It is rewritten so
        // the container still covers the new chunk.
        const support::Bytes riffSize = support::le32(static_cast<std::uint32_t>(bytes.size() - 8));
        std::copy(riffSize.begin(), riffSize.end(), bytes.begin() + 4);
        support::writeFile(path, bytes);
        wav.LoadFromFile(path);
        ASSERT_TRUE(wav.Valid());
        // The duration must still come from the data chunk alone, and not grow with the appended
        // chunk.
        EXPECT_NEAR(wav.Duration(), 2.1, 1.0 / 44100);
    }
}

} // namespace
} // namespace tags
