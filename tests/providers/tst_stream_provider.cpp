/*
 * Drives a StreamProvider<int> through Loading, Ready and Failed with a hand-fed stream and a fake
 * scheduler, so time passes only in the test of the real timers. The provider asks the factory for
 * a stream and listens to it; the source records that sink, and the test pushes values and
 * failures into the newest one. A failure that may be retried leaves a callback waiting in the
 * scheduler until the test fires it, which makes the provider listen again and adds a sink. Tests
 * therefore have to alternate: push an event, fire the retry, then push into the new latest sink.
 */
#include "providers/provider_state.h"
#include "support/fake_retry_scheduler.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velnora;
using velnora::testing::FakeRetryScheduler;

namespace {
// A stream driven by hand: every listen is one build of the provider, and
// the test pushes events into the latest one.
struct ManualSource {
    // Append-only: the size is the number of builds, and sinks of ended streams stay here beside
    // the current one.
    QList<Sink<int>> sinks;

    Stream<int> stream()
    {
        // The closure keeps a pointer to this source, so the source must outlive any stream made
        // from it.
        return Stream<int>([this](const Sink<int> &sink) {
            sinks << sink;
            // Ending the subscription does nothing on this side. If an ended stream stops
            // delivering, that comes from the sink and not from the source.
            return Subscription([] {});
        });
    }
    int builds() const { return int(sinks.size()); }
    // Needs at least one build, because last() on an empty list is not allowed. The reference may
    // dangle after the next listen appends to the list, so copy the sink if it is needed across a
    // rebuild.
    const Sink<int> &latest() const { return sinks.last(); }
};

// A failure of the kind that is retried; errorText() shows it as "[UNAVAILABLE] offline".
const Failure kOffline = Failure::backend(errc::Unavailable, QStringLiteral("offline"));
}  // namespace

class TestStreamProvider : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The provider listens while it is being constructed, which calls the factory at once, so
        // the source and the scheduler have to exist before it.
        source = std::make_unique<ManualSource>();
        scheduler = std::make_unique<FakeRetryScheduler>();
        provider = std::make_unique<StreamProvider<int>>([this] { return source->stream(); }, scheduler.get());
    }
    void cleanup()
    {
        // The reverse of init: the provider goes first, as it holds the raw scheduler pointer and
        // a stream that points into the source.
        provider.reset();
        scheduler.reset();
        source.reset();
    }

    void startsLoadingThenCarriesValues()
    {
        // One build already, with no call from the test: construction alone starts listening.
        QCOMPARE(source->builds(), 1);
        QCOMPARE(provider->status(), ProviderState::Loading);
        QVERIFY(!provider->hasValue());
        QVERIFY(!provider->value().has_value());

        // Attached only now, so the count covers the events pushed below and not the start. The
        // move to Ready and the new value arrive as a single signal.
        QSignalSpy spy(provider.get(), &ProviderState::changed);
        source->latest().value(5);
        QCOMPARE(provider->status(), ProviderState::Ready);
        QCOMPARE(provider->value(), std::optional<int>(5));
        QVERIFY(provider->hasValue());
        QCOMPARE(spy.count(), 1);

        source->latest().value(5);  // the same value again changes nothing
        QCOMPARE(spy.count(), 1);
        source->latest().value(6);
        QCOMPARE(spy.count(), 2);
    }

    void retriesOnTheDoublingSchedule()
    {
        source->latest().value(1);
        // Each pass is one failure and one retry. After pass 0 there are 2 builds, the first one
        // and one retry, hence retry + 2.
        for (int retry = 0; retry < ProviderState::kMaxRetries; ++retry) {
            source->latest().error(kOffline);
            // Loading, with the failure and the last value, until the retry.
            QCOMPARE(provider->status(), ProviderState::Loading);
            QVERIFY(provider->hasError());
            QCOMPARE(provider->errorText(), QStringLiteral("[UNAVAILABLE] offline"));
            QCOMPARE(provider->value(), std::optional<int>(1));
            QCOMPARE(scheduler->pendingCount(), 1);
            // Runs the waiting retry without any delay; true means that there was one to run.
            QVERIFY(scheduler->fireNext());
            QCOMPARE(source->builds(), retry + 2);
            QCOMPARE(provider->status(), ProviderState::Loading);
        }
        // The failure after the last allowed retry: nothing more is scheduled, the status becomes
        // Failed, and the last value is still there to show.
        source->latest().error(kOffline);
        QCOMPARE(provider->status(), ProviderState::Failed);
        QCOMPARE(provider->value(), std::optional<int>(1));
        QCOMPARE(scheduler->pendingCount(), 0);
        // The delay doubles from 200 ms and is held at 6400 from the sixth retry on. The first
        // five add up to 6200 and the other five to 32000, so the provider waits 38200 ms in all
        // before it gives up.
        const QList<int> expected{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400};
        QCOMPARE(scheduler->requestedDelays(), expected);
        QCOMPARE(std::accumulate(expected.begin(), expected.end(), 0), 38200);

        // A failed provider still listens: a later value replaces the failure.
        source->latest().value(2);
        QCOMPARE(provider->status(), ProviderState::Ready);
        QVERIFY(!provider->hasError());
        QCOMPARE(provider->value(), std::optional<int>(2));
    }

    // A type failure goes to Failed at once, with no delay requested. The value 3 stays, and the
    // stream is not ended: value 4 arrives through the same, single build.
    void typeFailureIsNotRetried()
    {
        source->latest().value(3);
        source->latest().error(Failure::type(QStringLiteral("type 'String' is not a subtype of type 'bool'")));
        QCOMPARE(provider->status(), ProviderState::Failed);
        QVERIFY(provider->errorText().startsWith(QStringLiteral("TypeError: ")));
        QCOMPARE(provider->value(), std::optional<int>(3));
        QVERIFY(scheduler->requestedDelays().isEmpty());

        source->latest().value(4);
        QCOMPARE(provider->status(), ProviderState::Ready);
        QCOMPARE(source->builds(), 1);
    }

    void typeFailureEndsAPendingRetry()
    {
        // Leaves a retry waiting, which the type failure must cancel. Otherwise it would fire
        // later and rebuild a provider that has already settled on Failed.
        source->latest().error(kOffline);
        QCOMPARE(scheduler->pendingCount(), 1);
        source->latest().error(Failure::type(QStringLiteral("bad")));
        QCOMPARE(provider->status(), ProviderState::Failed);
        QCOMPARE(scheduler->pendingCount(), 0);
    }

    void valueResetsTheRetryCount()
    {
        // Three rounds use up the delays 200, 400 and 800.
        for (int i = 0; i < 3; ++i) {
            source->latest().error(kOffline);
            QVERIFY(scheduler->fireNext());
        }
        QCOMPARE(provider->retryCount(), 3);
        // The provider has had no value so far, so 7 is new and clears the count at once; the
        // fourth delay is 200 again instead of 1600. A repeated value does not do this, as the
        // next two tests show.
        source->latest().value(7);
        QCOMPARE(provider->retryCount(), 0);
        source->latest().error(kOffline);
        QCOMPARE(scheduler->requestedDelays(), (QList<int>{200, 400, 800, 200}));
    }

    // A watch that gives back its saved value at every retry and is then
    // refused again: the retries go on doubling and end, rather than
    // starting over at the first delay forever.
    void savedValueAtEachRetryDoesNotRestartTheSchedule()
    {
        const Failure refused = Failure::backend(errc::PermissionDenied, QStringLiteral("denied"));
        source->latest().value(1);
        for (int retry = 0; retry < ProviderState::kMaxRetries; ++retry) {
            source->latest().error(refused);
            QCOMPARE(scheduler->pendingCount(), 1);
            QVERIFY(scheduler->fireNext());
            // The value equals the one already held, so the status returns to Ready but the count
            // stays.
            source->latest().value(1);
            QCOMPARE(provider->status(), ProviderState::Ready);
            QCOMPARE(provider->retryCount(), retry + 1);
        }
        source->latest().error(refused);
        QCOMPARE(provider->status(), ProviderState::Failed);
        // The first build plus one for each retry.
        QCOMPARE(source->builds(), ProviderState::kMaxRetries + 1);
        QCOMPARE(scheduler->pendingCount(), 0);
    }

    // The same value that then stays up as long as the next retry would
    // have waited counts as a recovery: the next failure starts afresh.
    void savedValueThatStaysUpResetsTheCount()
    {
        source->latest().value(1);
        for (int i = 0; i < 3; ++i) {
            source->latest().error(kOffline);
            QVERIFY(scheduler->fireNext());
            source->latest().value(1);
        }
        QCOMPARE(provider->retryCount(), 3);
        // This one is not a retry. The repeated value has started a wait of the next retry's
        // length, 1600 ms after 200, 400 and 800, and the count goes to 0 only when that wait ends
        // without a new failure.
        QCOMPARE(scheduler->pendingCount(), 1);
        QCOMPARE(scheduler->requestedDelays().constLast(), ProviderState::retryDelayMs(3));
        QVERIFY(scheduler->fireNext());
        QCOMPARE(provider->retryCount(), 0);
        source->latest().error(kOffline);
        QCOMPARE(scheduler->requestedDelays().constLast(), ProviderState::kFirstRetryDelayMs);
    }

    void valueDuringPendingRetryCancelsIt()
    {
        source->latest().error(kOffline);
        source->latest().error(kOffline);  // a second failure does not stack a second timer
        QCOMPARE(scheduler->pendingCount(), 1);
        source->latest().value(8);
        QCOMPARE(provider->status(), ProviderState::Ready);
        QCOMPARE(scheduler->pendingCount(), 0);
        // Still the first build: the cancelled retry never listened again.
        QCOMPARE(source->builds(), 1);
    }

    void rebuildEndsTheOldStream()
    {
        source->latest().value(9);
        source->latest().error(kOffline);
        // A copy, not a reference, since rebuild() makes latest() mean another sink.
        const Sink<int> old = source->latest();

        provider->rebuild();
        QCOMPARE(source->builds(), 2);
        QVERIFY(!old.isActive());
        // A rebuild keeps the value 9 while it loads, but drops the failure and the retry that was
        // waiting for it.
        QCOMPARE(provider->status(), ProviderState::Loading);
        QCOMPARE(provider->value(), std::optional<int>(9));
        QVERIFY(!provider->hasError());
        QCOMPARE(scheduler->pendingCount(), 0);

        old.value(100);  // dropped
        QCOMPARE(provider->status(), ProviderState::Loading);
        source->latest().value(10);
        QCOMPARE(provider->value(), std::optional<int>(10));
    }

    void timerSchedulerFiresUnlessCancelled()
    {
        // The real scheduler, so the event loop has to run: QTRY_COMPARE and qWait below see to
        // that.
        TimerRetryScheduler timers;
        int fired = 0;
        Subscription kept = timers.schedule(1, [&] { ++fired; });
        // Adds 100 rather than 1, so a cancelled callback that still ran could not be mistaken for
        // the kept one.
        Subscription dropped = timers.schedule(1, [&] { fired += 100; });
        dropped.cancel();
        QTRY_COMPARE(fired, 1);
        // Both delays were 1 ms; the extra 20 ms give a late or repeated call time to show.
        QTest::qWait(20);
        QCOMPARE(fired, 1);
    }

private:
    // Declared in the order of dependence, so members still set at destruction also go provider
    // first.
    std::unique_ptr<ManualSource> source;
    std::unique_ptr<FakeRetryScheduler> scheduler;
    std::unique_ptr<StreamProvider<int>> provider;
};

QTEST_GUILESS_MAIN(TestStreamProvider)
#include "tst_stream_provider.moc"
