#pragma once

// Titles of known loudness and shape, made with ffmpeg at test time, and ffmpeg's own
// loudness meter as a second opinion on them.

#include "support/Encoders.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace support {

// Pink noise whose loudness follows the gain given in dB, then silence.
inline std::string pinkNoise(double seconds, double gainDb) {
    return "anoisesrc=color=pink:sample_rate=44100:amplitude=0.5:seed=11:duration=" +
           std::to_string(seconds) + ",volume=" + std::to_string(gainDb) + "dB";
}

// A 440 Hz sine at the peak level given, in dBFS.
inline std::string sine(double seconds, double dbfs) {
    return "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds) +
           ",volume=" + std::to_string(dbfs + 18.0618) + "dB"; // ffmpeg's sine peaks at 1/8
}

// Silence of the given length after the sound.
inline std::string thenSilence(const std::string& graph, double seconds) {
    return graph + ",apad=pad_dur=" + std::to_string(seconds);
}

// Silence of the given length before the sound.
inline std::string afterSilence(const std::string& graph, double seconds) {
    return graph + ",adelay=delays=" + std::to_string(static_cast<int>(seconds * 1000)) + ":all=1";
}

// The sound steady until `from`, then falling in a straight line in dB to `downDb` below at
// the end `to`.
inline std::string fadingOut(const std::string& graph, double from, double to, double downDb) {
    return graph + ",volume=volume='if(lt(t," + std::to_string(from) + "),1,pow(10,-" +
           std::to_string(downDb) + "*(t-" + std::to_string(from) + ")/" +
           std::to_string(to - from) + "/20))':eval=frame";
}

// Writes the graph's sound to the file, as WAV or MP3 after its extension, on one channel or
// the same sound on two. True when ffmpeg made it.
inline bool makeAudio(const std::string& graph, const std::string& path, int channels = 2) {
    const bool mp3 = path.size() > 4 && path.substr(path.size() - 4) == ".mp3";
    // ffmpeg's own upmix would lower each channel by 3 dB.
    const std::string layout = channels == 2 ? ",pan=stereo|c0=c0|c1=c0" : ",pan=mono|c0=c0";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i \"" + graph + layout +
                                (mp3 ? "\" -c:a libmp3lame -b:a 192k '" : "\" -c:a pcm_s16le '") +
                                path + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct ReferenceLoudness {
    double lufs;
    double truePeakDbtp;
};

// The number after the label that follows the heading, in ffmpeg's summary.
inline std::optional<double> summaryValue(const std::string& text, const std::string& heading,
                                          const std::string& label) {
    const auto section = text.rfind(heading);
    if (section == std::string::npos)
        return std::nullopt;
    const auto at = text.find(label, section);
    if (at == std::string::npos)
        return std::nullopt;
    const char* begin = text.c_str() + at + label.size();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    return end == begin ? std::nullopt : std::optional<double>(value);
}

// ffmpeg's ebur128 filter's summary of the file.
inline std::optional<ReferenceLoudness> ffmpegLoudness(const std::string& path) {
    const std::string out = commandOutput("ffmpeg -nostdin -hide_banner -nostats -i '" + path +
                                          "' -af ebur128=peak=true -f null - 2>&1");
    const auto lufs = summaryValue(out, "Integrated loudness:", "I:");
    const auto peak = summaryValue(out, "True peak:", "Peak:");
    if (!lufs || !peak)
        return std::nullopt;
    return ReferenceLoudness{*lufs, *peak};
}

} // namespace support
