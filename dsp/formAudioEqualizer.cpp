/*
 * Shows both decks' equalisers as ten band sliders, a preset list and an on/off switch.
 * Construction builds the controls, fills the presets and sets the sliders from the saved band
 * array with their signals blocked. It then runs eq0Change once, which labels every band and
 * writes it, negated, to channel 0 of both decks. A preset writes every channel and reloads the
 * sliders from deck 1 with m_updating set, so the change signals only relabel. Hiding the dialog
 * stores the positions back in the band array.
 */
#include "dsp/formAudioEqualizer.h"

#include "dsp/dspEqualizer.h"
#include "dsp/formToolWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <cmath>

namespace dsp {
namespace {

constexpr QSize kClientSize{333, 195};
constexpr int kSliderLeft = 4;
constexpr int kSliderPitch = 32;
constexpr const char* kBandCaptions[10] = {"60", "170", "310", "600", "1k",
                                           "3k", "6k",  "12k", "14k", "16k"};

// The label above a slider: the band's gain in whole decibels, Round(-P / 5), ties to even.
QString bandLabel(int position) {
    // No integer position falls on a tie, since a tie needs -P / 5 = k + 0.5. Position -12 gives
    // 2.4, shown as 2, and position 25 gives -5.
    return QString::number(static_cast<int>(std::nearbyint(-position / 5.0)));
}

} // namespace

// clang-format off
const std::array<TEqualizerAudio::Preset, 19> TEqualizerAudio::Presets = {{
    {"(Default)",          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Classical",          {0, 0, 0, 0, 0, -10, 40, 40, 40, 50}},
    {"Club",               {0, 0, -10, -20, -20, -20, -10, 0, 0, 0}},
    {"Dance",              {-50, -40, -20, 5, 0, 20, 30, 20, 0, 0}},
    {"Full Bass",          {-50, -50, -50, -30, -10, 10, 30, 50, 50, 50}},
    {"Full Bass & Treble", {-30, -20, 0, 30, 20, -10, -40, -50, -50, -50}},
    {"Full Treble",        {50, 50, 50, 20, -10, -50, -80, -80, -80, -90}},
    {"Labtop",             {-15, -50, -25, 20, 10, -5, -15, -30, -50, -60}},
    {"Large Hall",         {-50, -50, -30, -20, 0, 20, 30, 30, 0, 0}},
    {"Live",               {30, 0, -10, -15, -20, -20, -10, -5, -5, 0}},
    {"Loudness",           {-90, -70, -50, -20, 0, -10, -20, -50, -70, -90}},
    {"Party",              {-30, -30, 0, 0, 0, 0, 0, 0, -30, -30}},
    {"Pop",                {10, -15, -25, -25, -15, 10, 20, 20, 10, 10}},
    {"Reggae",             {0, 0, 5, 30, 0, -30, -30, 0, 0, 0}},
    {"Rock",               {-40, -30, 30, 40, 20, -20, -40, -40, -40, -40}},
    {"Ska",                {10, 20, 10, 0, -10, -20, -30, -35, -30, -25}},
    {"Soft",               {-15, -5, 5, 15, 5, -15, -30, -40, -45, -50}},
    {"Soft Rock",          {-15, -15, -10, 5, 15, 25, 15, 5, -10, -30}},
    {"Techno",             {-30, -30, 0, 30, 20, 0, -20, -30, -30, -20}},
}};
// clang-format on

TEqualizerAudio::TEqualizerAudio(TDCEqualizer& deck1, TDCEqualizer& deck2, TEqBands& eqBands,
                                 QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_deck1(deck1)
    , m_deck2(deck2)
    , m_eqBands(eqBands) {
    SetUpToolWindow(*this, "EqualizerAudio", QStringLiteral("Equalizer Audio"), kClientSize);
    buildControls();
    FormCreate();
}

void TEqualizerAudio::buildControls() {
    for (int i = 0; i < 10; ++i) {
        // Band 0 sits at x 4 and each later band at 2 + 32 i: band 1 at 34, band 9 at 290.
        const int x = kSliderLeft + kSliderPitch * i + (i == 0 ? 0 : -2);
        lab[i] = new QLabel(QStringLiteral("0"), this);
        lab[i]->setObjectName(QStringLiteral("lab%1").arg(i));
        lab[i]->setAlignment(Qt::AlignCenter);
        lab[i]->setGeometry(x, 4, 30, 16);
        eq[i] = new QSlider(Qt::Vertical, this);
        eq[i]->setObjectName(QStringLiteral("eq%1").arg(i));
        eq[i]->setRange(-kMaxBandPosition, kMaxBandPosition);
        eq[i]->setTickInterval(25);
        eq[i]->setTickPosition(QSlider::TicksBothSides);
        eq[i]->setGeometry(x, 20, 30, 118);
        auto* caption = new QLabel(QString::fromLatin1(kBandCaptions[i]), this);
        caption->setAlignment(Qt::AlignCenter);
        caption->setGeometry(x, 138, 30, 16);
        // All ten sliders share one handler.
        connect(eq[i], &QSlider::valueChanged, this, &TEqualizerAudio::eq0Change);
    }
    auto* presetLabel = new QLabel(QStringLiteral("Preset"), this);
    presetLabel->setGeometry(4, 164, 44, 24);
    cmbEqualizerPreset = new QComboBox(this);
    cmbEqualizerPreset->setObjectName("cmbEqualizerPreset");
    cmbEqualizerPreset->setGeometry(50, 160, 150, 30);
    chkEqualizerEnabled = new QCheckBox(QStringLiteral("Enabled"), this);
    chkEqualizerEnabled->setObjectName("chkEqualizerEnabled");
    chkEqualizerEnabled->setGeometry(208, 160, 90, 30);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText(QStringLiteral("OK"));
    SpeedButton1->setGeometry(kClientSize.width() - 32, 160, 30, 30);
    // activated fires only on a user choice, including picking the same row again. So setting the
    // index in FormCreate applies no preset.
    connect(cmbEqualizerPreset, &QComboBox::activated, this,
            &TEqualizerAudio::cmbEqualizerPresetChange);
    connect(chkEqualizerEnabled, &QCheckBox::clicked, this,
            &TEqualizerAudio::chkEqualizerEnabledClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TEqualizerAudio::SpeedButton1Click);
}

void TEqualizerAudio::FormCreate() {
    // Cleared so that the eq0Change call below writes the decks.
    m_updating = false;
    const QSignalBlocker quiet(cmbEqualizerPreset);
    for (const Preset& preset : Presets)
        cmbEqualizerPreset->addItem(QString::fromLatin1(preset.name));
    // The list shows the first preset whatever the saved bands hold.
    cmbEqualizerPreset->setCurrentIndex(0);
    for (int i = 0; i < 10; ++i) {
        // Blocked so that the ten setValue calls do not run eq0Change ten times. The single call
        // below writes every band.
        const QSignalBlocker quietSlider(eq[i]);
        eq[i]->setValue(m_eqBands[i]);
    }
    eq0Change();
    // setChecked emits no clicked signal, so the decks' state is only read here.
    chkEqualizerEnabled->setChecked(m_deck1.Enabled());
}

// Every band is written again, not only the one that moved.
void TEqualizerAudio::eq0Change() {
    for (int i = 0; i < 10; ++i) {
        const int position = eq[i]->value();
        // m_updating is true only while cmbEQChannelsChange loads the sliders from deck 1, which
        // already holds those values.
        if (!m_updating) {
            // Only channel 0 is written here; a preset writes every channel.
            const auto value = static_cast<std::int8_t>(-position);
            SetBandBins(m_deck1, 0, i, value);
            SetBandBins(m_deck2, 0, i, value);
        }
        lab[i]->setText(bandLabel(position));
    }
}

void TEqualizerAudio::chkEqualizerEnabledClick() {
    const bool enabled = chkEqualizerEnabled->isChecked();
    m_deck1.SetEnabled(enabled);
    m_deck2.SetEnabled(enabled);
}

void TEqualizerAudio::cmbEqualizerPresetChange() {
    const int row = cmbEqualizerPreset->currentIndex();
    // currentIndex is -1 on an empty list. Any row outside the table is ignored.
    if (row < 0 || row >= static_cast<int>(Presets.size()))
        return;
    const Preset& preset = Presets[static_cast<std::size_t>(row)];
    for (int band = 0; band < 10; ++band) {
        // Negated like a slider position: Full Bass's -50 on band 0 is stored as 50.
        const auto value = static_cast<std::int8_t>(-preset.positions[band]);
        for (int channel = 0; channel < TDCEqualizer::kMaxChannels; ++channel) {
            SetBandBins(m_deck1, channel, band, value);
            SetBandBins(m_deck2, channel, band, value);
        }
    }
    cmbEQChannelsChange();
}

void TEqualizerAudio::cmbEQChannelsChange() {
    // Each setValue that moves a slider runs eq0Change, and the flag keeps that run to
    // relabelling. A slider that does not move emits nothing, and its label already matches its
    // position.
    m_updating = true;
    m_deck1.SetSeperate(false);
    for (int i = 0; i < 10; ++i)
        eq[i]->setValue(-m_deck1.GetBand(0, BandTable[i]));
    m_updating = false;
}

void TEqualizerAudio::SpeedButton1Click() {
    close();
}

void TEqualizerAudio::FormClose() {
    for (int i = 0; i < 10; ++i)
        m_eqBands[i] = static_cast<std::int8_t>(eq[i]->value());
}

// Closed by its button, the window manager or Escape: the positions are kept each time.
void TEqualizerAudio::hideEvent(QHideEvent* event) {
    // Runs on every hide, so closing through the OK button also saves the positions.
    FormClose();
    QDialog::hideEvent(event);
}

} // namespace dsp
