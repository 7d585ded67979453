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

const QString kCaseDir = QStringLiteral(VELNORA_SOURCE_DIR "/tests/backend/firebase/conformance");
constexpr int kTargetId = 1;  // the cases' watch target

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

google::protobuf::Timestamp timestamp(const QString &text)
{
    google::protobuf::Timestamp t;
    if (!google::protobuf::util::TimeUtil::FromString(text.toStdString(), &t))
        qFatal("bad timestamp %s", qPrintable(text));
    return t;
}

QString kindName(WatchChange::Kind kind)
{
    switch (kind) {
    case WatchChange::Kind::Added: return QStringLiteral("ADDED");
    case WatchChange::Kind::Removed: return QStringLiteral("REMOVED");
    case WatchChange::Kind::Modified: return QStringLiteral("MODIFIED");
    }
    return {};
}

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
    if (qsizetype(actual.documents.size()) != docs.size())
        return QStringLiteral("%1 documents, expected %2").arg(actual.documents.size()).arg(docs.size());
    for (qsizetype i = 0; i < docs.size(); ++i) {
        const auto want = fromJson<v1::Document>(docs[i].toObject());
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
};

void TestListenConformance::everyCaseIsThere()
{
    const QStringList files = QDir(kCaseDir).entryList({QStringLiteral("listen-*.json")}, QDir::Files);
    QCOMPARE(files.size(), 14);
    QVERIFY(QFile::exists(kCaseDir + QStringLiteral("/LICENSE")));
}

void TestListenConformance::listenCase_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = QDir(kCaseDir).entryList({QStringLiteral("listen-*.json")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << kCaseDir + u'/' + file;
}

void TestListenConformance::listenCase()
{
    QFETCH(QString, file);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(in.readAll(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonArray tests = json.object().value("tests").toArray();
    QCOMPARE(tests.size(), 1);
    const QJsonObject listen = tests[0].toObject().value("listen").toObject();
    const bool isError = listen.value("isError").toBool();
    const QJsonArray expected = listen.value("snapshots").toArray();

    WatchTargetState state(kTargetId, orderByField(QStringLiteral("a")));
    std::vector<WatchSnapshot> snapshots;
    std::optional<Failure> failure;
    for (const QJsonValue &response : listen.value("responses").toArray()) {
        try {
            if (auto snapshot = state.apply(fromJson<v1::ListenResponse>(response.toObject())))
                snapshots.push_back(std::move(*snapshot));
        } catch (const Failure &f) {
            failure = f;
            break;
        }
        QVERIFY(!state.needsRelisten());
    }

    if (isError) {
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

QTEST_GUILESS_MAIN(TestListenConformance)
#include "tst_listen_conformance.moc"
