#include "library/fData.h"

#include "base/ScopedMark.h"
#include "library/DurableFile.h"
#include "library/MusicXml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace library {
namespace {

// Keeps the bound controls suspended for a scope.
auto ControlsSuspended(TMusicTable& table) {
    return base::TScopedMark([&table](bool suspended) {
        if (suspended)
            table.DisableControls();
        else
            table.EnableControls();
    });
}

// The rows in their present order, to put back after a scan that found nothing.
TMusicData rowsOf(const TMusicTable& table) {
    TMusicData data{{}, table.IndexDefs(), table.NextNdx()};
    data.rows.reserve(static_cast<std::size_t>(table.RecordCount()));
    for (int position = 0; position < table.RecordCount(); ++position)
        data.rows.push_back(table.RowAt(position));
    return data;
}

} // namespace

TData::TData(const QString& folder, std::function<void(const QString&)> reportError,
             QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_reportError(std::move(reportError))
    , m_table(this)
    , m_model(m_table, this)
    , m_scan(m_table) {
    setObjectName(QStringLiteral("Data"));
    DataModuleCreate();
}

QString TData::defaultFolder() {
    return QCoreApplication::applicationDirPath();
}

QString TData::fileName() const {
    return QDir(m_folder).filePath(QStringLiteral("music.xml"));
}

QString TData::backupFileName() const {
    return fileName() + QStringLiteral(".bak");
}

void TData::DataModuleCreate() {
    const QString path = fileName();
    m_table.SetIndexFieldNames(QStringLiteral("Path"));
    if (QFileInfo::exists(path)) {
        base::TResult<TMusicData> result = MusicXml::loadFile(path);
        if (result) {
            TMusicData& data = result.Value();
            m_table.Assign(std::move(data.rows), std::move(data.indexDefs), data.nextNdx);
        } else {
            m_table.Assign({}, musicIndexDefs(), 1);
            if (m_reportError)
                m_reportError(QStringLiteral("Index illisible, liste vide : %1 (%2)")
                                  .arg(QDir::toNativeSeparators(path), result.Error().text));
        }
    } else {
        m_table.Assign({}, musicIndexDefs(), 1);
    }
    m_table.First();
}

base::TResult<TData::TScanOutcome> TData::ScanDisk(const QString& folder, const TScanHooks& hooks) {
    if (m_scan.running())
        return base::TResult<TScanOutcome>::Failure(QStringLiteral("scan already running"),
                                                    std::uint32_t(TScanFailure::Running));
    TScanOutcome outcome;
    const auto suspended = ControlsSuspended(m_table);
    TMusicData before = rowsOf(m_table);
    m_table.EmptyDataSet();
    m_scan.scanFolder(folder, hooks);
    if (m_table.IsEmpty() && !before.rows.empty()) {
        outcome.keptRows = static_cast<int>(before.rows.size());
        m_table.Assign(std::move(before.rows), std::move(before.indexDefs), before.nextNdx);
        m_table.First();
        return outcome;
    }
    RemoveStaleTemporaries(backupFileName());
    if (const base::TResult<> kept = KeepBackup(fileName(), backupFileName()); !kept)
        outcome.backupError = kept.Error().text;
    const base::TResult<> saved = MusicXml::saveFile(fileName(), m_table);
    m_table.First();
    if (!saved)
        return base::TResult<TScanOutcome>::Failure(saved.Error().text,
                                                    std::uint32_t(TScanFailure::SaveFailed));
    return outcome;
}

} // namespace library
