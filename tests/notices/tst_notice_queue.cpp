/*
 * Tests the queue that shows notices one at a time, and the options that QML hands to it. A notice
 * shown while another is up waits its turn. Closing the current one, by its timer, its action or a
 * call, leaves the queue empty for a moment before the next appears. So the tests check the
 * immediate effect with plain comparisons and use the waiting macros for whatever the event loop
 * brings later.
 */
#include "notices/notice_queue.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace velnora;

namespace {

// Makes plain options with a text. The 4000 ms is the same duration that optionsFromQml expects by
// default, long enough not to run out in the tests that close notices by hand.
NoticeOptions text(const QString &t, int durationMs = 4000)
{
    NoticeOptions o;
    o.text = t;
    o.durationMs = durationMs;
    return o;
}

}  // namespace

// Each test makes its own queue without a parent, so no notice is carried from one test to the
// next.
class TestNoticeQueue : public QObject {
    Q_OBJECT

private slots:
    void showsOneAtATimeInOrder();
    void closesAfterItsDuration();
    void actionTellsTheAskerAndCloses();
    void actionLeftToTheAskerKeepsTheBarForItsTime();
    void hidingAWaitingNoticeDropsIt();
    void hideCurrentShowsTheNext();
    void closedNoticesAreDeletedLater();
    void optionsFromQml();
};

void TestNoticeQueue::showsOneAtATimeInOrder()
{
    NoticeQueue queue(nullptr);
    Notice *a = queue.show(text("a"));
    Notice *b = queue.show(text("b"));
    Notice *c = queue.show(text("c"));
    QCOMPARE(queue.current(), a);
    // The count leaves out the one on show: three shown, one current, two waiting.
    QCOMPARE(queue.waiting(), 2);

    queue.hideCurrent();
    QVERIFY(a->isClosed());
    QCOMPARE(queue.current(), nullptr);  // the host fades the old one out first
    QTRY_COMPARE(queue.current(), b);
    queue.hideCurrent();
    QTRY_COMPARE(queue.current(), c);
    QCOMPARE(queue.waiting(), 0);
}

void TestNoticeQueue::closesAfterItsDuration()
{
    NoticeQueue queue(nullptr);
    // Guarded pointers, because the queue deletes a notice some time after it has closed.
    QPointer<Notice> shortOne = queue.show(text("short", 50));
    QPointer<Notice> next = queue.show(text("next", 10000));
    // The 50 ms timer can only fire once the event loop runs, so the spy is in place in time.
    QSignalSpy finished(shortOne.data(), &Notice::finished);
    QTRY_VERIFY(shortOne->isClosed());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<Notice::CloseReason>(), Notice::CloseReason::Timeout);
    QTRY_COMPARE(queue.current(), next.data());
    // The next one gets its own full duration.
    QTest::qWait(300);
    QCOMPARE(queue.current(), next.data());
}

void TestNoticeQueue::actionTellsTheAskerAndCloses()
{
    NoticeQueue queue(nullptr);
    NoticeOptions o = text("Sonraki derse geçiliyor...", 10000);
    o.actionLabel = QStringLiteral("İPTAL");
    Notice *n = queue.show(o);
    QSignalSpy action(n, &Notice::actionTriggered);
    QSignalSpy finished(n, &Notice::finished);

    n->triggerAction();
    QCOMPARE(action.count(), 1);
    QVERIFY(n->isClosed());
    // The first argument of finished carries the reason, here that the action was used and not
    // that time ran out.
    QCOMPARE(finished.at(0).at(0).value<Notice::CloseReason>(), Notice::CloseReason::Action);
    QCOMPARE(queue.current(), nullptr);

    // A closed bar's action does nothing any more.
    n->triggerAction();
    QCOMPARE(action.count(), 1);
}

void TestNoticeQueue::actionLeftToTheAskerKeepsTheBarForItsTime()
{
    NoticeQueue queue(nullptr);
    NoticeOptions o = text("Sonraki derse geçiliyor...", 300);
    o.actionLabel = QStringLiteral("İPTAL");
    // Separates telling the asker from closing the bar, which triggerAction otherwise does in one
    // go.
    o.actionCloses = false;
    Notice *n = queue.show(o);
    QSignalSpy action(n, &Notice::actionTriggered);
    QSignalSpy finished(n, &Notice::finished);

    // The asker is told; nobody closes the bar, so it stays up.
    n->triggerAction();
    QCOMPARE(action.count(), 1);
    QVERIFY(!n->isClosed());
    QCOMPARE(queue.current(), n);
    QVERIFY(finished.isEmpty());

    // Until its time is over.
    QVERIFY(finished.wait());
    QCOMPARE(finished.at(0).at(0).value<Notice::CloseReason>(), Notice::CloseReason::Timeout);
    QCOMPARE(queue.current(), nullptr);
}

void TestNoticeQueue::hidingAWaitingNoticeDropsIt()
{
    NoticeQueue queue(nullptr);
    Notice *a = queue.show(text("a"));
    Notice *b = queue.show(text("b"));
    Notice *c = queue.show(text("c"));
    b->hide();
    QVERIFY(b->isClosed());
    QCOMPARE(queue.current(), a);
    // Only "c" still waits. The current notice is untouched by the removal, and "c" follows "a"
    // directly afterwards.
    QCOMPARE(queue.waiting(), 1);
    a->hide();
    QTRY_COMPARE(queue.current(), c);
}

void TestNoticeQueue::hideCurrentShowsTheNext()
{
    NoticeQueue queue(nullptr);
    queue.hideCurrent();  // nothing shown: nothing happens
    Notice *a = queue.show(text("a"));
    queue.clear();
    QVERIFY(a->isClosed());
    QCOMPARE(queue.current(), nullptr);
    Notice *b = queue.show(text("b"));
    // With nothing on show and nothing waiting, a new notice becomes current within the call to
    // show, with no event loop in between.
    QCOMPARE(queue.current(), b);
}

void TestNoticeQueue::closedNoticesAreDeletedLater()
{
    NoticeQueue queue(nullptr);
    QPointer<Notice> n = queue.show(text("a"));
    n->hide();
    // Still alive right after closing, so whoever called hide can go on using the notice until
    // control returns to the event loop.
    QVERIFY(!n.isNull());
    QTRY_VERIFY(n.isNull());
}

void TestNoticeQueue::optionsFromQml()
{
    QObject component;
    // The map has the form a QML object literal arrives in: the kind as a number, the leading item
    // by name and the sizes as integers that become reals.
    const NoticeOptions o = NoticeOptions::fromMap({
        {"kind", int(Notice::Countdown)},
        {"text", "x"},
        {"floating", true},
        {"duration", 10000},
        {"actionLabel", "İPTAL"},
        {"actionCloses", false},
        {"actionPadding", 10},
        {"leading", "progressRing"},
        {"margin", 20},
        {"radius", 12},
        {"elevation", 0},
    });
    QCOMPARE(o.kind, Notice::Countdown);
    QCOMPARE(o.text, QStringLiteral("x"));
    QVERIFY(o.floating);
    QCOMPARE(o.durationMs, 10000);
    QCOMPARE(o.actionLabel, QStringLiteral("İPTAL"));
    QVERIFY(!o.actionCloses);
    QCOMPARE(o.actionPadding, 10.0);
    QCOMPARE(o.leading, NoticeOptions::Leading::ProgressRing);
    QCOMPARE(o.margin, 20.0);
    QCOMPARE(o.radius, 12.0);
    // A given 0 must survive as 0 and not be mistaken for a value left out.
    QCOMPARE(o.elevation, 0.0);

    const NoticeOptions defaults = NoticeOptions::fromMap({{"text", "y"}});
    QVERIFY(!defaults.floating);
    QCOMPARE(defaults.durationMs, 4000);
    QCOMPARE(defaults.kind, Notice::Default);
    // Without a margin in the map the field holds -1, which can be told apart from a margin of 0.
    QCOMPARE(defaults.margin, -1.0);
    QVERIFY(defaults.actionCloses);

    // The same key also takes an object. It then lands in leadingComponent, and the named kind
    // stays None.
    const NoticeOptions custom = NoticeOptions::fromMap({{"leading", QVariant::fromValue<QObject *>(&component)}});
    QCOMPARE(custom.leading, NoticeOptions::Leading::None);
    QCOMPARE(custom.leadingComponent.value<QObject *>(), &component);
}

// No window is opened here, so a core application with an event loop for the timers is enough.
QTEST_GUILESS_MAIN(TestNoticeQueue)
#include "tst_notice_queue.moc"
