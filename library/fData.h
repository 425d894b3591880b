#pragma once

#include "base/Result.h"
#include "library/DiskScan.h"
#include "library/MusicModel.h"
#include "library/MusicTable.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace library {

// The data module: the music index table `cdsMusic`, the model `dtMusic` through which the
// grid shows it, and its file "music.xml" in a given folder (the executable's). No window.
// UI thread only.
class TData : public QObject {
    Q_OBJECT
public:
    // `reportError` receives the reason an existing index file could not be read.
    explicit TData(const QString& folder = defaultFolder(),
                   std::function<void(const QString&)> reportError = {}, QObject* parent = nullptr);

    static QString defaultFolder();
    QString fileName() const;
    // The index as it was before the last scan replaced it.
    QString backupFileName() const;

    // Loads "music.xml", or starts empty when there is none or it cannot be read (the
    // file is then left as it is), and sorts by "Path" with the first row current.
    void DataModuleCreate();

    // The code of a scan's error: another scan was running, or the save failed (the text
    // says why).
    enum class TScanFailure : std::uint32_t { Running = 1, SaveFailed };
    // What a scan that did not fail has to say.
    struct TScanOutcome {
        int keptRows = 0;                   // the scan found nothing: the rows the index kept
        std::optional<QString> backupError; // the old file could not be kept: why
    };
    // Empties the table, appends the rows of the folder tree with the bound controls
    // suspended, saves the index (the old file kept as the backup), resumes the controls and
    // makes the first row current. A scan that finds no file where the index held rows (a
    // disk not mounted, a share offline) puts the rows back and leaves the file as it was.
    base::TResult<TScanOutcome> ScanDisk(const QString& folder, const TScanHooks& hooks = {});
    bool Scanning() const { return m_scan.running(); }
    int FilesRead() const { return m_scan.filesRead(); }

    TMusicTable& cdsMusic() { return m_table; }
    TMusicModel& dtMusic() { return m_model; }

private:
    QString m_folder;
    std::function<void(const QString&)> m_reportError;
    TMusicTable m_table;
    TMusicModel m_model;
    TDiskScan m_scan;
};

} // namespace library
