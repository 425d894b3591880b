#pragma once

// Running the encoders the set-up installs (ffmpeg, ffprobe, lame) from tests, and reading and
// writing the files they make.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace support {

inline bool toolExists(const std::string& tool) {
    return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// Runs ffmpeg quietly, overwriting its output; true when it succeeded.
inline bool ffmpeg(const std::string& arguments) {
    return std::system(("ffmpeg -v error -y " + arguments).c_str()) == 0;
}

// A 320 x 240 JPEG picture of ffmpeg's test pattern, as the cover a tagger adds.
inline bool writePhoto(const std::string& path) {
    return ffmpeg("-f lavfi -i testsrc=size=320x240:rate=1 -frames:v 1 '" + path + "'");
}

// What a shell command prints on its standard output.
inline std::string commandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe)
        return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

// ffprobe's duration of a file in seconds, 0 when it cannot tell.
inline double ffprobeDuration(const std::string& path) {
    return std::atof(
        commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'")
            .c_str());
}

// ffprobe's duration of a file's first audio stream in seconds, 0 when it cannot tell. A file
// with a cover picture lasts longer than its audio by the picture's start time.
inline double ffprobeAudioDuration(const std::string& path) {
    return std::atof(commandOutput("ffprobe -v error -select_streams a:0 -show_entries "
                                   "stream=duration -of csv=p=0 '" +
                                   path + "'")
                         .c_str());
}

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace support
