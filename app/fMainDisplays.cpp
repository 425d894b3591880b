// The main window's deck counters, their automatic trigger and the wall clock.
#include "app/DSTrackBar.h"
#include "app/DeckDisplays.h"
#include "app/MainLayout.h"
#include "app/fMain.h"
#include "widgets/LCD_Lab.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTime>
#include <QTimer>

namespace app {
namespace {

widgets::TLCDLabel* display(QWidget* parent, const char* name, QPoint at,
                            void (*form)(widgets::TLCDLabel&)) {
    auto* label = new widgets::TLCDLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    form(*label);
    label->move(at);
    return label;
}

} // namespace

void TMain::buildDisplays() {
    LCDLabel1 = display(this, "LCDLabel1", {16, 64}, applyCaptionForm);
    lcdPiste1 = display(this, "lcdPiste1", {133, 64}, applyCounterForm);
    LCDLabel2 = display(this, "LCDLabel2", {409, 65}, applyCaptionForm);
    lcdPiste2 = display(this, "lcdPiste2", {524, 65}, applyCounterForm);
    // The wall clock stands on the window, over the command panel's area.
    edTime = display(this, "edTime", layout::kClock.topLeft(), applyClockForm);

    Track(1).OnTimer = [this](QObject* sender, std::uint32_t position, std::uint32_t duration) {
        TrackP1Timer(sender, position, duration);
    };
    Track(2).OnTimer = [this](QObject* sender, std::uint32_t position, std::uint32_t duration) {
        TrackP2Timer(sender, position, duration);
    };

    TimerTime = new QTimer(this);
    TimerTime->setObjectName(QStringLiteral("TimerTime"));
    TimerTime->setInterval(1000);
    connect(TimerTime, &QTimer::timeout, this, &TMain::TimerTimeTimer);
}

void TMain::TrackP1Timer(QObject*, std::uint32_t CurrentPos, std::uint32_t StopPos) {
    trackTick(1, CurrentPos, StopPos);
}

void TMain::TrackP2Timer(QObject*, std::uint32_t CurrentPos, std::uint32_t StopPos) {
    trackTick(2, CurrentPos, StopPos);
}

// Once a second while the deck plays: the time left, the position, the hand-over test.
void TMain::trackTick(int deck, std::uint32_t CurrentPos, std::uint32_t StopPos) {
    widgets::TLCDLabel* counter = deck == 1 ? lcdPiste1 : lcdPiste2;
    counter->SetCaption(MsToTimeText(static_cast<std::int32_t>(StopPos - CurrentPos)));
    SetLastPosition(deck, CurrentPos);
    const TitleCounts titles = listedTitles();
    const THandOverTest test{btAutoMix->isChecked(),
                             titles.playlist > 0 || titles.files > 0,
                             static_cast<std::uint32_t>(std::max(0, edTimeMix->value())),
                             CurrentPos,
                             StopPos,
                             HandOverMargin(deck)};
    if (AutoHandOverDue(test))
        AutoHandOver(deck);
}

std::uint32_t TMain::LastPosition(int deck) const {
    return m_lastPosition.at(static_cast<std::size_t>(deck - 1));
}

void TMain::SetLastPosition(int deck, std::uint32_t ms) {
    m_lastPosition.at(static_cast<std::size_t>(deck - 1)) = ms;
}

void TMain::resetLastPositions() {
    m_lastPosition = {};
}

TMain::TitleCounts TMain::listedTitles() const {
    return {m_playlist.Count(), m_fileList.Count()};
}

void TMain::TimerTimeTimer() {
    edTime->SetCaption(MsToTimeText(QTime::currentTime().msecsSinceStartOfDay()));
}

// From the first show: the clock shows the time at once, then every second.
void TMain::startClock() {
    if (m_clockStopped || TimerTime->isActive())
        return;
    TimerTimeTimer();
    TimerTime->start();
}

void TMain::stopClock() {
    m_clockStopped = true;
    TimerTime->stop();
}

} // namespace app
