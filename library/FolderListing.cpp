#include "library/FolderListing.h"

#include "library/BackgroundWork.h"

#include <QFile>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace library {
namespace {

// How often a listing hands its files over.
constexpr std::chrono::milliseconds kBatchInterval{100};

// A regular file (a link followed to one), not empty.
bool regularNonEmpty(int folderFd, const char* name) {
    struct stat st {};
    return ::fstatat(folderFd, name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

} // namespace

TSummaryReaders standardSummaryReaders() {
    return [] {
        return [readers = std::make_shared<tags::TAudioReaders>()](tags::TReaderKind reader,
                                                                   const std::string& path) {
            return readers->Read(reader, path);
        };
    };
}

void listAudioFiles(const QString& folder, const TSummaryReader& read,
                    const std::function<bool()>& stopRequested,
                    const std::function<void(TListedFile)>& found) {
    if (folder.isEmpty())
        return;
    std::string path = QFile::encodeName(folder).toStdString();
    if (!path.ends_with('/'))
        path += '/';
    const std::unique_ptr<DIR, FolderCloser> entries(::opendir(path.c_str()));
    if (!entries)
        return;
    const int folderFd = ::dirfd(entries.get());
    const std::size_t folderLength = path.size();
    // Each file costs what its reader costs, and a lookup more only where the folder does
    // not tell a regular file (links, file systems without entry types) or where the reader
    // found no stream: then an empty or unreadable file is told from a broken one.
    while (const dirent* entry = ::readdir(entries.get())) {
        if (stopRequested && stopRequested())
            return;
        const char* name = entry->d_name;
        const std::optional<tags::TReaderKind> reader = tags::readerForName(name);
        if (!reader)
            continue;
        const bool regular = entry->d_type == DT_REG;
        const bool mayLink = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        if (!regular && !(mayLink && regularNonEmpty(folderFd, name)))
            continue;
        path.resize(folderLength);
        path += name;
        tags::TAudioSummary summary = read(*reader, path);
        if (!summary.valid) {
            if (regular && !regularNonEmpty(folderFd, name))
                continue;
            if (!summary.loaded && ::faccessat(folderFd, name, R_OK, 0) != 0)
                continue;
        }
        found({QFile::decodeName(name), std::move(summary)});
    }
}

TFolderListing::TFolderListing(QObject* parent)
    : QObject(parent) {}

TFolderListing::~TFolderListing() {
    for (Job& job : m_jobs)
        job.thread.request_stop();
    m_jobs.clear();
}

void TFolderListing::start(const QString& folder, std::function<void(TBatch)> batch) {
    cancel();
    m_batch = std::move(batch);
    m_current = ++m_lastId;
    m_running = true;
    const std::uint64_t id = m_current;
    m_jobs.push_back(
        {id, std::jthread([this, id, folder, read = m_readers()](std::stop_token stop) {
             list(id, folder, read, stop);
         })});
}

void TFolderListing::cancel() {
    for (Job& job : m_jobs)
        job.thread.request_stop();
    m_current = 0;
    m_running = false;
}

// Worker thread: it reaches this object only by queued calls.
void TFolderListing::list(std::uint64_t id, const QString& folder, const TSummaryReader& read,
                          std::stop_token stop) {
    yieldToTheWindow();
    using Clock = std::chrono::steady_clock;
    TBatch files;
    Clock::time_point handedAt = Clock::now();
    const auto hand = [&] {
        if (!files.empty()) {
            auto held = std::make_shared<TBatch>(std::exchange(files, {}));
            QMetaObject::invokeMethod(
                this, [this, id, held] { take(id, std::move(*held)); }, Qt::QueuedConnection);
        }
        handedAt = Clock::now();
    };
    listAudioFiles(
        folder, read,
        [&] {
            if (Clock::now() - handedAt >= kBatchInterval)
                hand();
            return stop.stop_requested();
        },
        [&](TListedFile file) { files.push_back(std::move(file)); });
    if (!stop.stop_requested())
        hand();
    QMetaObject::invokeMethod(
        this, [this, id] { finished(id); }, Qt::QueuedConnection);
}

void TFolderListing::take(std::uint64_t id, TBatch files) {
    if (id == m_current && m_batch)
        m_batch(std::move(files));
}

void TFolderListing::finished(std::uint64_t id) {
    // The thread has nothing left to do but return: joining it costs nothing.
    m_jobs.remove_if([id](const Job& job) { return job.id == id; });
    if (id == m_current)
        m_running = false;
}

} // namespace library
