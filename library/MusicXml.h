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

struct TMusicReadResult {
    std::optional<TMusicData> data; // empty when the file is not a readable index
    QString error;                  // why not, for the journal
};

namespace MusicXml {

// Files larger than this are refused unread.
inline constexpr qint64 kMaxFileBytes = 256LL << 20;
// Highest row number a file may hold: numbering stays far from overflow.
inline constexpr qint64 kMaxNdx = 1LL << 53;
// Longest memo text kept from a file.
inline constexpr int kMaxMemoCharacters = 1 << 16;

// Writes the table; false when the device refused a write.
bool write(QIODevice& device, const TMusicTable& table);
QByteArray toBytes(const TMusicTable& table);

// Reads a whole index; any fault (not XML, another root, other fields, a DTD, a row that
// does not fit) rejects the whole file.
TMusicReadResult read(QIODevice& device);
TMusicReadResult fromBytes(const QByteArray& bytes);

// The file forms: the save writes a temporary file and renames it over the old one, so a
// failed save leaves the old file as it was. An error text when it failed.
std::optional<QString> saveFile(const QString& path, const TMusicTable& table);
TMusicReadResult loadFile(const QString& path);

} // namespace MusicXml
} // namespace library
