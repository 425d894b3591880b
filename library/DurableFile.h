#pragma once

// Files replaced so that a crash or a power cut at any instant leaves either the old file or
// the new one whole, never a mix and never nothing:
//
//   1. the bytes go to a temporary file in the same folder (".<name>.tmp-XXXXXX");
//   2. the temporary file is flushed to the disk (fsync) and closed;
//   3. it is renamed over the old file (atomic within one file system);
//   4. the folder is flushed, so the rename itself is on the disk.
//
// A crash between 1 and 3 leaves a stray temporary file beside the old one, which
// RemoveStaleTemporaries clears. Any thread; the functions share no state.

#include "base/Result.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace library {

struct TDurableWriteHooks {
    // Runs after the temporary file is on the disk, before the rename (tests crash here).
    std::function<void()> beforeRename;
};

// Writes the bytes over `path` as above, creating the folder when missing. A new file gets
// the mode 0644, a replaced one keeps its mode. A failure (with errno as its code where the
// system gave one) leaves the old file as it was.
base::TResult<> WriteFileDurably(const QString& path, const QByteArray& bytes,
                                 const TDurableWriteHooks& hooks = {});

// Removes the temporary files a crash left beside `path`; the count removed.
int RemoveStaleTemporaries(const QString& path);

// Keeps the present file at `path` as `backupPath` (one generation, replacing the older
// backup): hard-linked, else copied, then renamed into place so the backup is always whole.
// Nothing to keep (no file at `path`) is no error.
base::TResult<> KeepBackup(const QString& path, const QString& backupPath);

} // namespace library
