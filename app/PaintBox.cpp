/*
 * Forwards painting and left-button clicks of a plain widget to the owner's callbacks, each call
 * wrapped by base::guarded under a label naming it.
 */
#include "app/PaintBox.h"

#include "base/Guarded.h"

#include <QMouseEvent>
#include <QPainter>

namespace app {

TPaintBox::TPaintBox(QWidget* parent)
    : QWidget(parent) {
    setCursor(Qt::ArrowCursor);
    // Everything is painted over: nothing behind needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    if (!OnPaint)
        return;
    QPainter canvas(this);
    base::guarded("TPaintBox::OnPaint", [&] { OnPaint(this, canvas); });
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    // A click counts only when released inside the widget, so a press dragged off before release
    // does not fire OnClick.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        base::guarded("TPaintBox::OnClick", [&] { OnClick(this); });
    // The base handler still runs for every release, whether or not OnClick fired.
    QWidget::mouseReleaseEvent(event);
}

} // namespace app
