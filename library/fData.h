#pragma once

#include "base/Result.h"
#include "library/MusicModel.h"
#include "library/MusicTable.h"

#include <QObject>
#include <QString>
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace library {

// The data module: the music index table `cdsMusic`, the model `dtMusic` through which the
// grid shows it, and its file "music.xml" in a given folder (the executable's). No window.
//
// Its long work runs on a worker thread, one piece at a time; only the thread that made the
// object (the window's) touches the table, from calls the worker queues to it:
//   load (DataModuleCreate)  read the file, sort it   -> the rows all at once -> loaded()
//   scan (ScanDisk)          walk the folder tree     -> rows in batches, a few a second
//                                                        (scanProgress)
//                            sort all rows, save them -> the sorted rows      -> scanFinished()
// The worker holds no pointer into the table: it fills and sorts a table of its own and
// hands its content over.
class TData : public QObject {
    Q_OBJECT
public:
    // The code of a scan's error: another scan or the load was running (nothing done), the
    // save failed (the text says why), or the operator stopped it (the rows found stay,
    // sorted, not saved).
    enum class TScanFailure : std::uint32_t { Running = 1, SaveFailed, Stopped };

    // `reportError` receives the reason an existing index file could not be read.
    explicit TData(const QString& folder = defaultFolder(),
                   std::function<void(const QString&)> reportError = {}, QObject* parent = nullptr);
    // Waits for the work under way: a scan stops at its next file, unsaved; a load ends.
    ~TData() override;

    static QString defaultFolder();
    QString fileName() const;
    // The index as it was before the last scan replaced it.
    QString backupFileName() const;

    // Empties the table, sorted by "Path", and starts loading "music.xml" on the worker;
    // when there is none or it cannot be read the table stays empty (the file is then left
    // as it is). The first row becomes current when the rows arrive. Run by the constructor.
    void DataModuleCreate();
    bool Loading() const { return m_work == Work::Loading; }

    // What a scan that ended (not stopped) has to say.
    struct TScanOutcome {
        int keptRows = 0;                   // the scan found nothing: the rows the index kept
        std::optional<QString> backupError; // the old file could not be kept: why
    };
    using TScanResult = base::TResult<TScanOutcome>;

    // Starts a scan of the folder tree; fails with Running (nothing done) while the load or
    // another scan runs. The table is emptied at once and shows the rows in the order found
    // while the scan runs, the current row kept; at the end they are sorted by the sort
    // field, saved to "music.xml" through a temporary file (the old file kept as the
    // backup), and the first row becomes current; scanFinished() then says how it ended.
    // A scan that finds no file where the index held rows (a disk not mounted, a share
    // offline, a stop before the first title) puts the rows back and leaves the file as it
    // was.
    base::TResult<> ScanDisk(const QString& folder);
    // Ends the running scan at its next file: the rows found stay, sorted (the old ones when
    // it found none); nothing is saved.
    void StopScan() { m_stopScan = true; }
    // Called on the worker before each audio file a later scan reads: tests make the disk
    // slow with it.
    void SetBeforeRead(std::function<void(const std::string& path)> beforeRead) {
        m_beforeRead = std::move(beforeRead);
    }
    // The most rows a later scan adds, at most kMaxMusicRows: tests make it small.
    void SetMaxRows(int rows) { m_maxRows = std::clamp(rows, 0, kMaxMusicRows); }
    bool Scanning() const { return m_work == Work::Scanning; }
    int FilesRead() const { return m_filesRead; }
    // The last scan met more titles than the index holds: it stopped adding rows at the
    // bound, and kept and saved those it had.
    bool IndexFull() const { return m_indexFull; }

    TMusicTable& cdsMusic() { return m_table; }
    TMusicModel& dtMusic() { return m_model; }

signals:
    // The load has ended: the rows are in the table, or it stays empty.
    void loaded();
    // Audio files read so far by the running scan; with each batch of rows.
    void scanProgress(int filesRead);
    // The outcome when the rows were saved or the old ones kept; else SaveFailed or Stopped.
    void scanFinished(const library::TData::TScanResult& result);

private:
    enum class Work { None, Loading, Scanning };
    using TRows = std::vector<TMusicRow>;
    using TLoaded = base::TResult<TMusicContent>;

    // What a scan's worker is given.
    struct TScanJob {
        QString folder;
        QString path;       // the index file
        QString backupPath; // where the file a save replaces is kept
        QString sortName;
        std::int64_t firstNdx = 1;
        int maxRows = kMaxMusicRows;
        std::function<void(const std::string&)> beforeRead;
    };
    // How a scan's worker ended.
    struct TScanEnd {
        TScanResult result;
        bool full = false;
    };

    // Worker thread.
    void loadOnWorker(const QString& path, const QString& sortName, std::stop_token stop);
    // `old` is the index's content before the scan, kept until the walk ends: the scan may
    // find nothing and hand it back.
    void scanOnWorker(const TScanJob& job, TMusicContent old, std::stop_token stop);
    // This object's thread.
    void finishLoad(TLoaded done);
    void takeRows(TRows rows, int filesRead);
    void finishScan(TMusicContent content, TScanEnd end);

    QString m_folder;
    std::function<void(const QString&)> m_reportError;
    TMusicTable m_table;
    TMusicModel m_model;
    Work m_work = Work::None;
    int m_filesRead = 0;
    std::atomic<bool> m_stopScan = false;
    std::function<void(const std::string&)> m_beforeRead;
    int m_maxRows = kMaxMusicRows;
    bool m_indexFull = false;
    std::jthread m_freeing; // frees the rows a scan showed while it ran
    std::jthread m_worker;  // last: stopped and joined before the members above go
};

} // namespace library
