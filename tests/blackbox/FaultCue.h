#pragma once
// The faults a test asks the tuvalfault element for, through a cue file the test appends
// lines to (rewriting it whole and renaming it into place). One command a line:
//
//   stall D    the next buffer of deck D stops the stream until "go D" (or the element
//              leaves PAUSED, as a read that gives up when cancelled)
//   go D       lets the streams stalled so far on deck D go on
//   hang D     the next buffer of deck D stops the stream for good: never returns, not even
//              on a flush or a state change (a read on a dead network mount)
//   fail D     the next buffer of deck D fails as an output does (a write error)
//   outage D   from now on deck D's output is gone: buffers fail with a write error and the
//              element refuses to leave NULL, READY or PAUSED upwards, so rebuilt graphs fail
//   back D     the outage of deck D is over
//
// D is 1 or 2, or 0 for every deck (an outage of the sound server). The one-shot faults
// (stall, hang, fail) are taken once, by the first element of that deck to see a buffer.
//
// Threads: every instance of the element in the process shares one cue per file; its
// streaming threads and the threads changing its state call in. One mutex guards it; the
// file is only read again when its inode, size or time changed (one stat per buffer).

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blackbox {

enum class FaultVerb { Stall, Go, Hang, Fail, Outage, Back };

struct FaultCommand {
    FaultVerb verb = FaultVerb::Stall;
    int deck = 0; // 0: every deck
};

// "stall 1" -> {Stall, 1}; nullopt for anything else (blank lines, comments, typos).
std::optional<FaultCommand> parseFaultCommand(std::string_view line);
const char* faultVerbName(FaultVerb verb);

// The commands read so far and what they leave standing. Not thread-safe by itself.
class FaultBook {
public:
    void Apply(const FaultCommand& command);

    // The oldest one-shot fault (stall, hang, fail) waiting for this deck, taken by the
    // caller. A deck the element could not name (0) takes only faults meant for every deck.
    std::optional<FaultVerb> Take(int deck);
    bool Outage(int deck) const;
    // How many "go" lines have reached this deck so far.
    int Goes(int deck) const;

private:
    struct Pending {
        FaultVerb verb;
        int deck;
    };
    std::vector<Pending> m_pending;
    bool m_outageAll = false;
    std::map<int, bool> m_outage;
    int m_goesAll = 0;
    std::map<int, int> m_goes;
};

// A cue file and its book. Thread-safe.
class FaultCue {
public:
    explicit FaultCue(std::string path);

    // Reads the lines added since the last look, when the file changed.
    void Refresh();
    std::optional<FaultVerb> Take(int deck);
    bool Outage(int deck) const;
    int Goes(int deck) const;

    // The cue of this file shared by the whole process.
    static FaultCue& forFile(const std::string& path);

private:
    struct Signature {
        std::uint64_t inode = 0;
        std::int64_t size = -1;
        std::int64_t modifiedNs = 0;
        bool operator==(const Signature&) const = default;
    };

    const std::string m_path;
    mutable std::mutex m_lock;
    Signature m_seen;
    std::size_t m_linesRead = 0;
    FaultBook m_book;
};

} // namespace blackbox
