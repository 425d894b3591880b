#pragma once

// How the music index is ordered by one field: nulls first, then numbers and times by value,
// flags false before true, texts by their case-folded UTF-16 code units; rows with equal keys
// keep their present order.
//
// Sorting moves no row: it orders a list of row numbers. Each row gets a 64-bit head, its
// number or four code units of its folded text, so comparisons are integer compares; texts
// are folded once per sort into one buffer and sorted four units at a time, starting after
// the prefix all of them share (the music folder, for paths).

#include "library/MusicTable.h"

#include <cstdint>
#include <vector>

namespace library {

// The value of a non-text field as the number it sorts by.
std::int64_t numericKey(int field, const QVariant& value);

// `order` lists numbers of `rows` in the present order; returns them ordered by `field`.
std::vector<std::uint32_t> orderedBy(const std::vector<TMusicRow>& rows,
                                     std::vector<std::uint32_t> order, int field);

} // namespace library
