#pragma once
// Listing a folder's audio files: which files, and what their readers (tags/AudioReaders.h)
// find in them.
// The folder browser's file list shows the result (FileList.h).

#include "tags/AudioReaders.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace library {

// Reads one file of a listing through the reader its name picked.
using TSummaryReader =
    std::function<tags::TAudioSummary(tags::TReaderKind reader, const std::string& path)>;
// Makes the reader of one listing, on the listing's thread: one tags::TAudioReaders, made once
// and reused for every file of the listing.
using TSummaryReaders = std::function<TSummaryReader()>;
TSummaryReaders standardSummaryReaders();

struct TListedFile {
    QString name;
    tags::TAudioSummary summary;
};

// Enumerates a folder, in the order the folder gives, and reads each audio file (one whose
// name picks a reader): regular files (a link followed to one) that are not empty, found
// readable when their reader could not read them. `stopRequested` is asked before each entry; true
// ends the listing. A folder that cannot be read gives nothing. Any thread.
void listAudioFiles(const QString& folder, const TSummaryReader& read,
                    const std::function<bool()>& stopRequested,
                    const std::function<void(TListedFile)>& found);

// Lists folders on worker threads, so that a folder on a slow share never holds the thread
// that owns this object (the window's): the files found are handed to it in batches, a few
// a second, as their headers are read. A new listing cancels the one under way, whose files
// are then dropped; its thread ends after the file it is reading, and nobody waits for it
// but the destructor. Owner's thread only.
class TFolderListing : public QObject {
public:
    using TBatch = std::vector<TListedFile>;

    explicit TFolderListing(QObject* parent = nullptr);
    // Cancels every listing and waits for their threads (each ends after its current file).
    ~TFolderListing() override;

    void setReaders(TSummaryReaders readers) { m_readers = std::move(readers); }

    // Lists `folder`; `batch` receives its files in folder order, on this object's thread.
    void start(const QString& folder, std::function<void(TBatch)> batch);
    // No more files of the listing under way reach its receiver.
    void cancel();
    // The listing started last still has files to hand over.
    bool running() const { return m_running; }

private:
    struct Job {
        std::uint64_t id;
        std::jthread thread;
    };
    // Worker thread.
    void list(std::uint64_t id, const QString& folder, const TSummaryReader& read,
              std::stop_token stop);
    // This object's thread.
    void take(std::uint64_t id, TBatch files);
    void finished(std::uint64_t id);

    TSummaryReaders m_readers = standardSummaryReaders();
    std::function<void(TBatch)> m_batch;
    std::uint64_t m_lastId = 0;
    std::uint64_t m_current = 0; // the listing whose files are wanted; 0 for none
    bool m_running = false;
    std::list<Job> m_jobs; // last: stopped and joined before the members above go
};

} // namespace library
