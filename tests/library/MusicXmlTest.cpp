/*
 * Tests the XML codec for the music table. `fill` builds records that test escaping, nulls, a
 * control character and a four-byte character. `toBytes` writes a table, and `fromBytes` or
 * `loadFile` reads it back into rows, `indexDefs` and `nextNdx`, which a `TMusicTable` takes
 * through `Assign`. `validHead` keeps the written form up to its rows element, so a case can put
 * its own rows between that head and a closing tail. Refused input must fail as a whole with a
 * non-empty error text. Limits on `NDX`, times, rows, memo length and bytes are probed at their
 * edge and one step past it.
 */
#include "library/MusicXml.h"

#include "support/Mutator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>

using namespace library;

namespace {

// Appends three records in column order; the checks below read column 3 as `Duree` in milliseconds
// and the last column as the memo. The first column (`NDX`) is left null, and with three rows the
// reader later reports `nextNdx` 4.
void fill(TMusicTable& table) {
    // The title mixes accented letters, `<`, `&`, `>` and quotes, which must all be escaped and
    // read back unchanged. 205'500 ms is written as 00:03:25.500. The interpreter is an empty
    // `QString`, not a null, and the memo holds a newline and a tab that must come back as they
    // are.
    table.AppendRecord({QVariant(), QStringLiteral("Été <&> \"indien\""), QString(), 205'500, 192,
                        true, QStringLiteral("/musique/été/"), QStringLiteral("a;b.mp3"),
                        QStringLiteral(".mp3"), QStringLiteral("line one\nline two\ttab")});
    // Mostly null: only the folder, the file and the extension are set, with `Duree` 0. Nulls must
    // read back as invalid `QVariant`s, not as empty values.
    table.AppendRecord({QVariant(), QVariant(), QVariant(), 0, QVariant(), QVariant(),
                        QStringLiteral("/w/"), QStringLiteral("x.wav"), QStringLiteral(".wav")});
    // The title carries the control byte `\x01`, which XML 1.0 cannot hold, so it reads back with
    // another character in its place. 86'399'999 ms is the last millisecond of a day,
    // 23:59:59.999, and the file name ends in a four-byte UTF-8 character.
    table.AppendRecord({QVariant(),
                        QStringLiteral("bad\x01"
                                       "ctl"),
                        QStringLiteral("  spaced  "), 86'399'999, -5, false, QStringLiteral("/m/"),
                        QString::fromUtf8("\xF0\x9F\x8E\xB5.mp3"), QStringLiteral(".mp3")});
}

// Writes an empty table and keeps only the bytes before `"<rows"`: the declaration, the root start
// tag and the field and index definitions. Each case then supplies its own rows and closes the
// document itself.
QByteArray validHead() {
    TMusicTable empty;
    QByteArray bytes = MusicXml::toBytes(empty);
    return bytes.left(bytes.indexOf("<rows"));
}

// The `NDX` of each row as text, so that the numbering of two tables can be compared in one
// assertion.
QStringList numbers(const TMusicTable& table) {
    QStringList out;
    for (int i = 0; i < table.RecordCount(); ++i)
        out << table.ValueAt(i, fNDX).toString();
    return out;
}

// Takes what the writer writes and counts it.
class CountingDevice : public QIODevice {
public:
    // Opens itself write-only at once, so the writer can write to it without a separate `open`
    // call.
    CountingDevice() { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    // Nothing can be read back from it.
    qint64 readData(char*, qint64) override { return -1; }
    // Accepts every byte, so the only thing that can stop the writer is its own byte limit.
    qint64 writeData(const char*, qint64 bytes) override {
        written += bytes;
        return bytes;
    }
};

} // namespace

TEST(MusicXml, RoundTripKeepsRowsNullsAndDefinitions) {
    TMusicTable table;
    fill(table);
    const QByteArray bytes = MusicXml::toBytes(table);
    ASSERT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(bytes.contains("<field name=\"Titre\" type=\"string\" size=\"128\"/>"));
    EXPECT_TRUE(bytes.contains("name=\"cdsMusicIndexInterprete\" fields=\"Interprete\""));
    // 205'500 ms is 3 min, 25 s and 500 ms; the fraction is always written with three digits.
    EXPECT_TRUE(bytes.contains("Duree=\"00:03:25.500\""));

    const base::TResult<TMusicData> read = MusicXml::fromBytes(bytes);
    ASSERT_TRUE(read.Ok()) << read.Error().text.toStdString();
    EXPECT_EQ(read.Value().indexDefs, musicIndexDefs());
    // The table numbered the three rows 1 to 3, so the next number is 4.
    EXPECT_EQ(read.Value().nextNdx, 4);
    ASSERT_EQ(read.Value().rows.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r)
        for (int f = 0; f < kMusicFieldCount; ++f) {
            const QVariant& want = table.RowAt(static_cast<int>(r))[static_cast<std::size_t>(f)];
            const QVariant& got = read.Value().rows[r][static_cast<std::size_t>(f)];
            // Null must stay null and set must stay set, field by field.
            EXPECT_EQ(got.isValid(), want.isValid()) << r << " " << f;
            if (r == 2 && f == fTitre) { // a control character cannot be carried by XML
                EXPECT_EQ(got.toString(), QString::fromUtf8("bad\xEF\xBF\xBD"
                                                            "ctl"));
            } else if (want.isValid()) {
                // The shown text and the raw string are joined, so a value whose type changed but
                // still shows alike is caught too.
                EXPECT_EQ(displayText(f, got) + got.toString(),
                          displayText(f, want) + want.toString())
                    << r << " " << f;
            }
        }
    EXPECT_EQ(read.Value().rows[0][fDuree].toTime(), QTime(0, 3, 25, 500));
    // Row 1 has `QVariant()` at this column and reads back invalid. Row 0's empty `QString` must
    // still come back valid.
    EXPECT_TRUE(read.Value().rows[0][fInterprete].isValid()); // empty, not null
}

TEST(MusicXml, DamagedOrHostileFilesAreRefusedWhole) {
    TMusicTable table;
    fill(table);
    const QByteArray good = MusicXml::toBytes(table);
    const QByteArray head = validHead();
    // `nextNdx` 5 is above every `NDX` used in the hand-built rows, so the numbering itself never
    // causes a refusal.
    const QByteArray rows = "<rows nextNdx=\"5\">";
    const QByteArray tail = "</rows></musicIndex>";
    // Each case must be refused. They cover truncation, another root, version or field definition,
    // DOCTYPE entity declarations (a nested expansion and a SYSTEM entity), a bad value of each
    // type, exceeded limits, and content outside the written form. `&eacute;` is not one of XML's
    // predefined entities. Byte `0xE9` on its own is not valid UTF-8. The 23-digit `nextNdx` is
    // larger than any 64-bit integer.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"not xml", "hello"},
        {"truncated", good.left(good.size() - 40)},
        {"cut in the middle", good.left(good.size() / 2)},
        {"wrong root", "<?xml version=\"1.0\"?><playlist version=\"1\"/>"},
        {"other version", QByteArray(good).replace("version=\"1\">", "version=\"2\">")},
        {"other fields", QByteArray(good).replace("size=\"128\"", "size=\"64\"")},
        {"missing field", QByteArray(good).replace("<field name=\"MotsCle\" type=\"memo\"/>", "")},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
         "<musicIndex version=\"1\">&c;</musicIndex>"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<musicIndex version=\"1\">&x;</musicIndex>"},
        {"entity in a row", head + rows + "<row NDX=\"1\" Titre=\"&x;\"/>" + tail},
        {"bad time", head + rows + "<row NDX=\"1\" Duree=\"25:99\"/>" + tail},
        {"bad flag", head + rows + "<row NDX=\"1\" VBR=\"yes\"/>" + tail},
        {"bad number", head + rows + "<row NDX=\"1\" Kbps=\"12x\"/>" + tail},
        {"no NDX", head + rows + "<row Titre=\"t\"/>" + tail},
        {"unknown field", head + rows + "<row NDX=\"1\" Genre=\"rock\"/>" + tail},
        {"huge attribute",
         head + rows + "<row NDX=\"1\" Titre=\"" + QByteArray(1 << 20, 'x') + "\"/>" + tail},
        {"huge memo", head + rows + "<row NDX=\"1\" MotsCle=\"" +
                          QByteArray(MusicXml::kMaxMemoCharacters + 1, 'x') + "\"/>" + tail},
        {"billion-row numbering", head + "<rows nextNdx=\"99999999999999999999999\">" + tail},
        {"text among rows", head + rows + "junk" + tail},
        {"second root", good + "<musicIndex version=\"1\"/>"},
        {"element inside a row", head + rows + "<row NDX=\"1\"><row NDX=\"2\"/></row>" + tail},
        {"nested elements inside a row", head + rows + "<row NDX=\"1\">" +
                                             QByteArray("<a>").repeated(10'000) +
                                             QByteArray("</a>").repeated(10'000) + "</row>" + tail},
        {"text inside a row", head + rows + "<row NDX=\"1\">x</row>" + tail},
        {"element inside a field definition",
         QByteArray(good).replace("<field name=\"MotsCle\" type=\"memo\"/>",
                                  "<field name=\"MotsCle\" type=\"memo\"><x/></field>")},
        {"element inside an index definition",
         QByteArray(good).replace("fields=\"Fichier\"/>", "fields=\"Fichier\"><x/></index>")},
        {"CDATA among rows", head + rows + "<![CDATA[x]]>" + tail},
        {"element after the rows", head + rows + "</rows><rows nextNdx=\"1\"/></musicIndex>"},
        {"unknown entity", head + rows + "<row NDX=\"1\" Titre=\"&eacute;\"/>" + tail},
        {"latin-1", head + rows + "<row NDX=\"1\" Titre=\"caf\xe9\"/>" + tail},
    };
    for (const auto& c : cases) {
        const base::TResult<TMusicData> result = MusicXml::fromBytes(c.bytes);
        EXPECT_FALSE(result.Ok()) << c.what;
        // Every refusal must also give a reason that can be shown.
        EXPECT_FALSE(result.Error().text.isEmpty()) << c.what;
    }
    // A large NDX and duplicated rows are no fault of the file format: the table renumbers.
    const base::TResult<TMusicData> dup =
        MusicXml::fromBytes(head + rows + "<row NDX=\"7\"/><row NDX=\"7\"/>" + tail);
    ASSERT_TRUE(dup.Ok()) << dup.Error().text.toStdString();
    TMusicTable loaded;
    loaded.Assign(dup.Value().rows, dup.Value().indexDefs, dup.Value().nextNdx);
    // The first 7 keeps its number and the second row gets the next free one, 8.
    EXPECT_EQ(loaded.ValueAt(0, fNDX).toLongLong(), 7);
    EXPECT_EQ(loaded.ValueAt(1, fNDX).toLongLong(), 8);
}

// A save that fails partway must leave the earlier file byte for byte, and no other file in the
// folder.
TEST(MusicXml, FailedSaveLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("music.xml"));
    TMusicTable table;
    fill(table);
    ASSERT_TRUE(MusicXml::saveFile(path, table).Ok());
    const base::TResult<TMusicData> first = MusicXml::loadFile(path);
    ASSERT_TRUE(first.Ok());
    EXPECT_EQ(first.Value().rows.size(), 3u);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // A full disk: writes past 4 KiB fail while the table needs more.
    for (int i = 0; i < 200; ++i)
        fill(table);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With `SIGXFSZ` ignored, a write past the limit fails with an error instead of the signal
    // ending the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const base::TResult<> written = MusicXml::saveFile(path, table);
    // The limit and the handler are restored before any assertion, so a failing check cannot leave
    // the process limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written.Ok());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Only `music.xml` is in the folder, so nothing the failed save created is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("music.xml")});
    // A path whose folder does not exist must also fail.
    EXPECT_FALSE(MusicXml::saveFile(dir.filePath(QStringLiteral("no/such/music.xml")), table).Ok());
}

TEST(MusicXml, TimesAndRowNumbersAtTheirLimits) {
    const QByteArray head = validHead();
    const QByteArray tail = "</rows></musicIndex>";
    // Builds a document with one row carrying the given attributes, with `nextNdx` 5 unless the
    // caller passes another.
    const auto oneRow = [&](const QByteArray& attributes, const QByteArray& nextNdx = "5") {
        return MusicXml::fromBytes(head + "<rows nextNdx=\"" + nextNdx + "\"><row " + attributes +
                                   "/>" + tail);
    };
    const QByteArray maxNdx = QByteArray::number(MusicXml::kMaxNdx);
    const QByteArray aboveMax = QByteArray::number(MusicXml::kMaxNdx + 1);
    // `NDX` may be `kMaxNdx`, and `nextNdx` may then be one past it.
    EXPECT_TRUE(oneRow("NDX=\"" + maxNdx + "\"", QByteArray::number(MusicXml::kMaxNdx + 1)).Ok());
    // An `NDX` one past the maximum is refused, even with the default `nextNdx` 5.
    EXPECT_FALSE(oneRow("NDX=\"" + aboveMax + "\"").Ok());
    // A `nextNdx` two past the maximum is refused, although the row itself is valid.
    EXPECT_FALSE(oneRow("NDX=\"1\"", QByteArray::number(MusicXml::kMaxNdx + 2)).Ok());
    // Numbering starts at 1, so `NDX` 0 is refused.
    EXPECT_FALSE(oneRow("NDX=\"0\"").Ok());

    // Accepted text is HH:MM:SS.mmm with hours 0–23, minutes and seconds 0–59 and exactly three
    // fraction digits. A null `QTime` marks text that must be refused, including the empty string.
    const struct {
        const char* text;
        QTime time; // null when the text is refused
    } times[] = {
        {"00:00:00.000", QTime(0, 0)},
        {"23:59:59.999", QTime(23, 59, 59, 999)},
        {"09:08:07.060", QTime(9, 8, 7, 60)},
        {"24:00:00.000", {}},
        {"00:60:00.000", {}},
        {"00:00:60.000", {}},
        {"00:00:00.00a", {}},
        {"00:00:00:000", {}},
        {"00:00:00.0000", {}},
        {"-1:00:00.000", {}},
        {"", {}},
    };
    for (const auto& t : times) {
        const base::TResult<TMusicData> read =
            oneRow(QByteArray("NDX=\"1\" Duree=\"") + t.text + "\"");
        // The read must succeed exactly when a valid time is expected.
        ASSERT_EQ(read.Ok(), t.time.isValid()) << t.text;
        if (read.Ok()) {
            EXPECT_EQ(read.Value().rows[0][fDuree].toTime(), t.time) << t.text;
        }
    }
    // Written times read back to the millisecond.
    TMusicTable table;
    // 0 ms, 1 ms, 59'999 ms (00:00:59.999), 3'599'999 ms (00:59:59.999) and 86'399'999 ms
    // (23:59:59.999) cover each carry between fields.
    for (const int ms : {0, 1, 59'999, 3'599'999, 86'399'999})
        table.AppendRecord({QVariant(), QVariant(), QVariant(), ms});
    const base::TResult<TMusicData> back = MusicXml::fromBytes(MusicXml::toBytes(table));
    ASSERT_TRUE(back.Ok());
    for (int r = 0; r < table.RecordCount(); ++r)
        EXPECT_EQ(back.Value().rows[static_cast<std::size_t>(r)][fDuree].toTime(),
                  table.ValueAt(r, fDuree).toTime());
}

TEST(MusicXml, WhatTheTableHoldsReadsBackAtTheNumberingLimits) {
    const QByteArray head = validHead();
    const QByteArray max = QByteArray::number(kMaxNdx);
    const QByteArray past = QByteArray::number(kMaxNdx + 1);
    const struct {
        const char* what;
        QByteArray rows;
    } cases[] = {
        {"numbering used up", "<rows nextNdx=\"" + past + "\"></rows>"},
        {"two rows with one number",
         "<rows nextNdx=\"" + past + "\"><row NDX=\"5\"/><row NDX=\"5\"/></rows>"},
        {"the last number twice", "<rows nextNdx=\"" + past + "\"><row NDX=\"" + max +
                                      "\"/><row NDX=\"" + max + "\"/></rows>"},
    };
    for (const auto& c : cases) {
        base::TResult<TMusicData> read = MusicXml::fromBytes(head + c.rows + "</musicIndex>");
        ASSERT_TRUE(read.Ok()) << c.what << ": " << read.Error().text.toStdString();
        TMusicTable table;
        // `read` is not const, so its rows and definitions are moved into the table.
        table.Assign(std::move(read.Value().rows), std::move(read.Value().indexDefs),
                     read.Value().nextNdx);
        // Each save, then a row added as a scan adds it, and a save again.
        for (int round = 0; round < 3; ++round) {
            // After each save and read, the reassigned table must have the same `NDX` list and
            // `NextNdx`. Each round then adds one more row at the strained numbering.
            base::TResult<TMusicData> back = MusicXml::fromBytes(MusicXml::toBytes(table));
            ASSERT_TRUE(back.Ok())
                << c.what << " " << round << ": " << back.Error().text.toStdString();
            TMusicTable again;
            again.Assign(std::move(back.Value().rows), std::move(back.Value().indexDefs),
                         back.Value().nextNdx);
            EXPECT_EQ(numbers(again), numbers(table)) << c.what << " " << round;
            EXPECT_EQ(again.NextNdx(), table.NextNdx()) << c.what << " " << round;
            table.AppendRecord({});
        }
    }
    // A memo longer than the reader takes is cut when stored.
    TMusicTable table;
    table.AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                        QVariant(), QVariant(), QVariant(),
                        QString(MusicXml::kMaxMemoCharacters + 5, u'm')});
    // The memo is `kMaxMemoCharacters` + 5 long. If the writer did not shorten it, the reader
    // would refuse the file, as in the huge memo case.
    const base::TResult<TMusicData> memo = MusicXml::fromBytes(MusicXml::toBytes(table));
    ASSERT_TRUE(memo.Ok()) << memo.Error().text.toStdString();
    EXPECT_EQ(memo.Value().rows[0][fMotsCle].toString().size(), MusicXml::kMaxMemoCharacters);
}

TEST(MusicXml, RowsAndBytesAtTheirLimits) {
    QByteArray rows;
    // `NDX` values 1 to `kMaxMusicRows`, exactly as many rows as the reader accepts.
    for (int r = 1; r <= kMaxMusicRows; ++r)
        rows.append("<row NDX=\"").append(QByteArray::number(r)).append("\"/>");
    const QByteArray head = validHead() + "<rows nextNdx=\"1\">";
    const QByteArray tail = "</rows></musicIndex>";
    const base::TResult<TMusicData> most = MusicXml::fromBytes(head + rows + tail);
    ASSERT_TRUE(most.Ok()) << most.Error().text.toStdString();
    EXPECT_EQ(most.Value().rows.size(), std::size_t(kMaxMusicRows));
    const base::TResult<TMusicData> more =
        MusicXml::fromBytes(head + rows + "<row NDX=\"1\"/>" + tail);
    EXPECT_FALSE(more.Ok());
    // The error names the limit being passed.
    EXPECT_TRUE(more.Error().text.contains("more than")) << more.Error().text.toStdString();

    QTemporaryDir dir;
    QFile large(dir.filePath(QStringLiteral("music.xml")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // The file is one byte over `kMaxFileBytes`, and loading it must fail.
    ASSERT_TRUE(large.resize(MusicXml::kMaxFileBytes + 1)); // sparse
    large.close();
    EXPECT_FALSE(MusicXml::loadFile(large.fileName()).Ok());

    // The writer stops before passing its limit, leaving no more than the limit written.
    TMusicTable table;
    fill(table);
    // The exact size of the written form is the tightest limit under which the write still
    // succeeds.
    const qint64 whole = MusicXml::toBytes(table).size();
    CountingDevice fits;
    EXPECT_TRUE(MusicXml::write(fits, table, whole));
    EXPECT_EQ(fits.written, whole);
    CountingDevice tooLarge;
    // One byte less must fail, and the writer must have stopped before writing the whole document.
    EXPECT_FALSE(MusicXml::write(tooLarge, table, whole - 1));
    EXPECT_LT(tooLarge.written, whole);
}

// Forms the writer never produces but XML allows must read the same.
TEST(MusicXml, ReadsWhatXmlAllowsAroundTheWrittenForm) {
    const QByteArray head = validHead();
    const QByteArray tail = "</rows></musicIndex>";
    const struct {
        const char* what;
        QByteArray bytes;
        QString title; // of the one row
    } cases[] = {
        {"single quotes and spaces",
         head + "<rows nextNdx='2'><row NDX = '1' Titre='a\"b' />" + tail, "a\"b"},
        {"comments and instructions",
         head +
             "<!-- rows --><rows nextNdx=\"2\"><?pi x?><row NDX=\"1\" Titre=\"t\"/>"
             "<!-- - -->" +
             tail + "<!-- end -->\n",
         "t"},
        {"byte order mark, no declaration",
         "\xEF\xBB\xBF" + head.mid(head.indexOf("<musicIndex")) +
             "<rows nextNdx=\"2\"><row NDX=\"1\" Titre=\"t\"/>" + tail,
         "t"},
        {"start and end tags",
         head + "<rows nextNdx=\"2\"><row NDX=\"1\" Titre=\"t\">\r\n</row>" + tail, "t"},
        {"other attribute order", head + "<rows nextNdx=\"2\"><row Titre=\"t\" NDX=\"1\"/>" + tail,
         "t"},
        {"references",
         head + "<rows nextNdx=\"2\"><row NDX=\"1\" Titre=\"&#233;&#xE9;&lt;&amp;&apos;\"/>" + tail,
         QString::fromUtf8("éé<&'")},
        {"literal line ends and tabs",
         head + "<rows nextNdx=\"2\"><row NDX=\"1\" Titre=\"a\r\nb\tc\nd\rE&#10;\"/>" + tail,
         "a b c d E\n"},
        {"four-byte UTF-8",
         head + "<rows nextNdx=\"2\"><row NDX=\"1\" Titre=\"\xF0\x9F\x8E\xB5\"/>" + tail,
         QString::fromUtf8("\xF0\x9F\x8E\xB5")},
    };
    for (const auto& c : cases) {
        const base::TResult<TMusicData> read = MusicXml::fromBytes(c.bytes);
        ASSERT_TRUE(read.Ok()) << c.what << ": " << read.Error().text.toStdString();
        ASSERT_EQ(read.Value().rows.size(), 1u) << c.what;
        EXPECT_EQ(read.Value().rows[0][fTitre].toString(), c.title) << c.what;
    }
}

// 4000 damaged copies of a good file, with a fixed seed so every run is the same. Each refusal
// must give a reason. Each accepted input must be well-formed to `QXmlStreamReader`, and writing
// it, reading it and writing it again must give the same bytes.
TEST(MusicXml, DamagedFilesAreReadOnlyWhenWellFormedAndReadBackAlike) {
    TMusicTable table;
    fill(table);
    const QByteArray good = MusicXml::toBytes(table);
    const std::vector<std::uint8_t> bytes(good.begin(), good.end());
    std::mt19937 random(29);
    int accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::vector<std::uint8_t> damaged = support::mutate(bytes, random);
        const QByteArray input(reinterpret_cast<const char*>(damaged.data()),
                               static_cast<qsizetype>(damaged.size()));
        base::TResult<TMusicData> read = MusicXml::fromBytes(input);
        if (!read.Ok()) {
            EXPECT_FALSE(read.Error().text.isEmpty());
            continue;
        }
        ++accepted;
        QXmlStreamReader xml(input);
        // An independent reader checks that every accepted input is well-formed XML.
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << i << ": " << xml.errorString().toStdString();
        TMusicTable loaded;
        loaded.Assign(std::move(read.Value().rows), std::move(read.Value().indexDefs),
                      read.Value().nextNdx);
        const QByteArray written = MusicXml::toBytes(loaded);
        base::TResult<TMusicData> back = MusicXml::fromBytes(written);
        ASSERT_TRUE(back.Ok()) << i << ": " << back.Error().text.toStdString();
        TMusicTable again;
        again.Assign(std::move(back.Value().rows), std::move(back.Value().indexDefs),
                     back.Value().nextNdx);
        // The second write must equal the first, so whatever the reader accepted settles in one
        // round.
        EXPECT_EQ(MusicXml::toBytes(again), written) << i;
    }
    // At least one damaged copy was accepted, so the checks in the loop actually ran.
    EXPECT_GT(accepted, 0);
}
