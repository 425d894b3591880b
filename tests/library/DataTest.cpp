#include "library/MusicXml.h"
#include "library/fData.h"
#include "support/IndexFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace library;
namespace fx = support::index;

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList paths(TMusicTable& table) {
    QStringList out;
    for (int i = 0; i < table.RecordCount(); ++i)
        out << table.ValueAt(i, fPath).toString() + table.ValueAt(i, fFichier).toString();
    return out;
}

class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_exe.isValid());
        ASSERT_TRUE(m_music.isValid());
        for (const char* path : {"z/1.mp3", "b/2.mp3", "m/3.mp3", "b/a/4.wav"})
            ASSERT_TRUE(fx::put(m_music.path(), QString::fromLatin1(path),
                                QString::fromLatin1(path).endsWith("wav")
                                    ? fx::wavFile(20'000, 10'000)
                                    : fx::mp3File(12)));
    }
    QString exe() const { return m_exe.path(); }
    QString music(const char* relative) const { return m_music.path() + "/" + relative; }

    QTemporaryDir m_exe;
    QTemporaryDir m_music;
    QStringList m_errors;
    std::function<void(const QString&)> errors() {
        return [this](const QString& e) {
            m_errors << e;
        };
    }
};

} // namespace

TEST_F(DataTest, RestartShowsTheScannedRowsSortedByPathAndForgetsDeletions) {
    {
        TData data(exe(), errors());
        EXPECT_TRUE(data.cdsMusic().IsEmpty());
        EXPECT_FALSE(QFile::exists(data.fileName()));
        const auto result = data.ScanDisk(m_music.path());
        EXPECT_TRUE(result.Ok()) << result.Error().text.toStdString();
        EXPECT_EQ(data.cdsMusic().RecordCount(), 4);
        EXPECT_EQ(data.cdsMusic().RecNo(), 0);
        EXPECT_TRUE(QFile::exists(data.fileName()));
    }
    const QStringList sorted = {music("b/2.mp3"), music("b/a/4.wav"), music("m/3.mp3"),
                                music("z/1.mp3")};
    {
        TData data(exe(), errors());
        EXPECT_EQ(data.cdsMusic().IndexFieldNames(), QStringLiteral("Path"));
        EXPECT_EQ(paths(data.cdsMusic()), sorted);
        EXPECT_EQ(data.cdsMusic().RecNo(), 0);
        data.cdsMusic().MoveTo(1);
        data.cdsMusic().Delete();
        EXPECT_EQ(data.cdsMusic().RecordCount(), 3);
    }
    TData data(exe(), errors());
    EXPECT_EQ(paths(data.cdsMusic()), sorted);
    EXPECT_TRUE(m_errors.isEmpty());
    // A second scan replaces the rows, never adds to them.
    ASSERT_TRUE(data.ScanDisk(m_music.path()).Ok());
    EXPECT_EQ(paths(data.cdsMusic()), sorted);
}

TEST_F(DataTest, DamagedFileGivesAnEmptyIndexAndStaysUntilTheNextScan) {
    const QString file = exe() + "/music.xml";
    TMusicTable table;
    table.AppendRecord({QVariant(), QStringLiteral("t")});
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const QByteArray whole = MusicXml::toBytes(table);
    const QByteArray damaged = whole.left(whole.size() - 30); // cut short
    out.write(damaged);
    out.close();

    TData data(exe(), errors());
    EXPECT_TRUE(data.cdsMusic().IsEmpty());
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].contains("music.xml")) << m_errors[0].toStdString();
    EXPECT_EQ(contents(file), damaged);

    ASSERT_TRUE(data.ScanDisk(m_music.path()).Ok());
    EXPECT_EQ(data.cdsMusic().RecordCount(), 4);
    TData again(exe(), errors());
    EXPECT_EQ(again.cdsMusic().RecordCount(), 4);
    EXPECT_EQ(m_errors.size(), 1);
}

TEST_F(DataTest, FailedSaveKeepsTheRowsAndSaysWhy) {
    TData data(exe() + "/missing-folder", errors());
    const auto result = data.ScanDisk(m_music.path());
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.Error().code, std::uint32_t(TData::TScanFailure::SaveFailed));
    EXPECT_FALSE(result.Error().text.isEmpty());
    EXPECT_EQ(data.cdsMusic().RecordCount(), 4);
    EXPECT_FALSE(data.cdsMusic().ControlsDisabled());
}

TEST_F(DataTest, FilesPastALimitGiveAnEmptyIndexAndStayAsTheyAre) {
    TMusicTable table;
    table.AppendRecord({QVariant(), QStringLiteral("t")});
    const QByteArray good = MusicXml::toBytes(table);
    const qsizetype rowsEnd = good.indexOf("</rows>");
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"an element inside a row",
         QByteArray(good).replace("Titre=\"t\"/>", "Titre=\"t\"><row NDX=\"9\"/></row>")},
        {"more rows than a venue has", good.left(rowsEnd) +
                                           QByteArray("<row NDX=\"1\"/>").repeated(kMaxMusicRows) +
                                           good.mid(rowsEnd)},
    };
    const QString file = exe() + "/music.xml";
    for (const auto& c : cases) {
        m_errors.clear();
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        TData data(exe(), errors());
        EXPECT_TRUE(data.cdsMusic().IsEmpty()) << c.what;
        ASSERT_EQ(m_errors.size(), 1) << c.what;
        EXPECT_TRUE(m_errors[0].startsWith("Index illisible, liste vide : "))
            << m_errors[0].toStdString();
        EXPECT_EQ(contents(file), c.bytes) << c.what;
    }
    // Past the size limit: refused unread.
    QFile large(file);
    ASSERT_TRUE(large.open(QIODevice::ReadWrite));
    ASSERT_TRUE(large.resize(MusicXml::kMaxFileBytes + 1)); // sparse
    large.close();
    m_errors.clear();
    TData data(exe(), errors());
    EXPECT_TRUE(data.cdsMusic().IsEmpty());
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(QFileInfo(file).size(), MusicXml::kMaxFileBytes + 1);
}

TEST_F(DataTest, AScanKeepsTheFileItReplacesAsTheBackup) {
    TData data(exe(), errors());
    ASSERT_TRUE(data.ScanDisk(m_music.path()));
    EXPECT_FALSE(QFile::exists(data.backupFileName())); // there was nothing to keep
    const QByteArray first = contents(data.fileName());
    ASSERT_TRUE(fx::put(m_music.path(), QStringLiteral("new/5.mp3"), fx::mp3File(12)));
    const auto result = data.ScanDisk(m_music.path());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result.Value().backupError);
    EXPECT_EQ(contents(data.backupFileName()), first);
    EXPECT_EQ(data.cdsMusic().RecordCount(), 5);
    TData again(exe(), errors());
    EXPECT_EQ(again.cdsMusic().RecordCount(), 5);
}

// An unmounted disk or an offline share looks like a folder with no file at all: the index
// is not emptied for it.
TEST_F(DataTest, AScanThatFindsNothingLeavesTheIndexAsItWas) {
    TData data(exe(), errors());
    ASSERT_TRUE(data.ScanDisk(m_music.path()));
    data.cdsMusic().MoveTo(2);
    data.cdsMusic().Delete(); // the rows in memory are what is kept, not the file's
    const QStringList before = paths(data.cdsMusic());
    const QByteArray file = contents(data.fileName());
    QTemporaryDir empty;
    for (const QString& folder : {empty.path(), m_music.path() + "/not-mounted"}) {
        const auto result = data.ScanDisk(folder);
        ASSERT_TRUE(result) << result.Error().text.toStdString();
        EXPECT_EQ(result.Value().keptRows, 3);
        EXPECT_EQ(paths(data.cdsMusic()), before);
        EXPECT_EQ(data.cdsMusic().RecNo(), 0);
        EXPECT_FALSE(data.cdsMusic().ControlsDisabled());
        EXPECT_EQ(contents(data.fileName()), file);
        EXPECT_FALSE(QFile::exists(data.backupFileName()));
    }
    // An index that held nothing is saved empty as before.
    QTemporaryDir other;
    TData fresh(other.path(), errors());
    const auto result = fresh.ScanDisk(empty.path());
    ASSERT_TRUE(result);
    EXPECT_EQ(result.Value().keptRows, 0);
    EXPECT_TRUE(QFile::exists(fresh.fileName()));
}
