#pragma once

#include <QColor>
#include <QDialog>
#include <QPalette>

namespace dsp {

// The processors' dialogs: fixed-size tool windows on the light yellow of their design
// (colour 8454143, blue-green-red 0x80FFFF).
inline void SetUpToolWindow(QDialog& dialog, const char* name, const QString& title, QSize size) {
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setWindowTitle(title);
    dialog.setFixedSize(size);
    QPalette background = dialog.palette();
    background.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x80));
    background.setColor(QPalette::WindowText, Qt::black);
    dialog.setPalette(background);
    dialog.setAutoFillBackground(true);
}

} // namespace dsp
