#pragma once

#include <QString>
#include <cstdint>

namespace widgets {
class TLCDLabel;
}

namespace app {

// Milliseconds as a time of day, "hh:mm:ss": wraps at 24 hours, seconds truncated. A negative
// time counts back from midnight.
QString MsToTimeText(std::int32_t ms);

// What a deck's slider tick weighs before the automatic hand-over to the other deck.
struct THandOverTest {
    bool automatic;         // btAutoMix is on
    bool titlesListed;      // the playlist or the file list has an entry
    std::uint32_t mixTime;  // edTimeMix, whole seconds
    std::uint32_t position; // CurrentPos, ms
    std::uint32_t duration; // StopPos, ms
    std::uint32_t margin;   // HandOverMargin(deck)
};
// Deck 1 starts its hand-over 900 ms before the mix time's threshold, deck 2 500 ms.
std::uint32_t HandOverMargin(int deck);
// True when (duration - position) + margin < mixTime x 3600. A position past the duration
// never hands over.
bool AutoHandOverDue(const THandOverTest& test);

// The main window's displays with their form values.
void applyClockForm(widgets::TLCDLabel& label);   // edTime
void applyCounterForm(widgets::TLCDLabel& label); // lcdPiste1, lcdPiste2
void applyCaptionForm(widgets::TLCDLabel& label); // LCDLabel1, LCDLabel2

} // namespace app
