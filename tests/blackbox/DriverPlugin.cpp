// tuvaldriver: a Qt generic plugin the black-box tests load into the real program
// (QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=tuvaldriver:<command file>) to work its window
// as an operator would, by the controls' object names. Built for the tests only.
//
// The command file is read every 50 ms; each new line is run once, in order:
//   select <view> <row>   makes the row of a list the current, selected one
//   click <name>          clicks a button, or triggers a menu action
//   answer yes|no         how every message box from now on is answered
// After each line, "<command file>.ack" holds the number of lines run so far. UI thread.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kPollMs = 50;

QObject* findNamed(const QString& name) {
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        if (widget->objectName() == name)
            return widget;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops)
        if (auto* action = top->findChild<QAction*>(name))
            return action;
    return nullptr;
}

class TuvalDriver : public QObject {
public:
    explicit TuvalDriver(QString file)
        : m_file(std::move(file)) {
        m_timer.setInterval(kPollMs);
        connect(&m_timer, &QTimer::timeout, this, &TuvalDriver::poll);
        m_timer.start();
        // A timer does not fire again inside its own handler: boxes opened by a command
        // are answered by a timer of their own.
        m_boxTimer.setInterval(kPollMs);
        connect(&m_boxTimer, &QTimer::timeout, this, &TuvalDriver::answerBoxes);
        m_boxTimer.start();
    }

private:
    // A command may open a nested event loop (a load, a message box): the next command
    // waits for the current one.
    void poll() {
        if (m_running)
            return;
        QFile file(m_file);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (int index = m_done; index < lines.size() - 1; ++index) { // whole lines only
            m_running = true;
            run(lines[index].split(u' ', Qt::SkipEmptyParts));
            m_running = false;
            m_done = index + 1;
            acknowledge();
        }
    }

    void run(const QStringList& words) {
        if (words.size() == 2 && words[0] == QLatin1String("click"))
            click(words[1]);
        else if (words.size() == 3 && words[0] == QLatin1String("select"))
            select(words[1], words[2].toInt());
        else if (words.size() == 2 && words[0] == QLatin1String("answer"))
            m_answer = words[1] == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No;
        else
            std::fprintf(stderr, "tuvaldriver: unknown command %s\n", qPrintable(words.join(u' ')));
    }

    static void click(const QString& name) {
        QObject* target = findNamed(name);
        if (auto* button = qobject_cast<QAbstractButton*>(target))
            button->click();
        else if (auto* action = qobject_cast<QAction*>(target))
            action->trigger();
        else
            std::fprintf(stderr, "tuvaldriver: no control %s\n", qPrintable(name));
    }

    static void select(const QString& name, int row) {
        auto* view = qobject_cast<QAbstractItemView*>(findNamed(name));
        if (view == nullptr || view->model() == nullptr) {
            std::fprintf(stderr, "tuvaldriver: no list %s\n", qPrintable(name));
            return;
        }
        view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    }

    void answerBoxes() const {
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (QWidget* top : tops) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box == nullptr || !box->isVisible())
                continue;
            QAbstractButton* button = box->button(m_answer);
            if (button == nullptr)
                button = box->button(QMessageBox::Ok);
            if (button != nullptr)
                button->click();
        }
    }

    void acknowledge() const {
        QSaveFile ack(m_file + QStringLiteral(".ack"));
        if (ack.open(QIODevice::WriteOnly)) {
            ack.write(QByteArray::number(m_done) + '\n');
            ack.commit();
        }
    }

    QString m_file;
    QTimer m_timer;
    QTimer m_boxTimer;
    int m_done = 0;
    bool m_running = false;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
};

} // namespace

class TuvalDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "tuvaldriver.json")

public:
    QObject* create(const QString& key, const QString& parameters) override {
        if (key.compare(QLatin1String("tuvaldriver"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new TuvalDriver(parameters);
    }
};

#include "DriverPlugin.moc"
