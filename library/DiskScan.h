#pragma once

#include "library/MusicTable.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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
    std::function<bool()> stopRequested;         // asked once per file met: true ends the scan
    std::function<void(int filesRead)> progress; // after each audio file read
    // Before each audio file is read, with its path: tests stand for a slow disk here.
    std::function<void(const std::string& path)> beforeRead;
};

// Receives the row of each valid file, in the order the files are met.
using TScanRowSink = std::function<void(std::vector<QVariant> row)>;

// Walks a folder tree depth-first (entries in name order) and gives one row per valid
// MP3, WMA or WAV file: regular, non-empty files whose extension is one of these in any
// case. Hidden folders (a name starting with "."), symbolic links and folders that cannot
// be read are not entered, so a link loop cannot hold the scan. Runs on the thread that
// calls scanFolder, a worker in the program (see TData): it touches nothing but the sink.
class TDiskScan {
public:
    explicit TDiskScan(TScanRowSink sink)
        : m_sink(std::move(sink)) {}
    // Appends the rows to a table (the table's thread).
    explicit TDiskScan(TMusicTable& table)
        : m_sink([&table](std::vector<QVariant> row) { table.AppendRecord(row); }) {}

    // False, doing nothing, when a scan is already running (asked from its own hooks).
    bool scanFolder(const QString& folder, const TScanHooks& hooks = {});
    bool running() const { return m_running; }
    int filesRead() const { return m_filesRead; }
    // The last scan ended because its hooks asked it to stop.
    bool stopped() const { return m_stopped; }

private:
    void scanLevel(const QString& folder, const TScanHooks& hooks);

    TScanRowSink m_sink;
    bool m_running = false;
    bool m_stopped = false;
    int m_filesRead = 0;
};

} // namespace library
