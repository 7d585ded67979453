// The gate between a listen stream's reading thread and the thread that
// takes its responses: a reader that is ahead by the gate's capacity waits
// until one is taken, and a cancellation lets it go.
#include "backend/firebase/response_gate.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace velnora::firebase;

namespace {

// A reading thread asking the gate for room once; -1 until it has its
// answer. Whatever the test found, the gate is cancelled and the thread
// joined when it goes.
struct Reader {
    explicit Reader(ResponseGate &gate) : gate(gate), thread([this] { admitted = this->gate.waitForRoom() ? 1 : 0; })
    {
    }
    ~Reader()
    {
        gate.cancel();
        thread.join();
    }
    ResponseGate &gate;
    std::atomic<int> admitted = -1;
    std::thread thread;
};

}  // namespace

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
    // All taken: room for as many again without a wait.
    for (int i = 0; i < capacity; ++i)
        gate.taken();
    QCOMPARE(gate.queued(), 0);
    for (int i = 0; i < capacity; ++i)
        QVERIFY(gate.waitForRoom());
    QCOMPARE(gate.waiting(), 0);

    // One more: the reader waits.
    Reader reader(gate);
    QTRY_COMPARE(gate.waiting(), 1);
    QCOMPARE(reader.admitted.load(), -1);
    QCOMPARE(gate.queued(), capacity);

    // One taken: it goes on.
    gate.taken();
    QTRY_COMPARE(reader.admitted.load(), 1);
    QCOMPARE(gate.waiting(), 0);
    QCOMPARE(gate.queued(), capacity);
}

void TestResponseGate::cancelledGateAdmitsNothing()
{
    ResponseGate gate(2);
    QVERIFY(gate.waitForRoom());
    QVERIFY(gate.waitForRoom());
    Reader reader(gate);
    QTRY_COMPARE(gate.waiting(), 1);

    // The stream ends: the waiting reader is let go, without room.
    gate.cancel();
    QTRY_COMPARE(reader.admitted.load(), 0);
    QCOMPARE(gate.waiting(), 0);
    QVERIFY(gate.isCancelled());
    gate.taken();
    QVERIFY(!gate.waitForRoom());
}

QTEST_APPLESS_MAIN(TestResponseGate)
#include "tst_response_gate.moc"
