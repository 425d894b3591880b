#include "app/DeckVisualPanel.h"

#include <algorithm>
#include <cstdlib>

namespace app {

TVisualMode NextVisualMode(TVisualMode mode) {
    switch (mode) {
    case TVisualMode::None:
        return TVisualMode::Spectrum;
    case TVisualMode::Spectrum:
        return TVisualMode::Waveform;
    case TVisualMode::Waveform:
        return TVisualMode::None;
    }
    return TVisualMode::Spectrum;
}

QRgb ToRgb(std::uint32_t bbggrr) {
    return qRgb(int(bbggrr & 0xFF), int((bbggrr >> 8) & 0xFF), int((bbggrr >> 16) & 0xFF));
}

TDeckVisualPanel::TDeckVisualPanel(QSize size)
    : m_bitmap(size, QImage::Format_RGB32)
    , m_barPeak(std::size_t(std::max(size.width(), 0)), 0) {
    // The main window's settings of both decks' visualisers.
    m_spectrum.SetMinY(0);
    m_spectrum.SetMaxY(70);
    m_spectrum.SetMixChannels(true);
    m_spectrum.SetFFTSize(dsp::TDCFFTSize::fts256);
    m_spectrum.SetPreEmphesis(90);
    m_spectrum.SetPreEmphesisEnabled(true);
    m_spectrum.SetSampleSkip(1);
    m_spectrum.SetWindowMode(dsp::TWindowMode::wmRectangular);
    m_spectrum.SetLogarithmic(true);
    m_waveform.SetMinY(-31);
    m_waveform.SetMaxY(32);
    m_waveform.SetNumSamples(1024);
    m_waveform.SetMixChannels(false);
    m_waveform.SetSampleSkip(1);
    m_spectrum.OnSpectrumData = [this](const void*, tap::PVisualBuffer data, std::int32_t,
                                       std::int32_t, std::int32_t, std::int32_t) {
        SpectrumData(*data);
    };
    m_waveform.OnWaveformData = [this](const void*, tap::PVisualBuffer data, std::int32_t,
                                       std::int32_t maxY, std::int32_t n, std::int32_t) {
        WaveformData(*data, maxY, n);
    };
    fillBlack();
}

void TDeckVisualPanel::FilterVisualData(TVisualMode mode, const void* Buffer, std::uint32_t Size,
                                        const dsp::DSStream& Stream) {
    const auto bits = std::uint8_t(Stream.Bits);
    const auto channels = std::uint8_t(Stream.Channels);
    const bool isFloat = Stream.Float != 0;
    switch (mode) {
    case TVisualMode::Spectrum:
        m_spectrum.Process(Buffer, Size, bits, channels, isFloat);
        break;
    case TVisualMode::Waveform:
        m_waveform.Process(Buffer, Size, bits, channels, isFloat);
        break;
    case TVisualMode::None:
        break;
    }
}

void TDeckVisualPanel::Blank() {
    fillBlack();
    if (OnDrawn)
        OnDrawn();
}

void TDeckVisualPanel::fillBlack() {
    m_bitmap.fill(ToRgb(kBlack));
}

void TDeckVisualPanel::verticalLine(int x, int y0, int y1, QRgb colour) {
    if (x < 0 || x >= m_bitmap.width())
        return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, m_bitmap.height());
    for (int y = y0; y < y1; ++y)
        reinterpret_cast<QRgb*>(m_bitmap.scanLine(y))[x] = colour;
}

// Each bar's peak falls 3 pixels per tick and jumps up to the data at once; its colour is
// 0x00FF00 + 5 x peak taken on the whole packed value, so high peaks carry into green and blue.
void TDeckVisualPanel::SpectrumData(const tap::TVisualBuffer& Data) {
    fillBlack();
    const int height = m_bitmap.height();
    const tap::TVisualRow& row = Data[0];
    const std::size_t bars = std::min(m_barPeak.size(), row.size());
    for (std::size_t i = 0; i < bars; ++i) {
        std::int32_t& peak = m_barPeak[i];
        peak -= 3;
        if (row[i] > peak)
            peak = row[i];
        const int left = int(i) * kBarStride;
        if (left >= m_bitmap.width() || peak <= 0)
            continue;
        const QRgb colour = ToRgb((kLime + 5u * std::uint32_t(peak)) & 0xFFFFFF);
        for (int j = 0; j < kBarStride - 1; ++j)
            verticalLine(left + j, height - peak, height, colour);
    }
    if (OnDrawn)
        OnDrawn();
}

// The level of each side is the mean absolute point of its row; it falls one segment per tick
// and rises at once. The sums run straight through: nothing else runs on the window thread
// until the picture is drawn.
void TDeckVisualPanel::WaveformData(const tap::TVisualBuffer& Data, std::int32_t MaxY,
                                    std::int32_t NumSamples) {
    fillBlack();
    const int n = std::clamp(NumSamples, 0, tap::kVisualRowLength);
    std::int64_t sumLeft = 0;
    std::int64_t sumRight = 0;
    for (int i = 0; i < n; ++i) {
        sumLeft += std::abs(std::int64_t(Data[0][std::size_t(i)]));
        sumRight += std::abs(std::int64_t(Data[1][std::size_t(i)]));
    }
    m_meterLeft -= 1;
    m_meterRight -= 1;
    // A level needs two points at least (it is a mean over n - 1).
    if (n >= 2) {
        m_meterLeft = std::max(m_meterLeft, std::int32_t(sumLeft / (n - 1)));
        m_meterRight = std::max(m_meterRight, std::int32_t(sumRight / (n - 1)));
    }
    const int t1 = MaxY * 7 / 32;
    const int t2 = MaxY * 7 / 16;
    drawSegments(m_meterLeft, t1, t2, true);
    drawSegments(m_meterRight, t1, t2, false);
    if (OnDrawn)
        OnDrawn();
}

// Segments 12 pixels wide with rounded ends: the two outer columns on each side are shorter.
void TDeckVisualPanel::drawSegments(int count, int t1, int t2, bool upper) {
    const int h = m_bitmap.height();
    const int half = h / 2;
    const int visible = (m_bitmap.width() + kSegmentStride - 1) / kSegmentStride;
    for (int i = 0; i < std::min(count, visible); ++i) {
        const QRgb colour = ToRgb(i > t2 ? kRed : i > t1 ? kYellow : kLime);
        for (int j = 0; j < 12; ++j) {
            const int inset = j == 0 || j == 11 ? 2 : j == 1 || j == 10 ? 1 : 0;
            const int x = kSegmentStride * i + j;
            if (upper)
                verticalLine(x, 2 + inset, half - 1 - inset, colour);
            else
                verticalLine(x, half + 1 + inset, h - 2 - inset, colour);
        }
    }
}

} // namespace app
