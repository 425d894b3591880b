// The main window's deck visual panels: the two paint boxes, their shared pop-up menu, the
// mode, and the path from each deck's tap to its analyser or sampler and its bitmap.

#include "app/DeckVisualPanel.h"
#include "app/PaintBox.h"
#include "app/fMain.h"
#include "player/DeckEngine.h"
#include "tap/DCDSPFilter.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

namespace app {

namespace {

// The two decks' panels sit side by side with the same 254×45 size, which lets the one blank
// bitmap sized from the first box stand in for either.
constexpr QRect kVisualP1{14, 8, 254, 45};
constexpr QRect kVisualP2{407, 8, 254, 45};

// The mode is stored as the action's data, which None1Click reads back; the item is checkable so
// VisualPopupPopup can tick the current mode.
QAction* modeItem(QMenu* menu, const char* name, const QString& caption, TVisualMode mode) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setData(int(mode)); // the item's tag
    item->setCheckable(true);
    return item;
}

} // namespace

// What differs between the decks' panels.
struct VisualWiring {
    const char* name;
    QRect place;
    void (TMain::*paint)(QObject*, QPainter&);
    void (TMain::*visualData)(QObject*, const void*, std::uint32_t, dsp::PDSStream);
    void (TMain::*spectrumData)(const void*, tap::PVisualBuffer, std::int32_t, std::int32_t,
                                std::int32_t, std::int32_t);
    void (TMain::*waveformData)(const void*, tap::PVisualBuffer, std::int32_t, std::int32_t,
                                std::int32_t, std::int32_t);
};

namespace {

// Index 0 is deck 1 and index 1 is deck 2; both setup methods walk this table by the same index as
// m_visualPanels and Deck(i + 1), so the order must match.
const VisualWiring kVisualWiring[] = {
    {"pbVisualP1", kVisualP1, &TMain::pbVisualP1Paint, &TMain::Piste1FilterVisualData,
     &TMain::Piste1SpectrumSpectrumData, &TMain::Piste1WaveformWaveformData},
    {"pbVisualP2", kVisualP2, &TMain::pbVisualP2Paint, &TMain::Piste2FilterVisualData,
     &TMain::Piste2SpectrumSpectrumData, &TMain::Piste2WaveformWaveformData},
};

} // namespace

// Must run before createVisualImages, which reads the boxes' sizes.
void TMain::buildVisualPanels() {
    VisualPopup = new QMenu(this);
    VisualPopup->setObjectName(QStringLiteral("VisualPopup"));
    None1 = modeItem(VisualPopup, "None1", QStringLiteral("None"), TVisualMode::None);
    Spectrum1 =
        modeItem(VisualPopup, "Spectrum1", QStringLiteral("Spectrum"), TVisualMode::Spectrum);
    Waveform1 =
        modeItem(VisualPopup, "Waveform1", QStringLiteral("Waveform"), TVisualMode::Waveform);
    // Every item goes through None1Click with itself as sender, which takes the mode from the
    // item's data.
    for (QAction* item : {None1, Spectrum1, Waveform1})
        connect(item, &QAction::triggered, this, [this, item] { None1Click(item); });
    // The ticks are set just before each showing, from m_visualMode, so they also follow mode
    // changes made by clicking a box.
    connect(VisualPopup, &QMenu::aboutToShow, this, [this] { VisualPopupPopup(VisualPopup); });

    TPaintBox** boxes[] = {&pbVisualP1, &pbVisualP2};
    for (std::size_t i = 0; i < 2; ++i) {
        // Assigns through the member's address, so pbVisualP1 and pbVisualP2 hold the new boxes.
        TPaintBox* box = *boxes[i] = new TPaintBox(this);
        box->setObjectName(QString::fromLatin1(kVisualWiring[i].name));
        box->setGeometry(kVisualWiring[i].place);
        // The member-function pointer is copied into the handler, so each box paints through its
        // own deck's handler.
        const auto paint = kVisualWiring[i].paint;
        box->OnPaint = [this, paint](QObject* sender, QPainter& canvas) {
            (this->*paint)(sender, canvas);
        };
        // Either box cycles the one shared mode, so both panels change together.
        box->OnClick = [this](QObject* sender) {
            pbVisualClick(sender);
        };
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        // The request position is in box coordinates and is mapped to the screen, so the shared
        // menu opens where the box was right-clicked.
        connect(box, &QWidget::customContextMenuRequested, this,
                [this, box](const QPoint& at) { VisualPopup->popup(box->mapToGlobal(at)); });
        // Puts the box on top of its siblings so it is drawn over widgets created earlier.
        box->raise();
    }
}

// Part of the window's creation: the bitmaps, each deck's analyser and sampler wired to the
// drawing handlers, and the taps' blocks to the panels.
void TMain::createVisualImages() {
    // Drawn whenever a panel does not exist, before creation or after freeVisualImages.
    BlankBitmap = QImage(pbVisualP1->size(), QImage::Format_RGB32);
    BlankBitmap.fill(ToRgb(kBlack));
    TPaintBox* boxes[] = {pbVisualP1, pbVisualP2};
    for (std::size_t i = 0; i < 2; ++i) {
        const VisualWiring& w = kVisualWiring[i];
        m_visualPanels[i] = std::make_unique<TDeckVisualPanel>(boxes[i]->size());
        TDeckVisualPanel& panel = *m_visualPanels[i];
        // The panel calls this after drawing; update() schedules a repaint, which reaches
        // pbVisualP*Paint and draws the panel's bitmap.
        panel.OnDrawn = [box = boxes[i]] {
            box->update();
        };
        panel.Spectrum().OnSpectrumData = [this, w](const void* sender, tap::PVisualBuffer data,
                                                    std::int32_t minY, std::int32_t maxY,
                                                    std::int32_t n, std::int32_t channels) {
            (this->*w.spectrumData)(sender, data, minY, maxY, n, channels);
        };
        panel.Waveform().OnWaveformData = [this, w](const void* sender, tap::PVisualBuffer data,
                                                    std::int32_t minY, std::int32_t maxY,
                                                    std::int32_t n, std::int32_t channels) {
            (this->*w.waveformData)(sender, data, minY, maxY, n, channels);
        };
        // The data path: deck i + 1's filter tap hands each block to Piste*FilterVisualData, which
        // passes it to the panel with the current mode; the panel's spectrum and waveform
        // callbacks above then return through Piste*SpectrumSpectrumData or
        // Piste*WaveformWaveformData to the panel's SpectrumData or WaveformData.
        Deck(int(i) + 1).Filter().OnVisualData = [this, w](QObject* sender, const void* buffer,
                                                           std::uint32_t size,
                                                           dsp::PDSStream stream) {
            (this->*w.visualData)(sender, buffer, size, stream);
        };
    }
}

// The taps are unhooked before the panels go, so no block arrives for a panel already destroyed.
void TMain::freeVisualImages() {
    for (int deck = 1; deck <= 2; ++deck)
        Deck(deck).Filter().OnVisualData = nullptr;
    // With the panels gone, the paint handlers fall back to BlankBitmap.
    for (auto& panel : m_visualPanels)
        panel.reset();
    BlankBitmap = QImage();
}

// The mode is spectrum at every start; it is not saved.
void TMain::setVisualModeSpectrum() {
    // Stored as a byte, like the value None1Click writes.
    m_visualMode = std::uint8_t(TVisualMode::Spectrum);
}

TDeckVisualPanel& TMain::VisualPanel(int deck) {
    // Deck 1 maps to index 0; any deck outside 1 and 2 makes at() throw std::out_of_range.
    return *m_visualPanels.at(std::size_t(deck - 1));
}

void TMain::pbVisualP1Paint(QObject*, QPainter& Canvas) {
    Canvas.drawImage(0, 0, m_visualPanels[0] ? m_visualPanels[0]->VisualBitmap() : BlankBitmap);
}

void TMain::pbVisualP2Paint(QObject*, QPainter& Canvas) {
    Canvas.drawImage(0, 0, m_visualPanels[1] ? m_visualPanels[1]->VisualBitmap() : BlankBitmap);
}

// Acts as if the next mode's menu item was chosen.
void TMain::pbVisualClick(QObject*) {
    // The array is indexed by the next mode's integer value, so each item must sit at the index of
    // the mode it is tagged with.
    QAction* items[] = {None1, Spectrum1, Waveform1};
    None1Click(items[int(NextVisualMode(TVisualMode(m_visualMode)))]);
}

void TMain::None1Click(QObject* Sender) {
    // The low byte of the item's tag fits the byte-sized mode; both panels are then blanked so no
    // picture from the old mode stays on screen.
    m_visualMode = std::uint8_t(static_cast<QAction*>(Sender)->data().toInt() & 0xFF);
    for (auto& panel : m_visualPanels)
        panel->Blank();
}

void TMain::VisualPopupPopup(QObject*) {
    // Exactly one item ends up checked while the mode is one of the three values.
    None1->setChecked(m_visualMode == std::uint8_t(TVisualMode::None));
    Spectrum1->setChecked(m_visualMode == std::uint8_t(TVisualMode::Spectrum));
    Waveform1->setChecked(m_visualMode == std::uint8_t(TVisualMode::Waveform));
}

void TMain::Piste1FilterVisualData(QObject*, const void* Buffer, std::uint32_t Size,
                                   dsp::PDSStream Stream) {
    // The mode is read at every block, so a change applies from the next block on.
    VisualPanel(1).FilterVisualData(TVisualMode(m_visualMode), Buffer, Size, *Stream);
}

void TMain::Piste2FilterVisualData(QObject*, const void* Buffer, std::uint32_t Size,
                                   dsp::PDSStream Stream) {
    VisualPanel(2).FilterVisualData(TVisualMode(m_visualMode), Buffer, Size, *Stream);
}

void TMain::Piste1SpectrumSpectrumData(const void*, tap::PVisualBuffer Data, std::int32_t,
                                       std::int32_t, std::int32_t, std::int32_t) {
    // Only the buffer is used; the range, count and channel arguments are ignored.
    VisualPanel(1).SpectrumData(*Data);
}

void TMain::Piste2SpectrumSpectrumData(const void*, tap::PVisualBuffer Data, std::int32_t,
                                       std::int32_t, std::int32_t, std::int32_t) {
    VisualPanel(2).SpectrumData(*Data);
}

void TMain::Piste1WaveformWaveformData(const void*, tap::PVisualBuffer Data, std::int32_t,
                                       std::int32_t MaxY, std::int32_t NumSamples, std::int32_t) {
    // The waveform also needs the top value and the sample count, unlike the spectrum.
    VisualPanel(1).WaveformData(*Data, MaxY, NumSamples);
}

void TMain::Piste2WaveformWaveformData(const void*, tap::PVisualBuffer Data, std::int32_t,
                                       std::int32_t MaxY, std::int32_t NumSamples, std::int32_t) {
    VisualPanel(2).WaveformData(*Data, MaxY, NumSamples);
}

void TMain::BlankVisualPanel(int deck) {
    VisualPanel(deck).Blank();
}

} // namespace app
