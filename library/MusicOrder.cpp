#include "library/MusicOrder.h"

#include <QStringView>
#include <algorithm>
#include <optional>

namespace library {
namespace {

struct Entry {
    std::uint64_t head;
    std::uint32_t row;
    std::uint32_t position; // in the present order: the last tie-break, for stability
};

constexpr qsizetype kHeadUnits = 4;

// A text value without copying it when the variant holds a QString.
template <typename Use>
void withText(const QVariant& value, Use&& use) {
    if (value.typeId() == QMetaType::QString)
        use(QStringView(*static_cast<const QString*>(value.constData())));
    else
        use(QStringView(value.toString()));
}

// The case-folded texts of one column's present values, one after another in one buffer.
class FoldedColumn {
public:
    FoldedColumn(const std::vector<TMusicRow>& rows, int field)
        : m_begin(rows.size() + 1, 0)
        , m_present(rows.size(), 0) {
        // Folding keeps the length of a text: the buffer is sized once, not doubled.
        std::size_t units = 0;
        for (const TMusicRow& row : rows)
            withText(row[static_cast<std::size_t>(field)], [&units](QStringView text) {
                units += static_cast<std::size_t>(text.size());
            });
        m_units.reserve(units);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            m_begin[r] = m_units.size();
            const QVariant& value = rows[r][static_cast<std::size_t>(field)];
            if (!value.isValid())
                continue;
            m_present[r] = 1;
            withText(value, [this](QStringView text) { appendFolded(text); });
        }
        m_begin[rows.size()] = m_units.size();
    }

    bool present(std::uint32_t row) const { return m_present[row] != 0; }
    QStringView text(std::uint32_t row) const {
        return {m_units.data() + m_begin[row],
                static_cast<qsizetype>(m_begin[row + 1] - m_begin[row])};
    }
    qsizetype length(std::uint32_t row) const {
        return static_cast<qsizetype>(m_begin[row + 1] - m_begin[row]);
    }
    // Code units [at, at + 4) of a text, big-endian, zeros past its end.
    std::uint64_t head(std::uint32_t row, qsizetype at) const {
        const QStringView units = text(row);
        std::uint64_t head = 0;
        for (qsizetype i = at; i < at + kHeadUnits; ++i)
            head = (head << 16) | (i < units.size() ? units[i].unicode() : 0U);
        return head;
    }

    // Code units at the start of every present text.
    qsizetype sharedPrefix() const {
        std::optional<QStringView> first;
        qsizetype shared = 0;
        for (std::uint32_t r = 0; r < m_present.size(); ++r) {
            if (!m_present[r])
                continue;
            const QStringView units = text(r);
            if (!first) {
                first = units;
                shared = units.size();
                continue;
            }
            const qsizetype limit = std::min(shared, units.size());
            qsizetype i = 0;
            while (i < limit && units[i] == (*first)[i])
                ++i;
            shared = i;
            if (shared == 0)
                break;
        }
        return shared;
    }

private:
    // Simple case folding, code point by code point, as QString::toCaseFolded does.
    void appendFolded(QStringView text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            if (u < 0x80) {
                m_units.push_back(u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u);
            } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                       text[i + 1].isLowSurrogate()) {
                const char32_t folded =
                    QChar::toCaseFolded(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
                m_units.push_back(QChar::highSurrogate(folded));
                m_units.push_back(QChar::lowSurrogate(folded));
                ++i;
            } else {
                m_units.push_back(QChar::toCaseFolded(u));
            }
        }
    }

    std::vector<char16_t> m_units;
    std::vector<std::size_t> m_begin;
    std::vector<std::uint8_t> m_present;
};

bool isText(int field) {
    const TFieldType type = kMusicFields[static_cast<std::size_t>(field)].type;
    return type == TFieldType::String || type == TFieldType::Memo;
}

bool byHead(const Entry& a, const Entry& b) {
    return a.head < b.head;
}

// Orders texts four code units at a time: entries are sorted by their heads, then every
// group of equal heads by the next four units, and so on (a loop, not recursion: a memo can
// be long). A group whose texts all end within its heads holds texts equal but for trailing
// zero units: the shorter first, then the present order.
void sortTexts(std::vector<Entry>& entries, const FoldedColumn& folded, qsizetype start) {
    struct Group {
        std::size_t begin;
        std::size_t end;
        qsizetype at; // the units the heads hold
    };
    std::vector<Group> pending{{0, entries.size(), start}};
    while (!pending.empty()) {
        const Group group = pending.back();
        pending.pop_back();
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(group.begin);
        const auto last = entries.begin() + static_cast<std::ptrdiff_t>(group.end);
        std::sort(first, last, byHead);
        for (auto equal = first; equal != last;) {
            const auto end = std::upper_bound(equal, last, *equal, byHead);
            if (end - equal > 1) {
                qsizetype longest = 0;
                for (auto e = equal; e != end; ++e)
                    longest = std::max(longest, folded.length(e->row));
                const qsizetype next = group.at + kHeadUnits;
                if (longest <= next) {
                    std::sort(equal, end, [&folded](const Entry& a, const Entry& b) {
                        const qsizetype la = folded.length(a.row);
                        const qsizetype lb = folded.length(b.row);
                        return la != lb ? la < lb : a.position < b.position;
                    });
                } else {
                    for (auto e = equal; e != end; ++e)
                        e->head = folded.head(e->row, next);
                    pending.push_back({static_cast<std::size_t>(equal - entries.begin()),
                                       static_cast<std::size_t>(end - entries.begin()), next});
                }
            }
            equal = end;
        }
    }
}

} // namespace

std::int64_t numericKey(int field, const QVariant& value) {
    switch (kMusicFields[static_cast<std::size_t>(field)].type) {
    case TFieldType::Time:
        return value.toTime().msecsSinceStartOfDay();
    case TFieldType::Boolean:
        return value.toBool() ? 1 : 0;
    case TFieldType::AutoInc:
    case TFieldType::Integer:
        return value.toLongLong();
    case TFieldType::String:
    case TFieldType::Memo:
        break;
    }
    return 0;
}

std::vector<std::uint32_t> orderedBy(const std::vector<TMusicRow>& rows,
                                     std::vector<std::uint32_t> order, int field) {
    // Nulls first, in their present order.
    std::vector<std::uint32_t> nulls;
    std::vector<Entry> entries;
    entries.reserve(order.size());
    const auto column = static_cast<std::size_t>(field);
    if (isText(field)) {
        const FoldedColumn folded(rows, field);
        const qsizetype shared = folded.sharedPrefix();
        for (std::size_t p = 0; p < order.size(); ++p) {
            const std::uint32_t row = order[p];
            if (!folded.present(row))
                nulls.push_back(row);
            else
                entries.push_back({folded.head(row, shared), row, static_cast<std::uint32_t>(p)});
        }
        sortTexts(entries, folded, shared);
    } else {
        for (std::size_t p = 0; p < order.size(); ++p) {
            const std::uint32_t row = order[p];
            const QVariant& value = rows[row][column];
            if (!value.isValid()) {
                nulls.push_back(row);
                continue;
            }
            // The sign bit flipped: signed order as unsigned order.
            const auto head = static_cast<std::uint64_t>(numericKey(field, value)) ^ (1ULL << 63);
            entries.push_back({head, row, static_cast<std::uint32_t>(p)});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.head != b.head ? a.head < b.head : a.position < b.position;
        });
    }
    std::copy(nulls.begin(), nulls.end(), order.begin());
    std::transform(entries.begin(), entries.end(),
                   order.begin() + static_cast<std::ptrdiff_t>(nulls.size()),
                   [](const Entry& e) { return e.row; });
    return order;
}

} // namespace library
