#include "library/fData.h"

#include "library/MusicXml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace library {
namespace {

// Keeps the bound controls suspended for a scope.
class ControlsSuspended {
public:
    explicit ControlsSuspended(TMusicTable& table)
        : m_table(table) {
        m_table.DisableControls();
    }
    ~ControlsSuspended() { m_table.EnableControls(); }
    ControlsSuspended(const ControlsSuspended&) = delete;
    ControlsSuspended& operator=(const ControlsSuspended&) = delete;

private:
    TMusicTable& m_table;
};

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

void TData::DataModuleCreate() {
    const QString path = fileName();
    m_table.SetIndexFieldNames(QStringLiteral("Path"));
    if (QFileInfo::exists(path)) {
        TMusicReadResult result = MusicXml::loadFile(path);
        if (result.data) {
            m_table.Assign(std::move(result.data->rows), std::move(result.data->indexDefs),
                           result.data->nextNdx);
        } else {
            m_table.Assign({}, musicIndexDefs(), 1);
            if (m_reportError)
                m_reportError(QStringLiteral("Index illisible, liste vide : %1 (%2)")
                                  .arg(QDir::toNativeSeparators(path), result.error));
        }
    } else {
        m_table.Assign({}, musicIndexDefs(), 1);
    }
    m_table.First();
}

TData::TScanResult TData::ScanDisk(const QString& folder, const TScanHooks& hooks) {
    if (m_scan.running())
        return {};
    TScanResult result{true, std::nullopt};
    {
        const ControlsSuspended suspended(m_table);
        m_table.EmptyDataSet();
        m_scan.scanFolder(folder, hooks);
        result.error = MusicXml::saveFile(fileName(), m_table);
        m_table.First();
    }
    return result;
}

} // namespace library
