#pragma once

#include "dsp/dspEqualizerBands.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace dsp {

class TDCEqualizer;

// The operator's window for both decks' equalisers, shown without being modal: ten band
// sliders, the presets and the on/off switch. Both decks always get the same settings; the
// dialog reads back from deck 1's. The slider positions go to the saved band array when it
// closes. UI thread only.
class TEqualizerAudio : public QDialog {
    Q_OBJECT
public:
    struct Preset {
        const char* name;
        std::array<int, 10> positions;
    };
    static const std::array<Preset, 19> Presets;

    TEqualizerAudio(TDCEqualizer& deck1, TDCEqualizer& deck2, TEqBands& eqBands,
                    QWidget* parent = nullptr);

    void FormCreate();
    void eq0Change();
    void chkEqualizerEnabledClick();
    void cmbEqualizerPresetChange();
    void cmbEQChannelsChange();
    void SpeedButton1Click();
    void FormClose();

    bool Updating() const { return m_updating; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();

    TDCEqualizer& m_deck1;
    TDCEqualizer& m_deck2;
    TEqBands& m_eqBands;
    bool m_updating = false;

    std::array<QSlider*, 10> eq{};
    std::array<QLabel*, 10> lab{};
    QComboBox* cmbEqualizerPreset = nullptr;
    QCheckBox* chkEqualizerEnabled = nullptr;
    QToolButton* SpeedButton1 = nullptr;
};

} // namespace dsp
