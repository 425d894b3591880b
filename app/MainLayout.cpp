/*
 * Computes the main window's band rectangles and the Navigation tab's list heights from the sizes
 * passed in.
 */
#include "app/MainLayout.h"

#include <algorithm>

namespace app {

BandGeometry alignBands(QSize client) {
    // Both bands are clamped to the client, so a small window shrinks them instead of giving
    // negative sizes. At the design size 782 x 522 the panel is (499, 0, 283, 248) and the pages
    // are (0, 248, 782, 274).
    const int pagesHeight = std::min(layout::kMusicPagesHeight, client.height());
    const int upperHeight = client.height() - pagesHeight;
    const int panelWidth = std::min(layout::kCommandPanelWidth, client.width());
    return {
        QRect(client.width() - panelWidth, 0, panelWidth, upperHeight),
        QRect(0, upperHeight, client.width(), pagesHeight),
    };
}

NavigationHeights navigationHeights(int tabClientHeight, int folderEditHeight) {
    const int folderTree = tabClientHeight - folderEditHeight;
    // fileList comes back to the whole tab client height, so the file list and the playlist span
    // the tab while the folder tree leaves room for the edit.
    const int fileList = folderTree + folderEditHeight;
    return {folderTree, fileList, fileList};
}

} // namespace app
