#pragma once

#include "library/KeyboardDialog.h"

class QPushButton;

namespace library {

// The numeric keypad: digits, backspace and Enter. Nothing in the player opens it yet; it
// is made at start-up with the other windows. UI thread only.
class TClavier : public TKeyboardDialog {
    Q_OBJECT
public:
    explicit TClavier(QWidget* parent = nullptr);

    // Inserts the decimal text of the key's number.
    void btClick(int number) { insertAtCaret(QString::number(number)); }
    void btEnterClick() { accept(); }
};

} // namespace library
