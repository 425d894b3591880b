#pragma once
// The folder tree of the browser: the folders below a root given as text, hidden ones
// included, with the root itself as the single top item so a folder without subfolders
// can still be selected. Follows changes on disk. A root that names no folder gives an
// empty tree. UI thread only.
//
// The file-system model fills and sorts its rows from a worker thread, delivered whenever
// events run, and the proxy then rebuilds its mappings: an index returned here is for use
// before control goes back to the event loop; a view keeps it as a persistent index.

#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace library {

class TFolderTreeModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TFolderTreeModel(QObject* parent = nullptr);

    // Re-roots the tree; returns the index a view takes as its root index.
    QModelIndex SetRoot(const QString& root);
    QModelIndex ViewRoot() const;
    // The root folder's item, invalid when the root names no folder.
    QModelIndex RootItem() const;
    QString RootPath() const { return m_root; }
    // The file-system path of an item; empty for an invalid index.
    QString FolderPath(const QModelIndex& index) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QFileSystemModel m_folders;
    QString m_root;       // canonical path of the root folder, empty when there is none
    QString m_rootParent; // path of the folder holding it
};

} // namespace library
