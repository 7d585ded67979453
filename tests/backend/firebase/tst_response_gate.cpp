// The gate between a listen stream's reading thread and the thread that
// takes its responses: a reader that is ahead by the gate's capacity waits
// until one is taken, and a cancellation lets it go.
#include "backend/firebase/response_gate.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace velnora::firebase;

class TestResponseGate : public QObject {
    Q_OBJECT
private slots:
    void readerWaitsWhileTheQueueIsFull_data();
    void readerWaitsWhileTheQueueIsFull();
    void cancelledGateAdmitsNothing();
};

void TestResponseGate::readerWaitsWhileTheQueueIsFull_data()
{
    QTest::addColumn<int>("capacity");
    QTest::newRow("one") << 1;
    QTest::newRow("a stream's") << 64;
}

void TestResponseGate::readerWaitsWhileTheQueueIsFull()
{
    QFETCH(int, capacity);
    ResponseGate gate(capacity);
    for (int i = 0; i < capacity; ++i)
        QVERIFY(gate.waitForRoom());
    QCOMPARE(gate.queued(), capacity);

    // One more: the reader waits.
    std::atomic<int> admitted = -1;
    std::thread reader([&] { admitted = gate.waitForRoom() ? 1 : 0; });
    QTRY_COMPARE(gate.waiting(), 1);
    QCOMPARE(admitted.load(), -1);
    QCOMPARE(gate.queued(), capacity);

    // One taken: it goes on.
    gate.taken();
    QTRY_COMPARE(admitted.load(), 1);
    reader.join();
    QCOMPARE(gate.waiting(), 0);
    QCOMPARE(gate.queued(), capacity);

    // All taken: room for as many again without a wait.
    for (int i = 0; i < capacity; ++i)
        gate.taken();
    QCOMPARE(gate.queued(), 0);
    for (int i = 0; i < capacity; ++i)
        QVERIFY(gate.waitForRoom());
    QCOMPARE(gate.waiting(), 0);
}

void TestResponseGate::cancelledGateAdmitsNothing()
{
    ResponseGate gate(2);
    QVERIFY(gate.waitForRoom());
    QVERIFY(gate.waitForRoom());
    std::atomic<int> admitted = -1;
    std::thread reader([&] { admitted = gate.waitForRoom() ? 1 : 0; });
    QTRY_COMPARE(gate.waiting(), 1);

    // The stream ends: the waiting reader is let go, without room.
    gate.cancel();
    QTRY_COMPARE(admitted.load(), 0);
    reader.join();
    QVERIFY(gate.isCancelled());
    gate.taken();
    QVERIFY(!gate.waitForRoom());
}

QTEST_APPLESS_MAIN(TestResponseGate)
#include "tst_response_gate.moc"
