// The main window's settings: the property store, the equaliser band file and the
// processors' dialogs.
#include "app/BandFile.h"
#include "app/LoudnessProperties.h"
#include "app/ProcessorProperties.h"
#include "app/fMain.h"
#include "player/DeckEngine.h"

namespace app {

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
        BDR.Save(this);
}

void TMain::readEqualizerBands() {
    m_eqBands = ReadEqBands(m_settingsPlace.bandFile());
}

void TMain::applyEqualizerBands() {
    dsp::ApplyEqBands(m_eqBands, Deck(1).Equalizer(), Deck(2).Equalizer());
}

void TMain::writeEqualizerBands() {
    if (m_settingsPlace.writable)
        WriteEqBands(m_settingsPlace.bandFile(), m_eqBands);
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
