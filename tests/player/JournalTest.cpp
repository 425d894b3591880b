/*
 * Tests the day journal: the pure helpers that name the file, flatten line breaks, format elapsed
 * time and fill placeholders, then TJournal writing a real file in a temporary folder. Time comes
 * from FakeTime through an injected clock, so stamps and elapsed times are exact. The fixture
 * reads the file back and splits it on CR LF. The tests cover the start and exit lines, Begin/End
 * pairing, closing on destruction or from another thread, a second run appending to the same file,
 * and a file locked by another journal or process. The last test covers the process-wide journal
 * installed by a scope.
 */
#include "player/Journal.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using player::JournalLevel;
using player::TJournal;

namespace {

// Builds a std::tm the way it expects: years counted from 1900, months from 0, all other fields
// zero.
std::tm dateOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Time the tests move by hand.
struct FakeTime {
    // Monotonic ticks read for elapsed times; the tests treat one tick as one millisecond.
    std::int64_t ticks = 0;
    // Wall time used for the stamps and the file's date; it matches kStamp.
    std::tm now = dateOf(2026, 3, 4, 5, 6, 7);

    // Both lambdas capture `this`, so a journal sees later changes to ticks and now. The FakeTime
    // must outlive the journal, which holds as a fixture member.
    player::JournalClock clock() {
        return {[this] { return ticks; },
                [this] {
                    return now;
                }};
    }
};

// These four values appear in the start line (kStartLine).
const player::JournalIdentity kIdentity{"/opt/tuval/tuval", "1.0.0.1", "studio", "dj"};

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the Xs in place, so the array holds the real folder name afterwards.
        char pattern[] = "/tmp/tuval-journal-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::unique_ptr<TJournal> open() {
        return std::make_unique<TJournal>(m_folder, "tuval", kIdentity, m_time.clock());
    }
    // The name every journal opened here is expected to write: the prefix, then the date of `now`
    // at open.
    fs::path file() const { return m_folder / "tuval_2026-03-04.mjf"; }

    std::string content() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Lines without their CR LF; fails when a line is not ended by CR LF.
    std::vector<std::string> lines() const {
        const std::string all = content();
        std::vector<std::string> result;
        std::size_t start = 0;
        // Each line ends at the next CR LF. A bare LF or CR stays inside the line text.
        for (std::size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
            result.push_back(all.substr(start, end - start));
        // start only reaches the file size when the last line was ended by CR LF.
        EXPECT_EQ(start, all.size()) << "text after the last CR LF";
        return result;
    }

    fs::path m_folder;
    FakeTime m_time;
};

// The bracketed form every line starts with while `now` is unchanged.
const std::string kStamp = "[2026-03-04 05:06:07]";
const std::string kStartLine =
    kStamp + "[Start  ] Processus \"/opt/tuval/tuval\" version \"1.0.0.1\" demarre sur "
             "\"studio\\dj\"";

} // namespace

// Only the stem of the prefix is kept, then trimmed. A full path with an extension gives just its
// stem, and an empty or blank prefix leaves the date alone with no underscore.
TEST(JournalFileName, PrefixIsTheFileNameWithoutExtensionTrimmed) {
    const std::tm date = dateOf(2026, 12, 1);
    const struct {
        std::string prefix;
        std::string name;
    } cases[] = {
        {"tuval", "tuval_2026-12-01.mjf"}, {"/usr/local/bin/tuval.exe", "tuval_2026-12-01.mjf"},
        {" zem ", "zem_2026-12-01.mjf"},   {"", "2026-12-01.mjf"},
        {"   ", "2026-12-01.mjf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player::journalFileName("/var/Log", c.prefix, date),
                  fs::path("/var/Log") / c.name)
            << c.prefix;
}

// A lone CR or LF, a CR LF pair and an LF CR pair each become one space. In "a\r\n\r\nb" the LF CR
// in the middle is paired first, so the CR, the pair and the LF give three spaces.
TEST(JournalText, LineBreaksBecomeOneSpaceEach) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\r\nb", "a b"},        {"a\n\rb", "a b"},       {"a\nb\rc", "a b c"},
        {"a\n\r\n\rb", "a  b"},   {"a\r\n\r\nb", "a   b"}, {"\r\r\n\n", "   "},
        {"no break", "no break"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player::flattenLineBreaks(c.in), c.out);
}

// Exact halves round to even: 500 gives 0 s, 1500 gives 2 s and 2500 gives 2 s. 59999 rounds up to
// 60 s and carries into the minutes, hours are not capped at two digits, and negatives show as
// zero.
TEST(JournalText, ElapsedRoundsHalvesToEven) {
    const struct {
        std::int64_t ms;
        std::string text;
    } cases[] = {
        {0, "00:00:00"},     {499, "00:00:00"},        {500, "00:00:00"},  {501, "00:00:01"},
        {999, "00:00:01"},   {1500, "00:00:02"},       {2500, "00:00:02"}, {3725400, "01:02:05"},
        {59999, "00:01:00"}, {360000000, "100:00:00"}, {-20, "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player::formatElapsed(c.ms), c.text) << c.ms;
}

// %d, %s and %S each take the next argument in order, and %% gives a literal %. A placeholder with
// no argument left stays as written, as the %d in the fourth case does. Unknown sequences and a
// trailing % are kept.
TEST(JournalText, FormatFillsPlaceholdersInOrder) {
    using player::formatJournalText;
    EXPECT_EQ(formatJournalText("Rewind Piste %d.", {2}), "Rewind Piste 2.");
    EXPECT_EQ(formatJournalText("Lecture du fichier : %S sur la piste %d", {"a.mp3", 1}),
              "Lecture du fichier : a.mp3 sur la piste 1");
    EXPECT_EQ(formatJournalText("   Fichier : %s", {QString("é.wav")}), "   Fichier : é.wav");
    EXPECT_EQ(formatJournalText("100%% %s %d", {std::string("x")}), "100% x %d");
    EXPECT_EQ(formatJournalText("%x %", {1}), "%x %");
}

// Labels are padded to seven characters. The exit line is written at destruction with the code
// given to setExitCode.
TEST_F(JournalTest, StartLineThenLinesWithLabelsAndCrLf) {
    {
        auto journal = open();
        ASSERT_TRUE(journal->isWriting());
        EXPECT_EQ(journal->fileName(), file());
        journal->WriteLine("system", JournalLevel::System);
        journal->WriteLine("info", JournalLevel::Info);
        journal->WriteLine("warning", JournalLevel::Warning);
        journal->WriteLine("error", JournalLevel::Error);
        journal->WriteLine("data", JournalLevel::Data);
        journal->WriteLine("action", JournalLevel::Action);
        journal->WriteLine("two\r\nlines", JournalLevel::Info);
        journal->setExitCode(3);
    }
    const std::vector<std::string> expected = {
        kStartLine,
        kStamp + "[System ] system",
        kStamp + "[Info   ] info",
        kStamp + "[Warning] warning",
        kStamp + "[Error  ] error",
        kStamp + "[Data   ] data",
        kStamp + "[Action ] action",
        kStamp + "[Info   ] two lines",
        kStamp + "[System ] Processus terminé avec le code de sortie 3",
    };
    EXPECT_EQ(lines(), expected);
}

// The file is read while the journal is still open, so the line must already be flushed.
TEST_F(JournalTest, EveryLineIsOnDiskBeforeTheCallReturns) {
    auto journal = open();
    journal->WriteLine("now", JournalLevel::Info);
    const auto written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1], kStamp + "[Info   ] now");
}

// An End pairs with the most recent open Begin whatever its text. "Form Close" at 3725400 ends
// "Form Create" from 0 and shows 01:02:05, and "Load Piste Audio" from 1000 to 2500 shows 1500 ms,
// rounded to 2 s. An empty text leaves out the name and its dash. An End with nothing open shows
// zero.
TEST_F(JournalTest, BeginAndEndNestAndShowTheElapsedTime) {
    auto journal = open();
    journal->WriteLine("Form Create", JournalLevel::Begin);
    m_time.ticks = 1000;
    journal->WriteLine("Load Piste Audio", JournalLevel::Begin);
    m_time.ticks = 2500;
    journal->WriteLine("Load Piste Audio", JournalLevel::End);
    m_time.ticks = 3725400;
    journal->WriteLine("Form Close", JournalLevel::End);
    journal->WriteLine("Form Create", JournalLevel::Begin);
    m_time.ticks += 999;
    journal->WriteLine("", JournalLevel::End);
    journal->WriteLine("unpaired", JournalLevel::End);

    const auto written = lines();
    ASSERT_EQ(written.size(), 8u);
    EXPECT_EQ(written[1], kStamp + "[Begin  ] Form Create");
    EXPECT_EQ(written[3], kStamp + "[End    ] Load Piste Audio - Temps écoulé: 00:00:02");
    EXPECT_EQ(written[4], kStamp + "[End    ] Form Close - Temps écoulé: 01:02:05");
    EXPECT_EQ(written[6], kStamp + "[End    ] Temps écoulé: 00:00:01");
    EXPECT_EQ(written[7], kStamp + "[End    ] unpaired - Temps écoulé: 00:00:00");
}

// Open Begins are ended innermost first with a fixed text. The inner one from 4000 to 10000 shows
// 6 s, the outer one from 0 shows 10 s, and the exit line with the default code 0 follows.
TEST_F(JournalTest, DestructionClosesOpenBeginsBeforeTheExitLine) {
    {
        auto journal = open();
        journal->WriteLine("Form Create", JournalLevel::Begin);
        m_time.ticks = 4000;
        journal->WriteLine("Load Piste Audio", JournalLevel::Begin);
        m_time.ticks = 10000;
    }
    const auto written = lines();
    ASSERT_EQ(written.size(), 6u);
    EXPECT_EQ(written[3],
              kStamp + "[End    ] Freeing internal timer leak - Temps écoulé: 00:00:06");
    EXPECT_EQ(written[4],
              kStamp + "[End    ] Freeing internal timer leak - Temps écoulé: 00:00:10");
    EXPECT_EQ(written[5], kStamp + "[System ] Processus terminé avec le code de sortie 0");
}

// A shutdown whose close hangs writes the closing lines from its watchdog thread, once,
// while the UI thread may still be writing.
TEST_F(JournalTest, CloseWritesTheClosingLinesOnceAndDropsLaterLines) {
    {
        // The UI-thread line may land before or after the close, so only a minimum line count is
        // asserted. Exactly one exit line must exist, writes after the close are dropped, and a
        // second Close adds nothing.
        auto journal = open();
        journal->WriteLine("Form Create", JournalLevel::Begin);
        journal->setExitCode(0);
        std::thread watchdog([&] { journal->Close(); });
        journal->WriteLine("Piste 1 : lecture", JournalLevel::Info);
        watchdog.join();
        journal->WriteLine("after the close", JournalLevel::Info);
        EXPECT_FALSE(journal->isWriting());
        journal->Close();
    }
    const std::string all = content();
    EXPECT_EQ(all.find("after the close"), std::string::npos);
    const auto written = lines();
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ(written.back(), kStamp + "[System ] Processus terminé avec le code de sortie 0");
    EXPECT_EQ(std::count_if(written.begin(), written.end(),
                            [](const std::string& line) {
                                return line.find("code de sortie") != std::string::npos;
                            }),
              1);
}

TEST_F(JournalTest, SecondRunAppendsAfterAnEmptyLine) {
    // Each temporary journal is destroyed at the end of its statement. The first run's exit line
    // is therefore written before the second run opens and appends after an empty line.
    open()->WriteLine("first run", JournalLevel::Info);
    m_time.now.tm_hour = 23;
    open()->WriteLine("second run", JournalLevel::Info);
    const auto written = lines();
    ASSERT_EQ(written.size(), 7u);
    EXPECT_EQ(written[1], kStamp + "[Info   ] first run");
    EXPECT_EQ(written[3], "");
    EXPECT_EQ(written[4].substr(0, 21), "[2026-03-04 23:06:07]");
    EXPECT_EQ(written[5], "[2026-03-04 23:06:07][Info   ] second run");
}

// The file is chosen once at open from the start date. Later lines carry the new date in their
// stamp but go to the same file.
TEST_F(JournalTest, RunPastMidnightKeepsTheFileOfItsStartDate) {
    auto journal = open();
    m_time.now = dateOf(2026, 3, 5, 0, 0, 1);
    journal->WriteLine("after midnight", JournalLevel::Info);
    EXPECT_EQ(lines().back(), "[2026-03-05 00:00:01][Info   ] after midnight");
    EXPECT_FALSE(fs::exists(m_folder / "tuval_2026-03-05.mjf"));
}

// The missing folder is not created; the journal writes nothing and reports no file name.
TEST_F(JournalTest, SilentWithoutItsFolder) {
    TJournal journal(m_folder / "Log", "tuval", kIdentity, m_time.clock());
    EXPECT_FALSE(journal.isWriting());
    EXPECT_TRUE(journal.fileName().empty());
    journal.WriteLine("Form Create", JournalLevel::Begin);
    journal.WriteLine("Form Close", JournalLevel::End);
    EXPECT_FALSE(fs::exists(m_folder / "Log"));
}

// The second journal cannot take the file while the first holds it. Its writes, including its own
// start and exit lines, go nowhere, so only two lines exist.
TEST_F(JournalTest, SilentWhileAnotherJournalHoldsTheFile) {
    auto first = open();
    {
        auto second = open();
        EXPECT_FALSE(second->isWriting());
        second->WriteLine("from the second", JournalLevel::Info);
    }
    first->WriteLine("from the first", JournalLevel::Info);
    const auto written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1], kStamp + "[Info   ] from the first");
}

// The child's exit status reports whether it could write: 1 means it could. _exit skips the
// child's atexit handlers and stdio flushing, so it leaves nothing else behind. Only the first
// journal's start line must be in the file.
TEST_F(JournalTest, SilentWhileAnotherProcessHoldsTheFile) {
    auto first = open();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool wrote = false;
        {
            TJournal second(m_folder, "tuval", kIdentity, m_time.clock());
            wrote = second.isWriting();
            second.WriteLine("from the other process", JournalLevel::Info);
        }
        _exit(wrote ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(lines().size(), 1u);
}

// Journal() writes nothing when no scope is active. The scope makes the given journal current only
// until the scope ends, so the later line goes nowhere.
TEST_F(JournalTest, ScopeInstallsTheProcessJournal) {
    EXPECT_FALSE(player::Journal().isWriting());
    auto journal = open();
    {
        player::JournalScope scope(*journal);
        player::Journal().WriteFormatted("Rewind Piste %d.", {1}, JournalLevel::Action);
    }
    player::Journal().WriteLine("nowhere", JournalLevel::Info);
    const auto written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1], kStamp + "[Action ] Rewind Piste 1.");
}
