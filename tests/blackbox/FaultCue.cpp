/*
 * Turns cue lines into commands, keeps in a FaultBook what they leave standing (queued one-shot
 * faults, outage flags, go counts), and pairs a book with its file in a FaultCue that reads only
 * the new lines, and only when the file's stat signature changed. forFile gives every caller in
 * the process the same cue for a path. Each FaultCue method holds its mutex around the book.
 */
#include "FaultCue.h"

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <utility>

namespace blackbox {
namespace {

struct VerbName {
    FaultVerb verb;
    const char* name;
};
// Used both ways: parsing maps a word to its verb, faultVerbName maps a verb back to its word.
constexpr std::array<VerbName, 6> kVerbs{{
    {FaultVerb::Stall, "stall"},
    {FaultVerb::Go, "go"},
    {FaultVerb::Hang, "hang"},
    {FaultVerb::Fail, "fail"},
    {FaultVerb::Outage, "outage"},
    {FaultVerb::Back, "back"},
}};

// A command for deck 0 reaches every deck, but an element that names deck 0 is reached only by
// such commands: reaches(0, 2) is true, reaches(1, 0) false.
bool reaches(int commandDeck, int deck) {
    return commandDeck == 0 || commandDeck == deck;
}

} // namespace

std::optional<FaultCommand> parseFaultCommand(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::string verb;
    int deck = -1;
    std::string rest;
    // Exactly two words, the second a deck from 0 to 2; "stall 3", "stall" or "stall 1 x" give
    // nullopt.
    if (!(in >> verb >> deck) || (in >> rest) || deck < 0 || deck > 2)
        return std::nullopt;
    for (const VerbName& v : kVerbs)
        if (verb == v.name)
            return FaultCommand{v.verb, deck};
    return std::nullopt;
}

const char* faultVerbName(FaultVerb verb) {
    for (const VerbName& v : kVerbs)
        if (v.verb == verb)
            return v.name;
    return "?";
}

void FaultBook::Apply(const FaultCommand& command) {
    switch (command.verb) {
    case FaultVerb::Stall:
    case FaultVerb::Hang:
    case FaultVerb::Fail:
        // Queued in arrival order, so Take hands out the oldest matching fault first.
        m_pending.push_back({command.verb, command.deck});
        break;
    case FaultVerb::Go:
        ++(command.deck == 0 ? m_goesAll : m_goes[command.deck]);
        break;
    case FaultVerb::Outage:
    case FaultVerb::Back: {
        const bool on = command.verb == FaultVerb::Outage;
        if (command.deck == 0) {
            // Clearing the per-deck entries lets a whole-deck command override them: after "outage
            // 1" then "back 0", deck 1 falls back to m_outageAll, now false.
            m_outageAll = on;
            m_outage.clear();
        } else {
            m_outage[command.deck] = on;
        }
        break;
    }
    }
}

std::optional<FaultVerb> FaultBook::Take(int deck) {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (reaches(it->deck, deck)) {
            const FaultVerb verb = it->verb;
            m_pending.erase(it);
            return verb;
        }
    }
    return std::nullopt;
}

bool FaultBook::Outage(int deck) const {
    const auto it = m_outage.find(deck);
    // A per-deck entry wins: after "outage 0" then "back 2", deck 1 is out and deck 2 is not.
    return it != m_outage.end() ? it->second : m_outageAll;
}

int FaultBook::Goes(int deck) const {
    const auto it = m_goes.find(deck);
    return m_goesAll + (it != m_goes.end() ? it->second : 0);
}

FaultCue::FaultCue(std::string path)
    : m_path(std::move(path)) {}

void FaultCue::Refresh() {
    struct stat info {};
    Signature now;
    // A missing file keeps the default signature, equal to the starting one, so nothing is read
    // until the file exists.
    if (::stat(m_path.c_str(), &info) == 0)
        now = {static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
               static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                   info.st_mtim.tv_nsec};
    const std::lock_guard lock(m_lock);
    if (now == m_seen)
        return;
    m_seen = now;
    std::ifstream in(m_path);
    std::string line;
    // Lines are counted from the start on every read and applied only past m_linesRead, so a file
    // rewritten whole with lines added never applies earlier lines twice.
    for (std::size_t index = 0; std::getline(in, line); ++index) {
        if (index < m_linesRead)
            continue;
        // Counted even when unparseable, so a bad line is passed over once and never retried.
        m_linesRead = index + 1;
        if (const std::optional<FaultCommand> command = parseFaultCommand(line))
            m_book.Apply(*command);
    }
}

std::optional<FaultVerb> FaultCue::Take(int deck) {
    const std::lock_guard lock(m_lock);
    return m_book.Take(deck);
}

bool FaultCue::Outage(int deck) const {
    const std::lock_guard lock(m_lock);
    return m_book.Outage(deck);
}

int FaultCue::Goes(int deck) const {
    const std::lock_guard lock(m_lock);
    return m_book.Goes(deck);
}

FaultCue& FaultCue::forFile(const std::string& path) {
    // Test tool: one process-wide table, never freed, as the element instances come and go.
    static std::mutex lock;
    // Entries are never erased, so each returned reference stays valid for the life of the
    // process.
    static auto* cues = new std::map<std::string, std::unique_ptr<FaultCue>>();
    const std::lock_guard guard(lock);
    std::unique_ptr<FaultCue>& cue = (*cues)[path];
    if (!cue)
        cue = std::make_unique<FaultCue>(path);
    return *cue;
}

} // namespace blackbox
