#pragma once
// Listing a folder's audio files: which files, and what their header readers find in them.
// The folder browser's file list shows the result (FileList.h).

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace library {

enum class TAudioKind { None, Mpeg, Wma, Wav };

// The kind of a file name by its extension, ".mp3", ".wma" or ".wav" in any case.
TAudioKind audioKindOf(std::string_view name);

// What a header reader found in a file.
struct THeader {
    bool read = false;  // the file was opened and every read succeeded
    bool valid = false; // a usable stream
    bool vbr = false;
    double seconds = 0.0;
};

// Reads the header of one file of a listing, the reader of its kind chosen by `kind`.
using THeaderReader = std::function<THeader(TAudioKind kind, const std::string& path)>;
// Makes the reader of one listing: one reader object of each kind, made once and reused for
// every file of the listing, on the listing's thread.
using THeaderReaders = std::function<THeaderReader()>;
THeaderReaders standardHeaderReaders();

struct TListedFile {
    QString name;
    THeader header;
};

// Enumerates a folder, in the order the folder gives, and reads the header of each audio
// file: regular files (a link followed to one) that are not empty, found readable when their
// reader could not read them. `stopRequested` is asked before each entry; true ends the
// listing. A folder that cannot be read gives nothing. Any thread.
void listAudioFiles(const QString& folder, const THeaderReader& read,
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

    void setReaders(THeaderReaders readers) { m_readers = std::move(readers); }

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
    void list(std::uint64_t id, const QString& folder, const THeaderReader& read,
              std::stop_token stop);
    // This object's thread.
    void take(std::uint64_t id, TBatch files);
    void finished(std::uint64_t id);

    THeaderReaders m_readers = standardHeaderReaders();
    std::function<void(TBatch)> m_batch;
    std::uint64_t m_lastId = 0;
    std::uint64_t m_current = 0; // the listing whose files are wanted; 0 for none
    bool m_running = false;
    std::list<Job> m_jobs; // last: stopped and joined before the members above go
};

} // namespace library
