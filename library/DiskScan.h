#pragma once

#include "library/MusicTable.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tags {
struct TAudioSummary;
} // namespace tags

namespace library {

// Seconds as whole milliseconds, halves to even; 0 for a value that is not a duration.
std::int64_t durationMilliseconds(double seconds);

// The row values of an indexed file, in field order ("NDX" null), from what its reader found
// in it (a valid stream): the texts, bit rate and VBR flag its format has, null where it has
// none.
std::vector<QVariant> summaryRow(const tags::TAudioSummary& file, const QString& folder,
                                 const QString& name, const QString& extension);

struct TScanHooks {
    std::function<void()> processEvents;         // once per file met
    std::function<void(int filesRead)> progress; // after each audio file read
};

// Walks a folder tree depth-first (entries in name order) and appends one row per valid
// MP3, WMA or WAV file: regular, non-empty files whose extension is one of these in any
// case. Hidden folders (a name starting with "."), symbolic links and folders that cannot
// be read are not entered, so a link loop cannot hold the scan. UI thread only.
class TDiskScan {
public:
    explicit TDiskScan(TMusicTable& table)
        : m_table(table) {}

    // False, doing nothing, when a scan is already running (from the events it lets run).
    bool scanFolder(const QString& folder, const TScanHooks& hooks = {});
    bool running() const { return m_running; }
    int filesRead() const { return m_filesRead; }

private:
    void scanLevel(const QString& folder, const TScanHooks& hooks);

    TMusicTable& m_table;
    bool m_running = false;
    int m_filesRead = 0;
};

} // namespace library
