// The main window's deck counters and the wall clock.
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

void showTimeLeft(widgets::TLCDLabel& counter, std::uint32_t position, std::uint32_t duration) {
    counter.SetCaption(MsToTimeText(static_cast<std::int32_t>(duration - position)));
}

} // namespace

void TMain::buildDisplays() {
    LCDLabel1 = display(this, "LCDLabel1", {16, 64}, applyCaptionForm);
    lcdPiste1 = display(this, "lcdPiste1", {133, 64}, applyCounterForm);
    LCDLabel2 = display(this, "LCDLabel2", {409, 65}, applyCaptionForm);
    lcdPiste2 = display(this, "lcdPiste2", {524, 65}, applyCounterForm);
    // The wall clock stands on the window, over the command panel's area.
    edTime = display(this, "edTime", layout::kClock.topLeft(), applyClockForm);

    TimerTime = new QTimer(this);
    TimerTime->setObjectName(QStringLiteral("TimerTime"));
    TimerTime->setInterval(1000);
    connect(TimerTime, &QTimer::timeout, this, &TMain::TimerTimeTimer);
}

// Once a second while the deck plays, as the player ticks: the time left.
void TMain::TrackP1Timer(QObject*, std::uint32_t CurrentPos, std::uint32_t StopPos) {
    showTimeLeft(*lcdPiste1, CurrentPos, StopPos);
}

void TMain::TrackP2Timer(QObject*, std::uint32_t CurrentPos, std::uint32_t StopPos) {
    showTimeLeft(*lcdPiste2, CurrentPos, StopPos);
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
