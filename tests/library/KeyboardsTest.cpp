#include <QTest>
class KeyboardsTest : public QObject { Q_OBJECT };
QTEST_MAIN(KeyboardsTest)
#include "KeyboardsTest.moc"
