#pragma once

// The music index file: XML in UTF-8 holding the field definitions, the index definitions
// and every row, one element per row with one attribute per non-null field.
//
//   <musicIndex version="1">
//     <fields><field name="NDX" type="autoinc"/>...<field name="Titre" type="string"
//       size="128"/>...</fields>
//     <indexes><index name="cdsMusicIndexTitre" fields="Titre"/>...</indexes>
//     <rows nextNdx="42"><row NDX="1" Titre="..." Duree="00:03:25.500" .../>...</rows>
//   </musicIndex>

#include "base/Result.h"
#include "library/MusicTable.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class QIODevice;

namespace library {

struct TMusicData {
    std::vector<TMusicRow> rows;
    std::vector<TIndexDef> indexDefs;
    std::int64_t nextNdx = 1;
};

namespace MusicXml {

// Files larger than this are refused unread, and a save that would pass it fails. The largest
// index a venue has (kMaxMusicRows titles with the names and tags music carries, about 260
// bytes a row) is some 65 MB; twice that leaves room for long names.
inline constexpr qint64 kMaxFileBytes = 128LL << 20;
inline constexpr qint64 kMaxNdx = library::kMaxNdx;
inline constexpr int kMaxMemoCharacters = library::kMaxMemoCharacters;

// Writes the table; false when the device refused a write or the file would pass
// `maxBytes` (past kMaxFileBytes the reader would refuse it).
bool write(QIODevice& device, const TMusicTable& table, qint64 maxBytes = kMaxFileBytes);
QByteArray toBytes(const TMusicTable& table);

// Reads a whole index; any fault (not XML, another root, other fields, a DTD, a row that
// does not fit, an element inside a row, more than kMaxMusicRows rows) rejects the whole
// file. The reader takes the device in blocks and holds one attribute value at a time,
// bounded by its field: memory follows the rows read, never the shape of the file.
base::TResult<TMusicData> read(QIODevice& device);
base::TResult<TMusicData> fromBytes(const QByteArray& bytes);

// The file forms: the save writes a temporary file and renames it over the old one, so a
// failed save leaves the old file as it was.
base::TResult<> saveFile(const QString& path, const TMusicTable& table);
base::TResult<TMusicData> loadFile(const QString& path);

} // namespace MusicXml
} // namespace library
