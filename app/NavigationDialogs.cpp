/*
 * Builds the standard Qt dialogs behind TNavigationDialogs. These are a directory-only folder
 * chooser, open and save dialogs for playlist files that share one helper, an information box, and
 * a Yes/No warning with relabelled buttons. Each one runs modally and reports a cancel as an empty
 * string or false.
 */
#include "app/NavigationDialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace app {
namespace {

// "Playlist audio (*.VPL)|*.vpl|Tous (*.*)|*.*" in Qt's form; both cases of the
// extension, as names on this file system are case-sensitive.
const QString kPlaylistFilter =
    QStringLiteral("Playlist audio (*.VPL) (*.vpl *.VPL);;Tous (*.*) (*)");
// Qt appends this suffix when a saved name is typed without one.
const QString kPlaylistSuffix = QStringLiteral("vpl");

QString runPlaylistDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& title) {
    QFileDialog dialog(parent, title, QString(), kPlaylistFilter);
    dialog.setAcceptMode(mode);
    dialog.setDefaultSuffix(kPlaylistSuffix);
    // Saving accepts a name that does not exist yet; opening requires an existing file.
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    // A rejected dialog, or one that returns no selection, yields an empty string, which callers
    // read as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

TNavigationDialogs TNavigationDialogs::standard() {
    return {
        [](QWidget* parent, const QString& start) {
            QFileDialog dialog(parent, QStringLiteral("Vandrel"), start);
            dialog.setFileMode(QFileDialog::Directory);
            // Qt's own widget-based dialog is forced here, whose labels setLabelText can change.
            dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
            dialog.setLabelText(QFileDialog::LookIn,
                                QStringLiteral("Choissisez le dossier des musiques."));
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return QString();
            return dialog.selectedFiles().first();
        },
        [](QWidget* parent) {
            return runPlaylistDialog(parent, QFileDialog::AcceptOpen,
                                     QStringLiteral("Vandrel - Charger une playlist audio"));
        },
        [](QWidget* parent) {
            return runPlaylistDialog(parent, QFileDialog::AcceptSave,
                                     QStringLiteral("Vandrel - Sauvegarder une playlist audio"));
        },
        [](QWidget* parent, const QString& message) {
            QMessageBox::information(parent, QGuiApplication::applicationDisplayName(), message);
        },
        [](QWidget* parent, const QString& question) {
            QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                            question, QMessageBox::Yes | QMessageBox::No, parent);
            // The box was built with Yes and No, so button() returns both here; their captions are
            // replaced with French ones.
            box.button(QMessageBox::Yes)->setText(QStringLiteral("Oui"));
            box.button(QMessageBox::No)->setText(QStringLiteral("Non"));
            // Closing the box any way other than Yes counts as No.
            return box.exec() == QMessageBox::Yes;
        },
    };
}

} // namespace app
