// tuval-probe FILE...: what the stream and tag readers see in audio files, one JSON object
// per line, so an operator can tell why a file is listed with an unknown duration, and with
// --analyse how loud the file is and where its music starts and ends.

#include "AnalysisFields.h"
#include "JsonObject.h"
#include "ReaderFields.h"
#include "analysis/TitleAnalyser.h"
#include "tags/AudioReaders.h"
#include "tags/TagBytes.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

constexpr int kUsageError = 2;

const char* readerName(tags::TReaderKind reader) {
    switch (reader) {
    case tags::TReaderKind::Mpeg:
        return "MPEG";
    case tags::TReaderKind::Wma:
        return "WMA";
    case tags::TReaderKind::Wav:
        return "WAV";
    }
    return "";
}

// Every field of the reader that was run last, under the reader's own key.
void addReaderFields(const tags::TAudioReaders& readers, const tags::TAudioSummary& file,
                     JsonObject& nested) {
    switch (file.reader) {
    case tags::TReaderKind::Mpeg:
        nested.add("mpeg", mpegFields(readers.Mpeg(), file.loaded));
        break;
    case tags::TReaderKind::Wma:
        nested.add("wma", wmaFields(readers.Wma(), file.loaded));
        break;
    case tags::TReaderKind::Wav:
        nested.add("wav", wavFields(readers.Wav(), file.loaded));
        break;
    }
}

void addText(JsonObject& line, std::string_view key, const std::optional<std::string>& text) {
    if (text)
        line.add(key, *text);
    else
        line.addNull(key);
}

// The values the player and the index take from the reader; bits and VBR only where the
// format has them.
void addSummary(const tags::TAudioSummary& file, JsonObject& line) {
    line.add("valid", file.valid)
        .add("duration_s", file.duration)
        .add("bitrate_kbps", file.bitRate)
        .add("samplerate_hz", file.sampleRate)
        .add("channels", file.channels);
    if (file.bits)
        line.add("bits", *file.bits);
    if (file.vbr)
        line.add("vbr", *file.vbr);
    addText(line, "title", file.title);
    addText(line, "artist", file.artist);
}

// The probe's options.
struct Options {
    bool tryAll = false;
    bool analyse = false;
};

// The readers, one of each kind, and the analyser, made at the first file that asks for it,
// all reused for every file.
class Probe {
public:
    tags::TAudioReaders& Readers() { return m_readers; }

    // The file decoded and measured, at the caller's priority: someone is waiting for it.
    analysis::TAnalysisResult Analyse(const std::string& path) {
        if (!m_analyser)
            m_analyser = std::make_unique<analysis::TTitleAnalyser>(0);
        const std::atomic<bool> never{false};
        return m_analyser->Analyse(path, never);
    }

private:
    tags::TAudioReaders m_readers;
    std::unique_ptr<analysis::TTitleAnalyser> m_analyser;
};

std::string probeLine(Probe& probe, const std::string& path, const Options& options) {
    tags::TAudioReaders& readers = probe.Readers();
    JsonObject line;
    line.add("path", tags::utf8ToUtf8(tags::asBytes(path)));
    JsonObject nested;
    std::optional<tags::TAudioSummary> chosen;
    if (options.tryAll) {
        // The readers tried before the valid one are shown too, so one sees why they refused.
        chosen = readers.ReadFirstValid(path, [&](const tags::TAudioSummary& tried) {
            addReaderFields(readers, tried, nested);
        });
    } else {
        chosen = readers.ReadByName(path);
        if (chosen)
            addReaderFields(readers, *chosen, nested);
    }
    if (chosen) {
        line.add("reader", readerName(chosen->reader));
        addSummary(*chosen, line);
    } else {
        line.addNull("reader").add("valid", false);
    }
    line.append(nested);
    if (options.analyse)
        line.append(analysisFields(probe.Analyse(path)));
    return line.text();
}

void usage(std::ostream& out) {
    out << "usage: tuval-probe [--all] [--analyse] FILE...\n"
           "  One JSON object per file: the reader chosen by the extension (.mp3, .wma,\n"
           "  .wav), whether the file is valid, its stream values and every reader field.\n"
           "  --all      try the MPEG, WMA and WAV readers in turn and keep the first valid one\n"
           "  --analyse  decode the file and add its analysis: integrated loudness (LUFS), true\n"
           "             peak (dBTP), where the music starts and ends (first and last 100-ms\n"
           "             blocks over -50 dBFS), the gain to -18 LUFS and the start offset\n";
}

} // namespace
} // namespace app

int main(int argc, char** argv) {
    app::Options chosen;
    bool options = true;
    std::vector<std::string> files;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--all") {
            chosen.tryAll = true;
        } else if (options && arg == "--analyse") {
            chosen.analyse = true;
        } else if (options && (arg == "--help" || arg == "-h")) {
            app::usage(std::cout);
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "tuval-probe: unknown option " << arg << "\n";
            app::usage(std::cerr);
            return app::kUsageError;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        app::usage(std::cerr);
        return app::kUsageError;
    }
    app::Probe probe;
    for (const auto& f : files)
        std::cout << app::probeLine(probe, f, chosen) << '\n';
    return 0;
}
