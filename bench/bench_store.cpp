// How much the embedded store's asynchronous layer (worker thread, futures,
// access checks, live-query refresh) costs on top of the plain SQLite layer
// it is built on, and how long decoding a large profile into a UserModel
// takes against reading the same data from its stored bytes.
//
//   build/bench/bench_store [rounds]
#include "models/user_model.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/embedded_store.h"
#include "backend/embedded/value_codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

using namespace velnora;

namespace {

template <class T>
void await(QFuture<T> future)
{
    // With a time limit, processEvents returns at once when nothing is pending, so this loop spins
    // instead of sleeping. A finished write is noticed without a timer delay that would inflate
    // the store's figure.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Rethrows an exception kept in the future, so a failed store call is not timed as a success.
    future.waitForFinished();
}

// Each course brings ten lesson ids, so profile(5) holds 50 of them and profile(200) holds 2000.
ValueMap profile(int courses)
{
    ValueMap completed, progress, started;
    for (int c = 0; c < courses; ++c) {
        const QString id = QStringLiteral("course-%1").arg(c);
        ValueList lessons;
        for (int l = 0; l < 10; ++l)
            lessons << Value(QStringLiteral("lesson-%1").arg(l));
        completed.insert(id, lessons);
        // Cycles through seven values from 0 to about 85.7; course 8, for example, gets 100 * 1 /
        // 7, about 14.3.
        progress.insert(id, 100.0 * (c % 7) / 7.0);
        started.insert(id, true);
    }
    return ValueMap{{"uid", "u1"}, {"username", "ogrenci"}, {"name", "Ayşe"}, {"surname", "Kaya"}, {"grade", 3},
                    {"completedLessons", completed}, {"courseProgress", progress}, {"isStarted", started}};
}

// Takes a copy, so sorting leaves the caller's list alone. The list must not be empty; with an
// even count the upper middle value is returned, so four values give the third smallest.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5;
    const int writes = 200;
    QTextStream out(stdout);

    QList<double> storeMs, rawMs;
    for (int r = 0; r < rounds; ++r) {
        // A new folder each round, so both databases start empty and earlier rounds don't affect
        // later ones.
        QTemporaryDir dir;
        // Alternate which runs first, so neither always meets a cold cache.
        const bool rawFirst = r % 2 == 0;
        auto runRaw = [&] {
            // Yardstick: the same writes through the synchronous SQLite layer.
            DocumentDatabase db;
            db.open(dir.filePath("raw"));
            QElapsedTimer t;
            t.start();
            // One operation per batch, to match one setDocument call. Building the profile is
            // timed here and in runStore alike, so it adds to both figures.
            for (int i = 0; i < writes; ++i)
                db.writeBatch({WriteOp::set(QStringLiteral("users/u1"), profile(5))});
            rawMs << t.nsecsElapsed() / 1e6;
        };
        auto runStore = [&] {
            EmbeddedStore store(dir.filePath("store"));
            // Opening the store and signing up stay outside the timer. Sign-up must come before
            // the path is built, which needs the current account's uid.
            await(store.initialize());
            await(store.createUserWithEmailAndPassword(QStringLiteral("bench@velnora.com"), QStringLiteral("bench123")));
            const QString path = QStringLiteral("users/") + store.currentAccount()->uid;
            QElapsedTimer t;
            t.start();
            // Each write is awaited before the next starts, so this measures full round trips, not
            // queued throughput.
            for (int i = 0; i < writes; ++i)
                await(store.setDocument(path, profile(5)));
            storeMs << t.nsecsElapsed() / 1e6;
        };
        if (rawFirst) {
            runRaw();
            runStore();
        } else {
            runStore();
            runRaw();
        }
    }

    // Decoding a profile of 200 courses against reading its stored bytes.
    const ValueMap big = profile(200);
    const QByteArray stored = valuecodec::encode(big);
    QList<double> decodeUs, copyUs;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        // Uses the decoded results so the compiler can't drop the work. Sizes are never negative,
        // so the sum is not printed.
        qint64 sink = 0;
        for (int i = 0; i < 200; ++i)
            sink += UserModel::fromMap(big).completedLessons.size();
        // Nanoseconds to microseconds per decode: 40,000,000 ns over 200 passes gives 200 us.
        decodeUs << t.nsecsElapsed() / 1e3 / 200;
        t.restart();
        for (int i = 0; i < 200; ++i)
            sink += valuecodec::decode(stored)->size();
        copyUs << t.nsecsElapsed() / 1e3 / 200;
        if (sink < 0)
            out << sink;
    }

    // The ratio printed below divides these two medians; it is not a median of per-round ratios.
    const double store = median(storeMs), raw = median(rawMs);
    out << QStringLiteral("set document, %1 writes: store %2 ms, plain SQLite layer %3 ms, ratio %4\n")
               .arg(writes)
               .arg(store, 0, 'f', 1)
               .arg(raw, 0, 'f', 1)
               .arg(store / raw, 0, 'f', 2);
    const double decode = median(decodeUs), copy = median(copyUs);
    out << QStringLiteral("decode profile of 200 courses: %1 us, reading the stored bytes %2 us, ratio %3\n")
               .arg(decode, 0, 'f', 1)
               .arg(copy, 0, 'f', 1)
               .arg(decode / copy, 0, 'f', 1);
    return 0;
}
