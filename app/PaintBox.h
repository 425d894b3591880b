#pragma once

#include <QWidget>
#include <functional>

class QPainter;

namespace app {

// A plain drawing surface: its owner paints it in OnPaint and hears its clicks in OnClick.
// A right click (or a long press turned into a context-menu request) opens its pop-up menu.
// UI thread only.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    std::function<void(QObject* Sender, QPainter& Canvas)> OnPaint;
    std::function<void(QObject* Sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace app
