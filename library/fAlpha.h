#pragma once

#include "library/KeyboardDialog.h"

#include <vector>

class QPushButton;

namespace library {

// The alphanumeric keyboard: AZERTY letters, a digit row, a shift key switching between
// layout A (upper case, digits) and layout B (lower case, symbols), space, backspace and
// Enter. The layout stays as it was left when the keyboard is shown again. UI thread only.
class TAlpha : public TKeyboardDialog {
    Q_OBJECT
public:
    explicit TAlpha(QWidget* parent = nullptr);

    void btClick(QPushButton* key);
    void btSpcClick() { insertAtCaret(QStringLiteral(" ")); }
    void btShiftClick();
    void btEntClick() { accept(); }

    // The text a key inserts (its caption, an "&" as itself).
    QString keyText(const QPushButton* key) const;
    // True in layout B.
    bool shifted() const;

private:
    struct Key {
        QPushButton* button;
        QString text;
    };
    void setKeyText(Key& key, const QString& text);

    std::vector<Key> m_keys; // the character keys, digit row first
    QPushButton* btBack = nullptr;
    QPushButton* btEnt = nullptr;
    QPushButton* btShift = nullptr;
    QPushButton* btSpc = nullptr;
};

} // namespace library
