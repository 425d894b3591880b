#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QSlider;
class QToolButton;

namespace dsp {

class TDCCompressor;

// The operator's window for both decks' compressors, shown without being modal: five
// sliders with their values and the on/off switch. Each change is written to deck 1's
// compressor, then deck 1's value is copied to deck 2's. Creating the dialog writes every
// parameter back from the sliders, so both decks hold values on the sliders' steps and
// within their ranges. UI thread only.
class TCompressorAudio : public QDialog {
    Q_OBJECT
public:
    TCompressorAudio(TDCCompressor& deck1, TDCCompressor& deck2, QWidget* parent = nullptr);

    void FormCreate();
    void tbAttackChange();
    void tbDecayChange();
    void tbThresholdChange();
    void tbRatioChange();
    void tbGainChange();
    void chkEnabledClick();
    void SpeedButton1Click();

private:
    void buildControls();
    QSlider* addSlider(const char* name, const QString& title, int row, int minimum, int maximum,
                       int tickStep, int position, QLabel*& valueLabel, const char* labelName,
                       void (TCompressorAudio::*handler)());

    TDCCompressor& m_deck1;
    TDCCompressor& m_deck2;

    QSlider* tbAttack = nullptr;
    QSlider* tbDecay = nullptr;
    QSlider* tbThreshold = nullptr;
    QSlider* tbRatio = nullptr;
    QSlider* tbGain = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label12 = nullptr;
    QCheckBox* chkEnabled = nullptr;
    QToolButton* SpeedButton1 = nullptr;
};

} // namespace dsp
