// Runs the public Listen conformance cases (conformance/, see its README)
// through WatchTargetState: every snapshot must match in full.
#include "backend/firebase/watch_target_state.h"

#include "core/failure.h"

#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>
#include <google/protobuf/util/time_util.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace velnora;
using namespace velnora::firebase;
namespace v1 = google::firestore::v1;
using google::protobuf::util::MessageDifferencer;

namespace {

// The macro must expand to a string literal, because it is joined with the path at compile time.
// The cases are read straight from the source tree.
const QString kCaseDir = QStringLiteral(VELNORA_SOURCE_DIR "/tests/backend/firebase/conformance");
constexpr int kTargetId = 1;  // the cases' watch target

// Turns one JSON object of a case into a protobuf message by writing it out as text for protobuf's
// own parser. A key that is absent from the case arrives as an empty object and gives a default
// message; an unknown field or a wrong type ends the run.
template <class Message>
Message fromJson(const QJsonObject &object)
{
    Message message;
    const std::string json = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    const auto status = google::protobuf::util::JsonStringToMessage(json, &message);
    if (!status.ok())
        qFatal("case JSON does not parse as %s: %s", Message::descriptor()->full_name().c_str(),
               status.ToString().c_str());
    return message;
}

// Parsed times are compared as seconds and nanoseconds, so 10:00:00Z and 10:00:00.000Z count as
// the same. A text that is no timestamp ends the run.
google::protobuf::Timestamp timestamp(const QString &text)
{
    google::protobuf::Timestamp t;
    if (!google::protobuf::util::TimeUtil::FromString(text.toStdString(), &t))
        qFatal("bad timestamp %s", qPrintable(text));
    return t;
}

QString kindName(WatchChange::Kind kind)
{
    // There is no default label, so a compiler can warn when a kind is added to WatchChange but
    // not named here. The names must be spelled as in the case files.
    switch (kind) {
    case WatchChange::Kind::Added: return QStringLiteral("ADDED");
    case WatchChange::Kind::Removed: return QStringLiteral("REMOVED");
    case WatchChange::Kind::Modified: return QStringLiteral("MODIFIED");
    }
    return {};
}

// Used only to word a difference that was already found. The conversion status can be dropped,
// since poor text would not change the verdict.
QString show(const google::protobuf::Message &m)
{
    std::string json;
    (void)google::protobuf::util::MessageToJsonString(m, &json);
    return QString::fromStdString(json);
}

// Compares one snapshot with the case's expectation; returns the first
// difference, or an empty text.
QString difference(const QJsonObject &expected, const WatchSnapshot &actual)
{
    const QJsonArray docs = expected.value("docs").toArray();
    // The counts are compared before the loop, which indexes both lists by the same i and would
    // otherwise run past the shorter one.
    if (qsizetype(actual.documents.size()) != docs.size())
        return QStringLiteral("%1 documents, expected %2").arg(actual.documents.size()).arg(docs.size());
    for (qsizetype i = 0; i < docs.size(); ++i) {
        const auto want = fromJson<v1::Document>(docs[i].toObject());
        // Documents are matched by position, so a wrong sort order fails as well. The messages are
        // compared field by field, because the serialized bytes of a map field have no fixed
        // order.
        if (!MessageDifferencer::Equals(want, *actual.documents[size_t(i)]))
            return QStringLiteral("document %1 is %2, expected %3")
                .arg(i)
                .arg(show(*actual.documents[size_t(i)]), show(want));
    }

    const QJsonArray changes = expected.value("changes").toArray();
    if (qsizetype(actual.changes.size()) != changes.size())
        return QStringLiteral("%1 changes, expected %2").arg(actual.changes.size()).arg(changes.size());
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const QJsonObject want = changes[i].toObject();
        // Changes too are matched by position: the order in which a snapshot lists them is part of
        // what is tested, along with their indexes.
        const WatchChange &got = actual.changes[size_t(i)];
        // proto3 JSON leaves out zeros: a missing index is 0.
        const int oldIndex = want.value("oldIndex").toInt(0), newIndex = want.value("newIndex").toInt(0);
        const auto wantDoc = fromJson<v1::Document>(want.value("doc").toObject());
        if (kindName(got.kind) != want.value("kind").toString() || got.oldIndex != oldIndex
            || got.newIndex != newIndex || !MessageDifferencer::Equals(wantDoc, *got.document))
            return QStringLiteral("change %1 is %2 %3 %4->%5, expected %6 %7 %8->%9")
                .arg(i)
                .arg(kindName(got.kind), show(*got.document))
                .arg(got.oldIndex)
                .arg(got.newIndex)
                .arg(want.value("kind").toString(), show(wantDoc))
                .arg(oldIndex)
                .arg(newIndex);
    }

    const auto readTime = timestamp(expected.value("readTime").toString());
    if (!MessageDifferencer::Equals(readTime, actual.readTime))
        return QStringLiteral("read time %1, expected %2").arg(show(actual.readTime), show(readTime));
    return {};
}

}  // namespace

class TestListenConformance : public QObject {
    Q_OBJECT
private slots:
    void everyCaseIsThere();
    void listenCase_data();
    void listenCase();
    // A watch that starts from a kept snapshot (the last one of an earlier
    // run, with its resume token) and hears the rest of the stream reports
    // what a watch that heard it all reports from there on.
    void resumedFromKeptSnapshot_data();
    void resumedFromKeptSnapshot();
};

// listenCase_data() takes whatever files it finds, so a lost case would only mean one row fewer
// and no failure. The fixed count catches that, and must be raised when a case is added.
void TestListenConformance::everyCaseIsThere()
{
    const QStringList files = QDir(kCaseDir).entryList({QStringLiteral("listen-*.json")}, QDir::Files);
    QCOMPARE(files.size(), 14);
    QVERIFY(QFile::exists(kCaseDir + QStringLiteral("/LICENSE")));
}

void TestListenConformance::listenCase_data()
{
    QTest::addColumn<QString>("file");
    // Sorted by name, which keeps the rows in the same order on every file system.
    const QStringList files = QDir(kCaseDir).entryList({QStringLiteral("listen-*.json")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << kCaseDir + u'/' + file;
}

// Replays one case's responses through a fresh WatchTargetState, gathers the snapshots it gives
// out, then compares either the failure or the full list of snapshots.
void TestListenConformance::listenCase()
{
    QFETCH(QString, file);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(in.readAll(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonArray tests = json.object().value("tests").toArray();
    // Only tests[0] is read below, so a file with a second test must fail here rather than have it
    // passed over.
    QCOMPARE(tests.size(), 1);
    const QJsonObject listen = tests[0].toObject().value("listen").toObject();
    const bool isError = listen.value("isError").toBool();
    const QJsonArray expected = listen.value("snapshots").toArray();

    // The sort order matters because difference() compares documents by position and changes by
    // index.
    WatchTargetState state(kTargetId, orderByField(QStringLiteral("a")));
    std::vector<WatchSnapshot> snapshots;
    std::optional<Failure> failure;
    for (const QJsonValue &response : listen.value("responses").toArray()) {
        try {
            // Most of a stream only updates the state; apply() returns a value just for a response
            // that completes a snapshot, and throws a Failure for a stream it rejects.
            if (auto snapshot = state.apply(fromJson<v1::ListenResponse>(response.toObject())))
                snapshots.push_back(std::move(*snapshot));
        } catch (const Failure &f) {
            // The first failure ends the replay, so the state gets no further responses after it
            // has thrown.
            failure = f;
            break;
        }
        // Checked after every accepted response: no case may bring the state to ask for a new
        // listen, even if the snapshots would still match.
        QVERIFY(!state.needsRelisten());
    }

    if (isError) {
        // An error case asks only for a failure of the right kind; snapshots gathered before it
        // are not compared.
        QVERIFY2(failure, "the stream was accepted");
        QCOMPARE(failure->kind(), Failure::Kind::Backend);
        return;
    }
    QVERIFY2(!failure, failure ? qPrintable(failure->toString()) : "");
    QCOMPARE(qsizetype(snapshots.size()), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString diff = difference(expected[i].toObject(), snapshots[size_t(i)]);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("snapshot %1: %2").arg(i).arg(diff)));
    }
}

void TestListenConformance::resumedFromKeptSnapshot_data()
{
    listenCase_data();
}

// Replays the stream once to learn where snapshots complete, then resumes from each snapshot but
// the last. With three snapshots, resuming from 0 must give 1 and 2, and resuming from 1 must give
// 2.
void TestListenConformance::resumedFromKeptSnapshot()
{
    QFETCH(QString, file);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QJsonObject listen =
        QJsonDocument::fromJson(in.readAll()).object().value("tests").toArray()[0].toObject().value("listen").toObject();
    if (listen.value("isError").toBool())
        QSKIP("the stream fails; nothing to keep");
    const QJsonArray expected = listen.value("snapshots").toArray();
    std::vector<v1::ListenResponse> responses;
    for (const QJsonValue &response : listen.value("responses").toArray())
        responses.push_back(fromJson<v1::ListenResponse>(response.toObject()));

    // Where each snapshot of an uninterrupted watch completes.
    WatchTargetState whole(kTargetId, orderByField(QStringLiteral("a")));
    // Runs parallel to keptDocuments: entry k is the index of the response that completed snapshot
    // k, and keptDocuments[k] holds the documents at that moment.
    std::vector<size_t> snapshotAt;
    std::vector<std::vector<DocumentPtr>> keptDocuments;
    for (size_t i = 0; i < responses.size(); ++i) {
        if (whole.apply(responses[i])) {
            snapshotAt.push_back(i);
            // Taken right after the snapshot completes, before a later response can change the
            // state.
            keptDocuments.push_back(whole.documents());
        }
    }
    QCOMPARE(qsizetype(snapshotAt.size()), expected.size());

    // The last snapshot has nothing after it to compare. The bound is written as k + 1 because
    // size() - 1 would wrap to a huge number for an empty list.
    for (size_t k = 0; k + 1 < snapshotAt.size(); ++k) {
        // The kept snapshot comes back in any order; the token the case
        // gives is non-empty, so the stream goes on as a resumed one would.
        std::vector<DocumentPtr> kept = keptDocuments[k];
        // Reversed on purpose: restore() has to sort the documents itself, or the indexes in the
        // later changes will not match.
        std::reverse(kept.begin(), kept.end());
        WatchTargetState resumed(kTargetId, orderByField(QStringLiteral("a")));
        resumed.restore(kept, "kept-token");
        QCOMPARE(qsizetype(resumed.documents().size()), qsizetype(keptDocuments[k].size()));
        // The server answers a resumed target as it does a current one: it
        // says CURRENT again before the next consistent state.
        v1::ListenResponse current;
        current.mutable_target_change()->set_target_change_type(v1::TargetChange::CURRENT);
        current.mutable_target_change()->add_target_ids(kTargetId);
        // CURRENT by itself must not complete a snapshot. One given out here would be missing from
        // the count and comparison below.
        QVERIFY(!resumed.apply(current));
        std::vector<WatchSnapshot> snapshots;
        // Starts after the response that completed snapshot k, since everything up to there is
        // already in the kept documents.
        for (size_t i = snapshotAt[k] + 1; i < responses.size(); ++i)
            if (auto snapshot = resumed.apply(responses[i]))
                snapshots.push_back(std::move(*snapshot));
        QCOMPARE(qsizetype(snapshots.size()), expected.size() - qsizetype(k) - 1);
        for (size_t j = 0; j < snapshots.size(); ++j) {
            // With k = 0, the first resumed snapshot (j = 0) is held against expected[1]. Its
            // changes must be relative to the kept documents; a state that had started empty would
            // report them all as added.
            const QString diff = difference(expected[qsizetype(k + 1 + j)].toObject(), snapshots[j]);
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("from kept snapshot %1, snapshot %2: %3")
                                                    .arg(k).arg(k + 1 + j).arg(diff)));
        }
    }
}

QTEST_GUILESS_MAIN(TestListenConformance)
#include "tst_listen_conformance.moc"
