#pragma once

// The music index in memory: one row per indexed file, a current row, an order given by a
// named sort field, and the index definitions stored with the table. A table is used by one
// thread: the window's table by the window's, a worker's own table (filled and sorted there,
// then handed over whole, TakeContent and AdoptContent) by the worker.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace library {

enum class TFieldType { AutoInc, String, Time, Integer, Boolean, Memo };

struct TFieldDef {
    const char* name;
    TFieldType type;
    int size;          // characters of a String field, 0 otherwise
    const char* label; // display label, empty for the field's name
};

// The fields, in the order rows are appended by position.
enum TMusicField : int {
    fNDX,
    fTitre,
    fInterprete,
    fDuree,
    fKbps,
    fVBR,
    fPath,
    fFichier,
    fType,
    fMotsCle,
    kMusicFieldCount
};

inline constexpr std::array<TFieldDef, kMusicFieldCount> kMusicFields = {{
    {"NDX", TFieldType::AutoInc, 0, " "},
    {"Titre", TFieldType::String, 128, ""},
    {"Interprete", TFieldType::String, 128, ""},
    {"Duree", TFieldType::Time, 0, ""},
    {"Kbps", TFieldType::Integer, 0, "Kbs"},
    {"VBR", TFieldType::Boolean, 0, "V"},
    {"Path", TFieldType::String, 255, ""},
    {"Fichier", TFieldType::String, 128, ""},
    {"Type", TFieldType::String, 4, "Ext"},
    {"MotsCle", TFieldType::Memo, 0, ""},
}};

// Row numbers ("NDX") run from 1 to kMaxNdx, every one exact in a double.
inline constexpr std::int64_t kMaxNdx = std::int64_t{1} << 53;
// The most rows the table holds. A venue's collection is some tens of thousands of titles,
// a very large one a hundred thousand; 250 000 titles are over a terabyte of music and two
// years of it played end to end. The bound keeps the index file, and the memory and time
// reading it takes at start-up (under 200 MB and 1 s), within what a venue's PC has.
inline constexpr int kMaxMusicRows = 250'000;
// Longest memo text, in UTF-16 code units.
inline constexpr int kMaxMemoCharacters = 1 << 16;

struct TIndexDef {
    QString name;
    QString fields;
    bool operator==(const TIndexDef&) const = default;
};

// The three indexes defined with the table.
std::vector<TIndexDef> musicIndexDefs();

// The field's number, or -1 for an unknown name.
int musicFieldNumber(QStringView name);
QString musicFieldName(int field);
QString musicFieldLabel(int field);

// A value made to fit its field: texts cut to their size in characters (a memo to
// kMaxMemoCharacters code units), times wrapped to a day, numbers and flags converted. A null
// (invalid) QVariant stays null; a value that does not convert becomes null.
QVariant fitToField(int field, const QVariant& value);
// True when fitToField would give the value back unchanged (the cheap test).
bool fitsField(int field, const QVariant& value);

// A value as the grid shows it: "Duree" as minutes"seconds, "VBR" as "X" or a space, null
// as an empty text.
QString displayText(int field, const QVariant& value);

// Milliseconds of any sign or size as a time of day (whole days dropped).
QTime timeOfDay(std::int64_t milliseconds);

struct TLocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // the field starts with the value
};

using TMusicRow = std::array<QVariant, kMusicFieldCount>;

// A table's whole content, moved out of one table and into another: how a table filled and
// sorted on a worker thread reaches the window's.
struct TMusicContent {
    std::vector<TMusicRow> rows;
    std::vector<std::uint32_t> order; // row numbers in the order of the sort field
    std::vector<TIndexDef> indexDefs;
    QString sortName;
    int sortField = -1;
    std::int64_t nextNdx = 1;
};

class TMusicTable : public QObject {
    Q_OBJECT
public:
    explicit TMusicTable(QObject* parent = nullptr);

    // Row numbers: new ones follow the highest ever given. When they would pass kMaxNdx,
    // every row is numbered again from 1 in the order rows were stored, so numbering never
    // leaves the range a saved file may hold; bookmarks taken before are then void.

    // Removes all rows; "NDX" numbering goes on, so values stay unique.
    void EmptyDataSet();
    // Replaces rows and index definitions (a loaded file), keeping the first kMaxMusicRows
    // rows; the order follows the sort field. Rows keep their "NDX" unless it is missing,
    // outside 1 to kMaxNdx or taken by an earlier row; those get new numbers.
    void Assign(std::vector<TMusicRow> rows, std::vector<TIndexDef> indexDefs,
                std::int64_t nextNdx);
    // Moves the rows out, ordered, with the index definitions, the sort field and the
    // numbering; the table is left empty.
    TMusicContent TakeContent();
    // Replaces everything by what another table gave; the first row becomes current. Costs
    // no sorting: the order comes with the rows.
    void AdoptContent(TMusicContent content);
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    bool IsEmpty() const { return m_rows.empty(); }

    // Appends a row given by position in field order; missing values stay null and a null
    // "NDX" (or one already used, or outside 1 to kMaxNdx) is assigned. The new row becomes
    // current. Returns its NDX, or 0 (nothing appended) when the table holds kMaxMusicRows.
    std::int64_t AppendRecord(const std::vector<QVariant>& values);
    // Appends rows as AppendRecord does, moving them in, and tells the views once: rows
    // numbered elsewhere above every "NDX" in use keep their numbers at no search. Those
    // past kMaxMusicRows are dropped; returns how many were appended.
    int AppendRows(std::vector<TMusicRow> rows);
    // Room for `rows` rows (at most kMaxMusicRows) before any is appended: a table that grows
    // batch after batch then never moves all its rows at once to a larger block.
    void ReserveRows(int rows);

    // Orders the rows by one field, ascending, nulls first, equal values keeping their
    // order. An empty name keeps the present order. False for an unknown field.
    bool SetIndexFieldNames(const QString& field);
    const QString& IndexFieldNames() const { return m_sortName; }
    int SortField() const { return m_sortField; }

    // Moves to the first row, in the present order, whose field matches; false (current
    // row unchanged) when none does.
    bool Locate(const QString& field, const QVariant& value, TLocateOptions options);

    // Navigation; the current row is a position in the present order, -1 when empty.
    void First();
    void Prior();
    void Next();
    void Last();
    bool MoveTo(int position);
    int RecNo() const;
    bool Bof() const { return m_current <= 0; }
    bool Eof() const;
    // Removes the current row; the next one (or the new last) becomes current.
    bool Delete();

    // Bookmarks are row identities ("NDX") and survive re-sorting and deletions.
    using TBookmark = std::int64_t;
    std::optional<TBookmark> GetBookmark() const;
    std::optional<TBookmark> BookmarkAt(int position) const;
    bool GotoBookmark(TBookmark bookmark);
    // Removes the rows of the given bookmarks at once; the count removed.
    int DeleteBookmarks(const std::vector<TBookmark>& bookmarks);

    // Fields of the current row.
    QVariant FieldValue(int field) const;
    bool IsNull(int field) const { return !FieldValue(field).isValid(); }
    QString AsString(int field) const;
    std::int64_t AsInteger(int field) const;

    // Any row by position in the present order.
    QVariant ValueAt(int position, int field) const;
    const TMusicRow& RowAt(int position) const;

    const std::vector<TIndexDef>& IndexDefs() const { return m_indexDefs; }
    std::int64_t NextNdx() const { return m_nextNdx; }

    // Controls bound to the table are not told of changes until the last EnableControls,
    // which tells them once.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disabled > 0; }

signals:
    // Rows were added, removed or reordered: views read everything again.
    void rowsReset();
    // The current row moved (position, -1 for none).
    void currentChanged(int position);

private:
    void ensureOrder() const;
    void changedRows();
    void changedCurrent();
    const TMusicRow& rowAtPosition(int position) const;
    // The row's number in m_rows, or -1.
    int rowOfNdx(std::int64_t ndx) const;
    int positionOfRow(int row) const;
    int findNdx(std::int64_t ndx) const;
    // Fits and numbers a row and puts it at the end of the order; tells nobody.
    std::int64_t appendRow(TMusicRow row);
    // A number for a new row, renumbering every row first when the range is used up.
    std::int64_t newNdx();
    void renumberFromOne();

    // Rows in no particular order; m_order lists their numbers in the present order, the
    // rows appended since the last ordering at its end.
    std::vector<TMusicRow> m_rows;
    mutable std::vector<std::uint32_t> m_order;
    mutable std::size_t m_ordered = 0;
    mutable int m_current = -1; // a position in m_order
    std::vector<TIndexDef> m_indexDefs;
    QString m_sortName;
    int m_sortField = -1;
    std::int64_t m_nextNdx = 1;
    int m_disabled = 0;
    bool m_pendingRows = false;
    bool m_pendingCurrent = false;
};

} // namespace library
