/*
 * Wraps a folders-only file-system model in a sorting proxy that shows just the root folder,
 * everything below it and its ancestors. SetRoot stores the cleaned absolute root and its parent,
 * points the source model at the parent so the root becomes an item of its own, and refilters.
 * ViewRoot, RootItem and FolderPath translate between proxy indexes and paths through the source
 * model. With no root, filterAcceptsRow rejects every row.
 */
#include "library/FolderTreeModel.h"

#include <QDir>
#include <QFileInfo>

namespace library {

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QSortFilterProxyModel(parent) {
    // Directories only, hidden and system ones included, without "." and "..".
    m_folders.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    m_folders.setReadOnly(true);
    setSourceModel(&m_folders);
    setRecursiveFilteringEnabled(false);
    setDynamicSortFilter(true);
    sort(0);
}

QModelIndex TFolderTreeModel::SetRoot(const QString& root) {
    const QFileInfo info(root);
    if (!root.isEmpty() && info.isDir()) {
        m_root = QDir::cleanPath(info.absoluteFilePath());
        const QDir parentDir = QFileInfo(m_root).dir();
        // At the file-system root there is no parent folder, so m_rootParent stays empty and
        // ViewRoot gives the invalid index.
        m_rootParent = m_root == QDir::rootPath() ? QString() : parentDir.absolutePath();
        m_folders.setRootPath(m_rootParent.isEmpty() ? m_root : m_rootParent);
    } else {
        m_root.clear();
        m_rootParent.clear();
    }
    // The filter depends on m_root, which the proxy cannot see change, so it has to be rerun by
    // hand.
    invalidateFilter();
    return ViewRoot();
}

QModelIndex TFolderTreeModel::ViewRoot() const {
    if (m_root.isEmpty() || m_rootParent.isEmpty())
        return {};
    return mapFromSource(m_folders.index(m_rootParent));
}

QModelIndex TFolderTreeModel::RootItem() const {
    if (m_root.isEmpty())
        return {};
    return mapFromSource(m_folders.index(m_root));
}

QString TFolderTreeModel::FolderPath(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    return m_folders.filePath(mapToSource(index));
}

bool TFolderTreeModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_root.isEmpty())
        return false;
    const QModelIndex item = m_folders.index(sourceRow, 0, sourceParent);
    const QString path = m_folders.filePath(item);
    // Only the root at the root's own level; everything below it; its ancestors so that
    // the view can reach it.
    if (path == m_root)
        return true;
    // The separator test keeps out siblings that share a prefix: with root "/music", "/musical"
    // fails because the next character is 'l', while "/music/a" passes.
    if (path.startsWith(m_root) && (m_root.endsWith(u'/') || path.at(m_root.size()) == u'/'))
        return true;
    // Ancestors pass by the reverse test: with root "/home/me", "/home" passes because the root's
    // next character is '/', and "/" passes because it ends with '/'.
    return m_root.startsWith(path) && (path.endsWith(u'/') || m_root.at(path.size()) == u'/');
}

} // namespace library
