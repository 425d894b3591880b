#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace app {

// The questions, choosers and boxes of the Indexation tab. Tests answer them without a
// modal loop; `searchText` left empty uses the alphanumeric keyboard.
struct TIndexDialogs {
    // OK/Cancel question; true for OK.
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    // The folder to scan; empty when the chooser was cancelled.
    std::function<QString(QWidget* parent)> browsePath;
    // The text typed for a search; nullopt when the keyboard was cancelled.
    std::function<std::optional<QString>(QWidget* parent)> searchText;
    // A failure the operator must see.
    std::function<void(QWidget* parent, const QString& message)> error;

    static TIndexDialogs standard();
};

} // namespace app
