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

// The main window's displays with their form values.
void applyClockForm(widgets::TLCDLabel& label);   // edTime
void applyCounterForm(widgets::TLCDLabel& label); // lcdPiste1, lcdPiste2
void applyCaptionForm(widgets::TLCDLabel& label); // LCDLabel1, LCDLabel2

} // namespace app
