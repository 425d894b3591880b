/*
 * Builds the compressor dialog, loads it from deck 1's compressor and sends every control change
 * to both decks. The constructor lays out five labelled slider rows, the switch and the OK button.
 * FormCreate then sets each slider from deck 1 with its signals blocked and calls the matching
 * handler directly. Each handler turns the integer position into the compressor's unit, writes it
 * to deck 1, shows it and copies deck 1's stored value to deck 2.
 */
#include "dsp/formAudioCompressor.h"

#include "dsp/dspCompressor.h"
#include "dsp/formToolWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace dsp {
namespace {

constexpr QSize kClientSize{474, 229};
// Row r starts at y = 8 + 38 r, so row 4 starts at 160 and ends at 192, just above the switch.
constexpr int kRowTop = 8;
constexpr int kRowPitch = 38;

// Round to nearest, ties to even, then into the slider's range.
int sliderPosition(double value, const QSlider* slider) {
    // Under the default rounding mode, 12.5 gives 12 and 13.5 gives 14.
    const double rounded = std::nearbyint(value);
    // NaN and both infinities give the minimum, because converting them to int is undefined and
    // clamp would pass NaN through.
    if (!std::isfinite(rounded))
        return slider->minimum();
    // After clamping the value fits an int: a threshold of -120 dB, which is -12000 in hundredths,
    // lands on -10000.
    return static_cast<int>(
        std::clamp(rounded, double(slider->minimum()), double(slider->maximum())));
}

// A value with a fixed number of decimals in the system's notation.
QString decimal(double value, int decimals) {
    // The separator follows the default locale, so 0.25 with two decimals reads 0,25 under a
    // French locale.
    return QLocale().toString(value, 'f', decimals);
}

} // namespace

// The controls must exist before FormCreate reads and writes them. Both decks are held by
// reference and must outlive the dialog.
TCompressorAudio::TCompressorAudio(TDCCompressor& deck1, TDCCompressor& deck2, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_deck1(deck1)
    , m_deck2(deck2) {
    SetUpToolWindow(*this, "CompressorAudio", QStringLiteral(" Compresseur Audio"), kClientSize);
    buildControls();
    FormCreate();
}

// Lays out one row: the bold caption at x 8, the slider at 104 and the value label at 306. The
// label pointer is filled through the reference before any handler can run.
QSlider* TCompressorAudio::addSlider(const char* name, const QString& title, int row, int minimum,
                                     int maximum, int tickStep, int position, QLabel*& valueLabel,
                                     const char* labelName, void (TCompressorAudio::*handler)()) {
    const int top = kRowTop + row * kRowPitch;
    QFont bold = font();
    bold.setBold(true);
    auto* caption = new QLabel(title, this);
    caption->setFont(bold);
    caption->setGeometry(8, top, 96, 32);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(minimum, maximum);
    slider->setTickInterval(tickStep);
    slider->setTickPosition(QSlider::TicksBothSides);
    // Set before the connection below, so this does not call the handler. The label shows 0 until
    // FormCreate runs the handler.
    slider->setValue(position);
    slider->setGeometry(104, top, 200, 32);
    valueLabel = new QLabel(QStringLiteral("0"), this);
    valueLabel->setObjectName(QString::fromLatin1(labelName));
    valueLabel->setFont(bold);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLabel->setGeometry(306, top, 84, 32);
    connect(slider, &QSlider::valueChanged, this, handler);
    return slider;
}

// Slider units: attack and decay 10 to 3000 ms, threshold -10000 to 0 hundredths of a dB, ratio 1
// to 2000 hundredths, gain 0 to 1000 tenths of a dB.
void TCompressorAudio::buildControls() {
    tbAttack = addSlider("tbAttack", QStringLiteral("Attack Time"), 0, 10, 3000, 100, 10, Label6,
                         "Label6", &TCompressorAudio::tbAttackChange);
    tbDecay = addSlider("tbDecay", QStringLiteral("Decay Time"), 1, 10, 3000, 100, 10, Label8,
                        "Label8", &TCompressorAudio::tbDecayChange);
    tbThreshold = addSlider("tbThreshold", QStringLiteral("Threshold"), 2, -10000, 0, 300, 0,
                            Label3, "Label3", &TCompressorAudio::tbThresholdChange);
    tbRatio = addSlider("tbRatio", QStringLiteral("Ratio"), 3, 1, 2000, 60, 1, Label10, "Label10",
                        &TCompressorAudio::tbRatioChange);
    tbGain = addSlider("tbGain", QStringLiteral("Gain"), 4, 0, 1000, 35, 0, Label12, "Label12",
                       &TCompressorAudio::tbGainChange);
    chkEnabled = new QCheckBox(QStringLiteral("Enabled"), this);
    chkEnabled->setObjectName("chkEnabled");
    chkEnabled->setGeometry(8, kClientSize.height() - 36, 120, 30);
    // clicked fires only on user action, so the setChecked call in FormCreate writes nothing to
    // the decks.
    connect(chkEnabled, &QCheckBox::clicked, this, &TCompressorAudio::chkEnabledClick);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText(QStringLiteral("OK"));
    SpeedButton1->setGeometry(kClientSize.width() - 78, 8, 70, 66);
    connect(SpeedButton1, &QToolButton::clicked, this, &TCompressorAudio::SpeedButton1Click);
}

// Each slider is set from deck 1 and its handler runs even when the position is unchanged.
void TCompressorAudio::FormCreate() {
    chkEnabled->setChecked(m_deck1.Enabled());
    // Values in slider units: a ratio of 4 becomes 400 and -20 dB becomes -2000. An attack of
    // 0.005 s becomes 5, which is clamped to 10, so the handler writes 0.010 s back to both decks.
    const struct {
        QSlider* slider;
        double value;
        void (TCompressorAudio::*handler)();
    } order[] = {
        {tbRatio, m_deck1.Ratio() * 100.0, &TCompressorAudio::tbRatioChange},
        {tbGain, m_deck1.GainDB() * 10.0, &TCompressorAudio::tbGainChange},
        {tbThreshold, m_deck1.ThresholdDB() * 100.0, &TCompressorAudio::tbThresholdChange},
        {tbAttack, m_deck1.AttackTime() * 1000.0, &TCompressorAudio::tbAttackChange},
        {tbDecay, m_deck1.DecayTime() * 1000.0, &TCompressorAudio::tbDecayChange},
    };
    for (const auto& step : order) {
        // Stops valueChanged from running the handler a second time. The block lifts when the step
        // ends.
        const QSignalBlocker quiet(step.slider);
        step.slider->setValue(sliderPosition(step.value, step.slider));
        (this->*step.handler)();
    }
}

void TCompressorAudio::tbAttackChange() {
    // Position 250 gives 0.25 s, shown as 0.250 s. Deck 2 receives deck 1's value read back, not
    // the slider's.
    const double seconds = tbAttack->value() / 1000.0;
    m_deck1.SetAttackTime(static_cast<float>(seconds));
    Label6->setText(decimal(seconds, 3) + QStringLiteral(" s"));
    m_deck2.SetAttackTime(m_deck1.AttackTime());
}

void TCompressorAudio::tbDecayChange() {
    const double seconds = tbDecay->value() / 1000.0;
    m_deck1.setDecayTime(static_cast<float>(seconds));
    Label8->setText(decimal(seconds, 3) + QStringLiteral(" s"));
    m_deck2.setDecayTime(m_deck1.DecayTime());
}

void TCompressorAudio::tbThresholdChange() {
    // Position -1850 gives -18.50 db.
    const double db = tbThreshold->value() / 100.0;
    m_deck1.setThresholdDB(static_cast<float>(db));
    Label3->setText(decimal(db, 2) + QStringLiteral(" db"));
    m_deck2.setThresholdDB(m_deck1.ThresholdDB());
}

void TCompressorAudio::tbRatioChange() {
    // Position 400 gives 4.00, shown with no unit.
    const double ratio = tbRatio->value() / 100.0;
    m_deck1.setRatio(static_cast<float>(ratio));
    Label10->setText(decimal(ratio, 2));
    m_deck2.setRatio(m_deck1.Ratio());
}

void TCompressorAudio::tbGainChange() {
    // Position 125 gives 12.50 db.
    const double db = tbGain->value() / 10.0;
    m_deck1.setGainDB(static_cast<float>(db));
    Label12->setText(decimal(db, 2) + QStringLiteral(" db"));
    m_deck2.setGainDB(m_deck1.GainDB());
}

void TCompressorAudio::chkEnabledClick() {
    // The switch goes to both decks directly, with no read-back from deck 1.
    const bool enabled = chkEnabled->isChecked();
    m_deck1.setEnabled(enabled);
    m_deck2.setEnabled(enabled);
}

void TCompressorAudio::SpeedButton1Click() {
    close();
}

} // namespace dsp
