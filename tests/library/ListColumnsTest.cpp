/*
 * GoogleTest table checks of readColumn, writeColumn and joinColumns on rows whose columns are
 * separated by ";". Columns are numbered from 0. A column past the end reads as empty text, and
 * writing past the end adds the missing separators first.
 */
#include "library/ListColumns.h"

#include <gtest/gtest.h>

using namespace library;

namespace {

struct ReadCase {
    const char* row;
    int column;
    const char* expected;
};

TEST(ListColumns, ReadsEachColumnOrNothing) {
    // Each separator starts a new column, so ";;" has three empty columns, and "a;;c" has an empty
    // column 1 between "a" and "c".
    const ReadCase cases[] = {
        {"a;b;c", 0, "a"},
        {"a;b;c", 1, "b"},
        {"a;b;c", 2, "c"},
        {"a;b;c", 3, ""},
        {"whole line", 0, "whole line"},
        {"whole line", 1, ""},
        {"whole line", 2, ""},
        {";;", 0, ""},
        {";;", 2, ""},
        {";x;", 1, "x"},
        {"", 0, ""},
        {"a;b;c;d", 2, "c"},
        {"a;;c", 1, ""},
        {"a;;c", 2, "c"},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(readColumn(QString::fromUtf8(c.row), c.column), QString::fromUtf8(c.expected))
            << c.row << " column " << c.column;
}

struct WriteCase {
    const char* row;
    int column;
    const char* value;
    const char* expected;
};

TEST(ListColumns, WritesExactlyTheColumnAddingSeparatorsWhenMissing) {
    // Only the chosen column changes, whatever the lengths. For example, "whole" written at column
    // 2 gains two separators and an empty column 1, giving "whole;;z".
    const WriteCase cases[] = {
        {";a.mp3;03:25", 0, "*", "*;a.mp3;03:25"},
        {"V;a.mp3;03:25", 0, "#", "#;a.mp3;03:25"},
        {"V;a.mp3;03:25", 0, "", ";a.mp3;03:25"},
        {"a;b;c", 1, "long text", "a;long text;c"},
        {"a;b;c", 2, "", "a;b;"},
        {"whole", 2, "z", "whole;;z"},
        {"", 1, "x", ";x"},
        {"a;b;c;d", 3, "D", "a;b;c;D"},
    };
    for (const WriteCase& c : cases)
        EXPECT_EQ(writeColumn(QString::fromUtf8(c.row), c.column, QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.expected))
            << c.row << " column " << c.column;
}

// Three values give two separators even when every value is empty. Reading back each column of a
// joined row gives the values in their order.
TEST(ListColumns, JoinPutsSeparatorsBetweenOnly) {
    EXPECT_EQ(joinColumns({"a.mp3", "03:25", "/music/"}), "a.mp3;03:25;/music/");
    EXPECT_EQ(joinColumns({"", "", ""}), ";;");
    EXPECT_EQ(joinColumns({"only"}), "only");
    const QString row = joinColumns({"x", "y", "z"});
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(readColumn(row, n), QStringList({"x", "y", "z"}).at(n));
}

} // namespace
