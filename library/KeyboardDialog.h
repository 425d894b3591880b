#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

namespace library {

// What both on-screen keyboards share: a borderless, always-on-top modal dialog with a
// large edit box `edClavier`, a close button `SpeedButton1` (Cancel), an Enter key (OK),
// Return (OK) and Escape (Cancel) typed in the edit box, and a remembered caret at which
// the keys insert their text. Text and caret are reset at every showing. UI thread only.
class TKeyboardDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the keyboard centred on `owner` (when given) and waits for OK or Cancel.
    int execCentredOn(const QWidget* owner);

    QString text() const;
    int caret() const { return m_caret; }

    void FormShow();
    void SpeedButton1Click() { reject(); }
    // Inserts at the remembered caret; the caret then stands after the text.
    void insertAtCaret(const QString& text);
    // Removes the character before the caret, if any.
    void btBackClick();

protected:
    TKeyboardDialog(const QString& caption, QSize client, QWidget* parent);

    // A key with its geometry, caption and caption font; it never takes the focus.
    QPushButton* addKey(const char* name, const QString& caption, QRect geometry, const QFont& font,
                        bool flat);
    void placeEdit(QRect edit, QRect close, const QFont& font, bool flatClose);
    void showEvent(QShowEvent* event) override;

    QLineEdit* edClavier = nullptr;
    QPushButton* SpeedButton1 = nullptr;

private:
    void edClavierCursorPosChanged(int position);
    void setTextKeepingCaret(const QString& text);

    int m_caret = 0;
    bool m_updating = false;
};

// A font by family, pixel size and weight.
QFont keyFont(const QString& family, int pixels, bool bold = true);

} // namespace library
