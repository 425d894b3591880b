#pragma once

#include "dsp/dspTypes.h"
#include "tap/visSpectrum.h"
#include "tap/visWaveform.h"

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <vector>

namespace app {

// What the deck panels show; one mode for both decks.
enum class TVisualMode : std::uint8_t { None = 0, Spectrum = 1, Waveform = 2 };

// A click on a panel: none -> spectrum -> waveform -> none.
TVisualMode NextVisualMode(TVisualMode mode);

// Packed 0x00BBGGRR colours of the panels.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kLime = 0x00FF00;
constexpr std::uint32_t kYellow = 0x00FFFF;
constexpr std::uint32_t kRed = 0x0000FF;

// The colour as the image holds it.
QRgb ToRgb(std::uint32_t bbggrr);

// One deck's visual panel without its widget: the deck's spectrum analyser and waveform
// sampler, the off-screen bitmap they are drawn into, and the peak-hold and meter levels.
// A visual block goes to the analyser or the sampler by mode; their event draws the bars or
// the stereo meter into VisualBitmap and then calls OnDrawn, whose job is to show it.
// Nothing is allocated per tick. UI thread only.
class TDeckVisualPanel {
public:
    explicit TDeckVisualPanel(QSize size);
    TDeckVisualPanel(const TDeckVisualPanel&) = delete;
    TDeckVisualPanel& operator=(const TDeckVisualPanel&) = delete;

    tap::TDCSpectrum& Spectrum() { return m_spectrum; }
    tap::TDCWaveform& Waveform() { return m_waveform; }
    const QImage& VisualBitmap() const { return m_bitmap; }

    // The tap's block: to the analyser in spectrum mode, to the sampler in waveform mode.
    void FilterVisualData(TVisualMode mode, const void* Buffer, std::uint32_t Size,
                          const dsp::DSStream& Stream);
    // Bars with falling peaks from row 0 of the analyser's data.
    void SpectrumData(const tap::TVisualBuffer& Data);
    // Stereo level meter from rows 0 and 1 of the sampler's data.
    void WaveformData(const tap::TVisualBuffer& Data, std::int32_t MaxY, std::int32_t NumSamples);
    // The panel goes black; peaks and meter levels carry on.
    void Blank();

    std::int32_t BarPeak(int bar) const { return m_barPeak.at(std::size_t(bar)); }
    std::int32_t MeterLeft() const { return m_meterLeft; }
    std::int32_t MeterRight() const { return m_meterRight; }

    // The bitmap holds a new picture.
    std::function<void()> OnDrawn;

    static constexpr int kBarStride = 5;      // 4-pixel bar, 1-pixel gap
    static constexpr int kSegmentStride = 13; // 12-pixel segment, 1-pixel gap

private:
    void fillBlack();
    // A vertical line from y0 to y1 (y1 not painted), clipped to the bitmap.
    void verticalLine(int x, int y0, int y1, QRgb colour);
    void drawSegments(int count, int t1, int t2, bool upper);

    tap::TDCSpectrum m_spectrum;
    tap::TDCWaveform m_waveform;
    QImage m_bitmap;
    std::vector<std::int32_t> m_barPeak;
    std::int32_t m_meterLeft = 0;
    std::int32_t m_meterRight = 0;
};

} // namespace app
