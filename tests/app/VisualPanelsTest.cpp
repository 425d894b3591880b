#include "app/DeckVisualPanel.h"
#include "app/PaintBox.h"
#include "app/fMain.h"
#include "player/DeckEngine.h"
#include "support/EventLoopWait.h"
#include "support/MediaFixtures.h"
#include "tap/DCDSPFilter.h"
#include "tap/Media.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numbers>
#include <utility>

namespace {

// The application is deleted before the program's exit handlers run: Qt's input devices,
// made by the mouse events, must not outlive it.
QApplication* g_application = nullptr;

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_visual_panels";
        static char* argv[] = {name, nullptr};
        g_application = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete g_application;
        g_application = nullptr;
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

using app::TMain;
using app::TVisualMode;
using support::waitFor;

constexpr std::uint32_t kRate = 16'000;
constexpr int kSteps = 22;

// Bin of the sine played during 100-ms step s: 4, 6, ... 46 (N = 256 at 16 kHz).
int stepBin(int step) {
    return 4 + 2 * step;
}

// A left click in the middle of the widget, as the window system delivers it.
void click(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

bool allBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != app::ToRgb(app::kBlack))
                return false;
    return true;
}

class VisualPanelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(tap::initialiseMedia());
        s_dir = new QTemporaryDir;
        // A title whose sine changes every 100 ms.
        ASSERT_TRUE(support::writeWav(
            path("steps.wav"), kRate, 2, kSteps / 10.0, [](std::uint32_t f, std::uint32_t) {
                const int step = int(f * 10 / kRate);
                const double hz = stepBin(step) * double(kRate) / 256.0;
                return std::int16_t(
                    std::lround(12'000.0 * std::sin(2 * std::numbers::pi * hz * f / kRate)));
            }));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString path(const char* name) { return s_dir->filePath(QString::fromLatin1(name)); }

    template <typename T>
    static T* child(TMain& main, const char* name) {
        T* c = main.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    TMain main{app::TMainDialogs{[](QWidget*, const QString&) { return true; },
                                 [](QWidget*) {
                                 }}};

    static inline QTemporaryDir* s_dir = nullptr;
};

TEST_F(VisualPanelsTest, PanelsMenuAndModeCycle) {
    auto* p1 = child<app::TPaintBox>(main, "pbVisualP1");
    auto* p2 = child<app::TPaintBox>(main, "pbVisualP2");
    auto* popup = child<QMenu>(main, "VisualPopup");
    ASSERT_TRUE(p1 && p2 && popup);
    EXPECT_EQ(p1->geometry(), QRect(14, 8, 254, 45));
    EXPECT_EQ(p2->geometry(), QRect(407, 8, 254, 45));
    const QList<QAction*> items = popup->actions();
    ASSERT_EQ(items.size(), 3);
    const char* names[] = {"None1", "Spectrum1", "Waveform1"};
    const char* captions[] = {"None", "Spectrum", "Waveform"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]->objectName(), QString::fromLatin1(names[i]));
        EXPECT_EQ(items[i]->text(), QString::fromLatin1(captions[i]));
        EXPECT_EQ(items[i]->data().toInt(), i);
    }
    auto checks = [&] {
        main.VisualPopupPopup(popup);
        return std::vector<bool>{items[0]->isChecked(), items[1]->isChecked(),
                                 items[2]->isChecked()};
    };
    EXPECT_EQ(main.VisualMode(), 1); // spectrum at every start
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, false}));

    // Choosing "Waveform" switches and blanks both panels.
    main.VisualPanel(1).SpectrumData(*std::make_unique<tap::TVisualBuffer>([] {
        tap::TVisualBuffer b{};
        b[0][0] = 40;
        return b;
    }()));
    ASSERT_FALSE(allBlack(main.VisualPanel(1).VisualBitmap()));
    items[2]->trigger();
    EXPECT_EQ(main.VisualMode(), 2);
    EXPECT_TRUE(allBlack(main.VisualPanel(1).VisualBitmap()));
    EXPECT_TRUE(allBlack(main.VisualPanel(2).VisualBitmap()));
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));

    // Clicks cycle: waveform -> none -> spectrum -> waveform.
    std::vector<int> seen;
    for (app::TPaintBox* box : {p1, p2, p1}) {
        click(box);
        seen.push_back(main.VisualMode());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
}

// The visual timer of a deck runs only while the deck plays; its panel goes black when a
// pause completes.
TEST_F(VisualPanelsTest, VisualTimerRunsOnlyWhileTheDeckPlays) {
    tap::TDCDSPFilter& filter1 = main.Deck(1).Filter();
    tap::TDCDSPFilter& filter2 = main.Deck(2).Filter();
    EXPECT_TRUE(filter1.VisualEnabled());
    EXPECT_FALSE(filter1.VisualTimerActive());
    EXPECT_FALSE(filter2.VisualTimerActive());
    main.Deck(1).Graph().SetActive(true);
    ASSERT_TRUE(main.Deck(1).Graph().RenderFile(path("steps.wav")).Ok());
    QCoreApplication::processEvents();
    EXPECT_FALSE(filter1.VisualTimerActive()); // loaded, not playing
    main.Deck(1).Graph().Play();
    EXPECT_TRUE(waitFor([&] { return filter1.VisualTimerActive(); }));
    EXPECT_FALSE(filter2.VisualTimerActive());
    // Spectrum mode draws while it plays.
    EXPECT_TRUE(waitFor([&] { return !allBlack(main.VisualPanel(1).VisualBitmap()); }));
    // A completed pause stops the timer and blanks the panel.
    main.Deck(1).Graph().Pause();
    EXPECT_TRUE(waitFor([&] { return !filter1.VisualTimerActive(); }));
    EXPECT_TRUE(waitFor([&] { return allBlack(main.VisualPanel(1).VisualBitmap()); }));
    main.Deck(1).Graph().Play();
    EXPECT_TRUE(waitFor([&] { return filter1.VisualTimerActive(); }));
    main.Deck(1).Graph().Stop();
    EXPECT_TRUE(waitFor([&] { return !filter1.VisualTimerActive(); }));
    main.Deck(1).Graph().ClearGraph();
}

TEST_F(VisualPanelsTest, NoneKeepsThePanelsBlackWhileTheDecksPlay) {
    main.None1Click(child<QAction>(main, "None1"));
    main.Deck(1).Graph().SetActive(true);
    ASSERT_TRUE(main.Deck(1).Graph().RenderFile(path("steps.wav")).Ok());
    main.Deck(1).Graph().Play();
    ASSERT_TRUE(waitFor([&] { return main.Deck(1).Filter().VisualTimerActive(); }));
    std::optional<std::int64_t> start;
    ASSERT_TRUE(waitFor([&] {
        const auto now = main.Deck(1).Graph().CurrentPosition();
        if (!start)
            start = now;
        return now && start && *now - *start > 5'000'000; // half a second of ticks
    }));
    EXPECT_TRUE(allBlack(main.VisualPanel(1).VisualBitmap()));
    EXPECT_TRUE(allBlack(main.VisualPanel(2).VisualBitmap()));
    main.Deck(1).Graph().ClearGraph();
}

// Every drawn spectrum shows the 100-ms step being heard: its bin is the step's, and the
// bitmap holds that bin's bar.
TEST_F(VisualPanelsTest, SpectrumShowsTheBlockBeingHeard) {
    app::TDeckVisualPanel& panel = main.VisualPanel(1);
    player::TFilterGraph& graph = main.Deck(1).Graph();
    std::vector<std::pair<std::int64_t, int>> misses; // ms heard, bin shown
    std::vector<int> barShortfall;
    std::vector<std::int64_t> into; // ms into the step shown at each drawing
    int drawn = 0;
    const auto show = panel.OnDrawn;
    const auto restore = qScopeGuard([&] { panel.OnDrawn = show; });
    panel.OnDrawn = [&] {
        show();
        const auto position = graph.CurrentPosition();
        if (!position)
            return;
        const tap::TVisualRow& row = panel.Spectrum().VisualBuffer()[0];
        const int bin = int(std::max_element(row.begin(), row.begin() + 128) - row.begin());
        const std::int64_t heardMs = *position / 10'000;
        into.push_back(heardMs - (bin - 4) / 2 * 100);
        // The analysed 128 frames (8 ms) start at the moment heard, give or take 15 ms. A
        // window across the end of a step holds two short sines: its peak may fall one bin
        // beside either step's, never on the bin of a step not heard.
        const int first = int(std::max<std::int64_t>(heardMs - 15, 0) / 100);
        const int last = int(std::min<std::int64_t>((heardMs + 8 + 15) / 100, kSteps - 1));
        bool heard = false;
        for (int step = first; step <= last; ++step)
            heard = heard || std::abs(bin - stepBin(step)) <= 1;
        if (!heard)
            misses.emplace_back(heardMs, bin);
        int height = 0;
        const QImage& bitmap = panel.VisualBitmap();
        while (height < 45 && bitmap.pixel(5 * bin + 1, 44 - height) != app::ToRgb(app::kBlack))
            ++height;
        if (height < std::min(row[std::size_t(bin)], 45))
            barShortfall.push_back(bin);
        ++drawn;
    };
    graph.SetActive(true);
    ASSERT_TRUE(graph.RenderFile(path("steps.wav")).Ok());
    graph.Play();
    // Until the last step is heard.
    ASSERT_TRUE(waitFor([&] {
        const auto position = graph.CurrentPosition();
        return position && *position / 10'000 >= (kSteps - 1) * 100 + 50;
    }));
    graph.ClearGraph();
    EXPECT_GT(drawn, 20);
    ASSERT_FALSE(into.empty());
    const auto [lo, hi] = std::minmax_element(into.begin(), into.end());
    RecordProperty("ms_into_step_min", int(*lo));
    RecordProperty("ms_into_step_max", int(*hi));
    EXPECT_TRUE(misses.empty()) << misses.size() << " ticks off, first at " << misses.front().first
                                << " ms with bin " << misses.front().second;
    EXPECT_TRUE(barShortfall.empty());
}

} // namespace
