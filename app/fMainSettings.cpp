// The main window's settings: the property store, the equaliser band file and the
// processors' dialogs.
#include "app/BandFile.h"
#include "app/LoudnessProperties.h"
#include "app/ProcessorProperties.h"
#include "app/SettingsAutosave.h"
#include "app/fMain.h"
#include "library/DurableFile.h"
#include "library/DurableWriter.h"
#include "player/DeckEngine.h"
#include "player/Journal.h"
#include "player/PlayerSession.h"

namespace app {
namespace {

// How often the autosave looks for changes; a change is written one to two ticks after it
// stops changing.
constexpr std::chrono::milliseconds kAutosaveTick(500);
// The close waits this long at most for the settings to reach the disk.
constexpr std::chrono::milliseconds kCloseWriteLimit(1000);

} // namespace

// The processors as named components, with the form's values.
void TMain::buildProcessorComponents() {
    for (int deck = 1; deck <= 2; ++deck) {
        const QString prefix = QStringLiteral("Piste%1").arg(deck);
        Deck(deck).Compressor().setThresholdDB(-14.0f);
        new TCompressorProperties(prefix + QStringLiteral("Compressor"), Deck(deck).Compressor(),
                                  this);
        new TEqualizerProperties(prefix + QStringLiteral("Equalizer"), Deck(deck).Equalizer(),
                                 this);
    }
    new TLoudnessProperties(QStringLiteral("Loudness"), *m_player, this);
}

void TMain::loadSettings() {
    BDR.Load(this);
}

void TMain::saveSettings() {
    if (m_settingsPlace.writable)
        submitStore(BDR.Bytes(this));
}

void TMain::buildSettingsWriting() {
    m_writer = std::make_unique<library::TDurableWriter>();
    // What a crash in the middle of a write left beside the files.
    if (m_settingsPlace.writable)
        for (const QString& file : {m_settingsPlace.storeFile(), m_settingsPlace.bandFile()})
            library::RemoveStaleTemporaries(file);
    connect(m_writer.get(), &library::TDurableWriter::written, this,
            [this](const QString& path, bool ok, const QString& why) {
                // One line when a file starts failing and one when it is written again, not
                // one per attempt.
                if (ok == !m_failingFiles.contains(path))
                    return;
                if (ok) {
                    m_failingFiles.removeAll(path);
                    player::Journal().WriteFormatted("Fichier de nouveau écrit : %s", {path},
                                                     player::JournalLevel::Info);
                } else {
                    m_failingFiles.append(path);
                    player::Journal().WriteFormatted("Écriture impossible %s : %s", {path, why},
                                                     player::JournalLevel::Error);
                }
            });
    m_autosave = std::make_unique<TSettingsAutosave>(
        TSettingsAutosave::TActions{
            [this] {
                return TSettingsAutosave::TValues{BDR.Bytes(this), m_eqBands};
            },
            [this](const QByteArray& bytes) { submitStore(bytes); },
            [this](const dsp::TEqBands& bands) { submitBands(bands); },
        },
        kAutosaveTick);
}

void TMain::submitStore(const QByteArray& bytes) {
    m_writer->Submit(BDR.fileName(), [bytes] { return bytes; });
}

void TMain::submitBands(const dsp::TEqBands& bands) {
    if (!BandFileWritable(m_settingsPlace.bandFile()))
        return;
    m_writer->Submit(m_settingsPlace.bandFile(), [file = m_settingsPlace.bandFile(), bands] {
        return EqBandFileBytes(file, bands);
    });
}

void TMain::startAutosave() {
    // A second copy writes nothing.
    if (m_settingsPlace.writable)
        m_autosave->Start();
}

void TMain::finishSettingsWriting() {
    m_autosave->Stop();
    if (!m_writer->Flush(kCloseWriteLimit))
        player::Journal().WriteLine("Paramètres non écrits : le disque ne répond pas",
                                    player::JournalLevel::Error);
}

void TMain::resumeSession() {
    if (m_session || !m_settingsPlace.writable || m_sessionFile.isEmpty())
        return;
    m_session = std::make_unique<player::TPlayerSession>(
        player::TSessionParts{*m_player, m_playlist, m_fileList}, m_sessionFile, *m_writer);
    m_session->Resume();
}

void TMain::closeSession() {
    if (m_session && !m_session->Close(kCloseWriteLimit))
        player::Journal().WriteLine("Session non écrite : le disque ne répond pas",
                                    player::JournalLevel::Error);
}

void TMain::readEqualizerBands() {
    m_eqBands = ReadEqBands(m_settingsPlace.bandFile());
}

void TMain::applyEqualizerBands() {
    dsp::ApplyEqBands(m_eqBands, Deck(1).Equalizer(), Deck(2).Equalizer());
}

void TMain::writeEqualizerBands() {
    if (m_settingsPlace.writable)
        submitBands(m_eqBands);
}

void TMain::SetProcessorWindows(QWidget* equalizer, QWidget* compressor) {
    m_equalizerWindow = equalizer;
    m_compressorWindow = compressor;
}

namespace {

// Shows a tool window centred on the main window, or brings it forward.
void showCentred(QWidget* window, const QWidget* over) {
    if (!window)
        return;
    if (!window->isVisible())
        window->move(over->geometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void TMain::btEquaAudioClick() {
    showCentred(m_equalizerWindow, this);
}

void TMain::btCompresseurAudioClick() {
    showCentred(m_compressorWindow, this);
}

} // namespace app
