// The real program in automatic mode, in real time, with its titles measured: what leaves the
// decks, as the tuvalfault element before the fake sink logs it. Titles 20 dB apart are heard
// at one level, titles with 12 s of silence at their end hand over without dead air, and a
// slow fade-out to -45 dBFS is played until its end rather than cut at a flat threshold.
//
// The titles are steady 440 Hz tones: for one tone at one frequency the loudness in LU moves
// with its RMS level in dB, so the mean square each buffer leaves the deck with stands in for
// a loudness meter. Each run prints its figures as "FIGURE <case>: ..." lines.
//
// The titles are measured into the program's cache before it starts, as a library analysed
// ahead of the night: the program measures at the lowest priority, which a loaded machine may
// starve for longer than a title plays, and a title then rightly plays at 0 dB from its file's
// start and end. What is tested is what the program does with the measures.

#include "BlackBox.h"
#include "analysis/AnalysisService.h"
#include "support/EventLoopWait.h"
#include "support/LoudnessFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using blackbox::BufferLevel;
using blackbox::HeardBuffer;
using blackbox::nowMs;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test_smart_transitions";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

constexpr int kMixSeconds = 2;
// The hand-over starts as the time left to the end of the music (plus the deck's margin of
// 0.5 or 0.9 s) falls under 3.6 s per second of mix time, at the first tick of a second past
// that point.
constexpr std::int64_t kTriggerMs = kMixSeconds * 3'600;
// Ticks a loaded machine holds back, on top of the one-second tick.
constexpr std::int64_t kLateMs = 1'500;

// A title the run lists, as an ffmpeg graph; the titles play in the order given.
struct Title {
    std::string graph;
};

// One heard title: the element the deck made for it, and when it was heard.
struct HeardTitle {
    int deck = 0;
    int instance = 0;
    std::int64_t first = 0; // its first audible buffer
    std::int64_t last = 0;  // its last
};

// The titles heard, in the order they came in.
std::vector<HeardTitle> heardTitles(const std::vector<HeardBuffer>& heard) {
    std::map<int, HeardTitle> byInstance;
    for (const HeardBuffer& b : heard) {
        auto [it, fresh] = byInstance.try_emplace(b.instance, HeardTitle{b.deck, b.instance});
        if (fresh)
            it->second.first = b.at;
        it->second.last = std::max(it->second.last, b.at);
    }
    std::vector<HeardTitle> titles;
    for (const auto& [instance, title] : byInstance)
        titles.push_back(title);
    std::sort(titles.begin(), titles.end(),
              [](const HeardTitle& a, const HeardTitle& b) { return a.first < b.first; });
    // A deck's preroll buffer at its load is heard alone, long before the title plays.
    std::erase_if(titles, [&](const HeardTitle& t) { return t.last - t.first < 1'000; });
    return titles;
}

double decibels(double meanSquare) {
    return 10.0 * std::log10(std::max(meanSquare, 1e-20));
}

// The RMS level (dBFS) a title was heard at while its deck was heard alone: the median of its
// buffers more than `clearMs` away from any audible buffer of another element, and audible.
double soloLevel(const HeardTitle& title, const std::vector<BufferLevel>& levels,
                 const std::vector<HeardBuffer>& heard, std::int64_t clearMs) {
    std::vector<std::int64_t> others;
    for (const HeardBuffer& b : heard)
        if (b.instance != title.instance)
            others.push_back(b.at);
    std::sort(others.begin(), others.end());
    std::vector<double> db;
    for (const BufferLevel& l : levels) {
        if (l.instance != title.instance || decibels(l.meanSquare) < -60.0)
            continue;
        const auto near = std::lower_bound(others.begin(), others.end(), l.at - clearMs);
        if (near != others.end() && *near <= l.at + clearMs)
            continue;
        db.push_back(decibels(l.meanSquare));
    }
    if (db.empty())
        return -200.0;
    std::nth_element(db.begin(), db.begin() + static_cast<std::ptrdiff_t>(db.size() / 2), db.end());
    return db[db.size() / 2];
}

// What a case finds in a run: the titles heard, the levels, the silences.
struct Findings {
    const std::vector<HeardBuffer>& heard;
    const std::vector<BufferLevel>& levels;
    const std::vector<HeardTitle>& titles;
    const blackbox::TuvalRun& program;
};

struct TransitionCase {
    const char* name;
    std::vector<Title> titles;
    int titlesHeard; // the run lasts until this many titles came in, and 3 s more
    std::function<void(const Findings&)> check;
};

// (a) Loud and quiet titles in turn, 20 dB apart. The first one starts at the operator's play
// right after its load, which a loaded machine may let come before the program has read its
// measure from the cache (it then rightly plays at 0 dB): the titles the sequence brings in,
// loud and quiet, are the ones held to one level.
void heardAtOneLevel(const Findings& run) {
    ASSERT_GE(run.titles.size(), 4u);
    std::vector<double> levels;
    for (std::size_t i = 0; i < 4; ++i) {
        levels.push_back(soloLevel(run.titles[i], run.levels, run.heard, 500));
        std::cout << "FIGURE levels: title " << i + 1 << " heard at " << levels.back()
                  << " dBFS RMS\n";
    }
    const auto [low, high] = std::minmax_element(levels.begin() + 1, levels.end());
    std::cout << "FIGURE levels: titles 2 to 4 within " << *high - *low << " dB\n";
    EXPECT_LT(*high - *low, 1.0) << "titles made 20 dB apart, heard apart";
    for (double level : levels)
        EXPECT_GT(level, -60.0);
}

// (b) Every title ends with 12 s of silence (and begins with 2 s of it).
void noDeadAir(const Findings& run) {
    ASSERT_GE(run.titles.size(), 3u);
    const std::int64_t from = run.titles[0].first;
    const std::int64_t to = run.titles[2].first + 3'000;
    const std::int64_t silence = run.program.longestSilence(from, to);
    std::cout << "FIGURE tails: longest silence " << silence << " ms over " << (to - from) / 1000
              << " s and 2 hand-overs\n";
    EXPECT_LE(silence, 1'000);
}

// (c) The second title holds for 8 s, then fades for 20 s down to -45 dBFS and stays silent
// for 10 s: its music ends at 28 s. A flat threshold at -40 dBFS would end it at 25 s.
constexpr std::int64_t kFadeMusicEndMs = 28'000;

void fadeHeardToItsEnd(const Findings& run) {
    ASSERT_GE(run.titles.size(), 3u);
    const HeardTitle& fading = run.titles[1];
    const std::int64_t handOver = run.titles[2].first - fading.first;
    std::cout << "FIGURE fade: the next title came in " << handOver
              << " ms into the fading one, whose music ends at " << kFadeMusicEndMs
              << " ms; last heard " << fading.last - fading.first << " ms into it\n";
    // Counted to the real end of the fade, and never in the silence after it.
    EXPECT_GE(handOver, kFadeMusicEndMs - kTriggerMs - kLateMs);
    EXPECT_LT(handOver, kFadeMusicEndMs);
    // Heard all the way into the cross-fade that takes it out.
    EXPECT_GE(fading.last, run.titles[2].first);
    const std::int64_t silence =
        run.program.longestSilence(run.titles[0].first, run.titles[2].first + 3'000);
    std::cout << "FIGURE fade: longest silence " << silence << " ms\n";
    EXPECT_LE(silence, 1'000);
}

std::vector<TransitionCase> cases() {
    using support::afterSilence;
    using support::fadingOut;
    using support::sine;
    using support::thenSilence;
    const Title loud{sine(20, -8)};
    const Title quiet{sine(20, -28)};
    const Title tail{afterSilence(thenSilence(sine(16, -14), 12), 2)};
    return {
        {"LevelsMatched", {loud, quiet, loud, quiet}, 4, heardAtOneLevel},
        {"SilentEndsSkipped", {tail, tail, tail}, 3, noDeadAir},
        {"SlowFadeNotCut",
         {Title{sine(20, -14)}, Title{thenSilence(fadingOut(sine(28, -12), 8, 28, 33), 10)},
          Title{sine(20, -14)}},
         3,
         fadeHeardToItsEnd},
    };
}

// Measures every title of the folder into the cache file, at the test's own priority.
bool measureAhead(const QString& folder, const QString& cacheFile) {
    QDir().mkpath(QFileInfo(cacheFile).path());
    analysis::TAnalysisServiceOptions options;
    options.cacheFile = cacheFile;
    options.niceness = 0;
    analysis::TAnalysisService analyses(options);
    QStringList paths;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.mp3")}, QDir::Files))
        paths.push_back(QDir(folder).filePath(name));
    for (const QString& path : paths)
        analyses.Request(path);
    return support::waitFor(
        [&] {
            return std::all_of(paths.begin(), paths.end(),
                               [&](const QString& p) { return analyses.Result(p).has_value(); });
        },
        120'000);
}

class SmartTransitions : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(SmartTransitions, HeardFromTheDecks) {
    application();
    const TransitionCase& c = GetParam();
    QTemporaryDir titles(QStringLiteral(BLACKBOX_RUN_FOLDER) + QStringLiteral("/titles-XXXXXX"));
    ASSERT_TRUE(titles.isValid());
    for (std::size_t i = 0; i < c.titles.size(); ++i) {
        const QString file =
            titles.filePath(QStringLiteral("%1 - Titre.mp3").arg(i + 1, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(support::makeAudio(c.titles[i].graph, file.toStdString())) << i;
    }

    blackbox::RunOptions options;
    options.mixTime = kMixSeconds;
    options.titlesFolder = titles.path();
    blackbox::TuvalRun program(options);
    ASSERT_TRUE(measureAhead(titles.path(), program.analysisCacheFile()));
    ASSERT_TRUE(program.start()) << "the program did not start; see "
                                 << program.folder().toStdString();
    ASSERT_TRUE(program.startPlaying()) << "nothing was heard";

    // Until the titles came in, and 3 s more; each title plays 30 s at most.
    const std::int64_t until = nowMs() + 45'000 * c.titlesHeard;
    std::int64_t enough = 0;
    while (nowMs() < until && program.running()) {
        if (enough == 0 &&
            heardTitles(program.heard()).size() >= static_cast<std::size_t>(c.titlesHeard))
            enough = nowMs() + 3'000;
        if (enough != 0 && nowMs() >= enough)
            break;
        blackbox::sleepMs(200);
    }
    const std::vector<HeardBuffer> heard = program.heard();
    const std::vector<BufferLevel> levels = program.levels();
    const std::vector<HeardTitle> heardInOrder = heardTitles(heard);
    for (const std::string& line : program.journal())
        if (line.find("Gain de la piste") != std::string::npos)
            std::cout << "JOURNAL " << line << "\n";
    ASSERT_GE(heardInOrder.size(), static_cast<std::size_t>(c.titlesHeard))
        << "the titles did not all come in; see " << program.folder().toStdString();
    c.check(Findings{heard, levels, heardInOrder, program});
    if (HasFailure())
        std::cout << "run folder: " << program.folder().toStdString() << "\n";
    EXPECT_TRUE(program.quit(20'000).has_value());
}

INSTANTIATE_TEST_SUITE_P(, SmartTransitions, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
