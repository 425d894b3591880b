#include "library/fData.h"

#include "library/BackgroundWork.h"
#include "library/DiskScan.h"
#include "library/DurableFile.h"
#include "library/MusicXml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <memory>

namespace library {
namespace {

// How often the scan hands its rows over: the grid is reset with each batch.
constexpr std::chrono::milliseconds kBatchInterval{100};

// Queues use(value) on the thread of `target` (the window's), from a worker. The value is
// moved into a shared holder: a queued call must be copyable, the rows must not be copied.
template <typename Value, typename Use>
void handOver(TData* target, Value value, Use use) {
    auto held = std::make_shared<Value>(std::move(value));
    QMetaObject::invokeMethod(
        target, [held, use] { use(std::move(*held)); }, Qt::QueuedConnection);
}

// The rows read from the file, sorted on this thread (a worker).
TMusicContent sortedContent(TMusicData data, const QString& sortName) {
    TMusicTable sorted;
    sorted.SetIndexFieldNames(sortName);
    sorted.Assign(std::move(data.rows), std::move(data.indexDefs), data.nextNdx);
    return sorted.TakeContent();
}

// How a scan whose walk ended with rows found ends: saved (the old file kept as the backup,
// a failure to keep it no reason not to save), or why not.
TData::TScanResult savedScan(bool stopped, const QString& path, const QString& backupPath,
                             const TMusicTable& found) {
    if (stopped)
        return TData::TScanResult::Failure(QStringLiteral("scan stopped"),
                                           std::uint32_t(TData::TScanFailure::Stopped));
    TData::TScanOutcome outcome;
    RemoveStaleTemporaries(backupPath);
    if (const base::TResult<> kept = KeepBackup(path, backupPath); !kept)
        outcome.backupError = kept.Error().text;
    const base::TResult<> saved = MusicXml::saveFile(path, found);
    if (!saved)
        return TData::TScanResult::Failure(saved.Error().text,
                                           std::uint32_t(TData::TScanFailure::SaveFailed));
    return outcome;
}

} // namespace

TData::TData(const QString& folder, std::function<void(const QString&)> reportError,
             QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_reportError(std::move(reportError))
    , m_table(this)
    , m_model(m_table, this) {
    setObjectName(QStringLiteral("Data"));
    DataModuleCreate();
}

TData::~TData() {
    // The stop token asks the worker to abandon its work; the join waits for it.
    m_worker = {};
}

QString TData::defaultFolder() {
    return QCoreApplication::applicationDirPath();
}

QString TData::fileName() const {
    return QDir(m_folder).filePath(QStringLiteral("music.xml"));
}

QString TData::backupFileName() const {
    return fileName() + QStringLiteral(".bak");
}

void TData::DataModuleCreate() {
    if (m_work != Work::None)
        return;
    m_table.SetIndexFieldNames(QStringLiteral("Path"));
    m_table.Assign({}, musicIndexDefs(), 1);
    const QString path = fileName();
    if (!QFileInfo::exists(path))
        return;
    m_work = Work::Loading;
    m_worker = std::jthread([this, path, sortName = m_table.IndexFieldNames()](
                                std::stop_token stop) { loadOnWorker(path, sortName, stop); });
}

// Worker thread: nothing here touches this object's members but through handOver.
void TData::loadOnWorker(const QString& path, const QString& sortName, std::stop_token stop) {
    yieldToTheWindow();
    base::TResult<TMusicData> read = MusicXml::loadFile(path);
    if (stop.stop_requested())
        return;
    TLoaded done =
        read ? TLoaded(sortedContent(std::move(read.Value()), sortName)) : TLoaded(read.Error());
    handOver(this, std::move(done), [this](TLoaded result) { finishLoad(std::move(result)); });
}

void TData::finishLoad(TLoaded done) {
    m_work = Work::None;
    if (done) {
        // The operator may have picked another order meanwhile.
        const QString wanted = m_table.IndexFieldNames();
        m_table.AdoptContent(std::move(done.Value()));
        if (wanted != m_table.IndexFieldNames())
            m_table.SetIndexFieldNames(wanted);
        m_table.First();
    } else if (m_reportError) {
        m_reportError(QStringLiteral("Index illisible, liste vide : %1 (%2)")
                          .arg(QDir::toNativeSeparators(fileName()), done.Error().text));
    }
    emit loaded();
}

base::TResult<> TData::ScanDisk(const QString& folder) {
    if (m_work != Work::None)
        return base::TResult<>::Failure(m_work == Work::Loading
                                            ? QStringLiteral("index still loading")
                                            : QStringLiteral("scan already running"),
                                        std::uint32_t(TScanFailure::Running));
    m_work = Work::Scanning;
    m_filesRead = 0;
    m_stopScan = false;
    m_indexFull = false;
    TScanJob job{folder, fileName(), backupFileName(), m_table.IndexFieldNames(),
                 1,      m_maxRows,  m_beforeRead};
    // The table empties at once; the old rows go to the worker, which frees them or, when
    // the scan finds nothing, hands them back.
    TMusicContent old = m_table.TakeContent();
    // The rows arrive in batches on this thread: a block of the largest size at once (its
    // pages are touched only as rows fill it), so no batch moves every row found so far.
    m_table.ReserveRows(m_maxRows);
    // The rows stay in the order found until the end: no sort of the growing table on this
    // thread with every batch.
    m_table.SetIndexFieldNames({});
    job.firstNdx = m_table.NextNdx();
    m_worker = std::jthread(
        [this, job = std::move(job), old = std::move(old)](std::stop_token stop) mutable {
            scanOnWorker(job, std::move(old), stop);
        });
    return {};
}

// Worker thread: nothing here touches this object's members but m_stopScan and through
// handOver. The rows are numbered here, so the window's table and the sorted one that
// replaces it at the end give every row the same "NDX".
void TData::scanOnWorker(const TScanJob& job, TMusicContent old, std::stop_token stop) {
    yieldToTheWindow();
    using Clock = std::chrono::steady_clock;
    TMusicTable found;
    found.DisableControls(); // nobody listens on this thread
    TRows batch;
    std::int64_t ndx = job.firstNdx;
    bool full = false; // a title met with the index at its bound: the walk ends
    int filesRead = 0;
    Clock::time_point handedAt = Clock::now();
    const auto handRows = [&] {
        handOver(this, std::exchange(batch, {}),
                 [this, filesRead](TRows rows) { takeRows(std::move(rows), filesRead); });
        handedAt = Clock::now();
    };
    TDiskScan scan([&](std::vector<QVariant> values) {
        if (found.RecordCount() >= job.maxRows) {
            full = true;
            return;
        }
        values[fNDX] = static_cast<qlonglong>(ndx++);
        found.AppendRecord(values);
        TMusicRow row;
        std::move(values.begin(), values.begin() + std::min(values.size(), row.size()),
                  row.begin());
        batch.push_back(std::move(row));
    });
    scan.scanFolder(job.folder, {[&] {
                                     if (Clock::now() - handedAt >= kBatchInterval)
                                         handRows();
                                     return full || stop.stop_requested() || m_stopScan.load();
                                 },
                                 [&](int files) { filesRead = files; }, job.beforeRead});
    if (stop.stop_requested())
        return;
    handRows();
    const bool stopped = scan.stopped() && !full; // a full index is a whole one
    const auto finish = [this](TMusicContent content, TScanEnd end) {
        handOver(this, std::move(content),
                 [this, end](TMusicContent rows) { finishScan(std::move(rows), end); });
    };
    if (found.IsEmpty() && !old.rows.empty()) {
        // Nothing where the index held rows: a disk not mounted, a share offline, a scan
        // stopped before its first title. The file stays, and so do the rows.
        TScanOutcome outcome;
        outcome.keptRows = static_cast<int>(old.rows.size());
        TScanResult result =
            stopped ? savedScan(true, job.path, job.backupPath, found) : TScanResult(outcome);
        finish(std::move(old), {std::move(result), false});
        return;
    }
    old = {};
    found.SetIndexFieldNames(job.sortName);
    TScanEnd end{savedScan(stopped, job.path, job.backupPath, found), full};
    finish(found.TakeContent(), std::move(end));
}

void TData::takeRows(TRows rows, int filesRead) {
    m_filesRead = filesRead;
    if (!rows.empty()) {
        // The operator may be reading the grid: the current row stays. Unsorted, as the scan
        // leaves the table, rows go at the end and it keeps its place.
        const int position = m_table.RecNo();
        const std::optional<TMusicTable::TBookmark> current = m_table.GetBookmark();
        m_table.DisableControls();
        m_table.AppendRows(std::move(rows));
        if (m_table.SortField() < 0)
            m_table.MoveTo(std::max(position, 0));
        else if (current)
            m_table.GotoBookmark(*current);
        m_table.EnableControls();
    }
    emit scanProgress(filesRead);
}

void TData::finishScan(TMusicContent content, TScanEnd end) {
    // Empty unless the operator picked an order during the scan.
    const QString wanted = m_table.IndexFieldNames();
    m_table.DisableControls();
    TMusicContent shown = m_table.TakeContent();
    m_table.AdoptContent(std::move(content));
    if (!wanted.isEmpty() && wanted != m_table.IndexFieldNames())
        m_table.SetIndexFieldNames(wanted);
    m_table.First();
    m_table.EnableControls();
    // The rows shown while the scan ran take tens of milliseconds to free: a thread does it.
    // Its own thread: the next scan's start waits for the scan's thread only, which has
    // ended by now.
    m_freeing = std::jthread([shown = std::move(shown)]() mutable {
        yieldToTheWindow();
        shown = {};
    });
    m_work = Work::None;
    m_indexFull = end.full;
    emit scanFinished(end.result);
}

} // namespace library
