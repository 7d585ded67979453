// A second client of one student's account, for the tests of overlapping
// completions: signs in, reads a course's lesson list as the player does,
// prints "READY <lessons>", waits for a line "GO" on its standard input, then
// marks a range of lessons as finished through the course service, a few at
// a time, and prints "DONE <count>" once every one of them has completed and
// none waits in the outbox. Failures logged by the service are passed on to
// standard error; any of them makes the exit status 1.
//
//   completion_client --embedded DIR | --firebase   (emulator hosts from
//                       FIREBASE_AUTH_EMULATOR_HOST / FIRESTORE_EMULATOR_HOST)
//                     --user NAME --password PASSWORD --course ID
//                     --lesson-prefix P --from N --count M [--in-flight K]
//                     --work DIR   (the outbox and the document cache)
#include "support/child_program.h"
#include "support/memory_refresh_token_store.h"
#include "support/test_support.h"

#include "backend/embedded/embedded_store.h"
#include "backend/firebase/firebase_backend.h"
#include "services/auth_service.h"
#include "services/course_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QTextStream>

#include <memory>

using namespace velnora;

namespace {

template <class T>
std::optional<Failure> outcome(const QFuture<T> &future)
{
    return testing::failureOf(future, 60000);
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const testing::ChildProgram child(QStringLiteral("completion_client"));

    QCommandLineParser parser;
    const QCommandLineOption embedded(QStringLiteral("embedded"), QStringLiteral("store directory"),
                                      QStringLiteral("dir"));
    const QCommandLineOption firebase(QStringLiteral("firebase"), QStringLiteral("use the emulators"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("user name"), QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("password"), QStringLiteral("p"));
    const QCommandLineOption course(QStringLiteral("course"), QStringLiteral("course id"), QStringLiteral("id"));
    const QCommandLineOption prefix(QStringLiteral("lesson-prefix"), QStringLiteral("lesson id prefix"),
                                    QStringLiteral("p"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("first lesson number"), QStringLiteral("n"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("lessons to mark"), QStringLiteral("n"));
    const QCommandLineOption inFlight(QStringLiteral("in-flight"), QStringLiteral("completions under way at once"),
                                      QStringLiteral("k"), QStringLiteral("8"));
    const QCommandLineOption work(QStringLiteral("work"), QStringLiteral("outbox and cache directory"),
                                  QStringLiteral("dir"));
    parser.addOptions({embedded, firebase, user, password, course, prefix, from, count, inFlight, work});
    parser.process(app);

    std::unique_ptr<Backend> backend;
    if (parser.isSet(embedded)) {
        backend = std::make_unique<EmbeddedStore>(parser.value(embedded));
    } else if (parser.isSet(firebase)) {
        FirebaseOptions options;
        options.apiKey = QStringLiteral("demo-api-key");
        options.projectId = QStringLiteral("demo-velnora");
        backend = std::make_unique<firebase::FirebaseBackend>(
            firebase::FirebaseEndpoints::from(options, QProcessEnvironment::systemEnvironment()),
            std::make_unique<testing::MemoryRefreshTokenStore>(),
            QDir(parser.value(work)).filePath(QStringLiteral("cache")));
    } else {
        return child.fail(QStringLiteral("--embedded DIR or --firebase"));
    }
    if (const auto failure = outcome(backend->initialize()))
        return child.fail(failure->toString());

    AuthService auth(backend.get(), QStringLiteral("velnora.com"));
    if (const auto failure = outcome(auth.signIn(parser.value(user), parser.value(password))))
        return child.fail(failure->toString());

    CourseService courses(backend.get());
    courses.setOutboxDirectory(QDir(parser.value(work)).filePath(QStringLiteral("outbox")));
    courses.setRetryDelays(50, 1000);

    // The lesson list, as the player reads it for the course's length.
    const QString courseId = parser.value(course);
    std::optional<qint64> totalLessons;
    Subscription lessons = courses.getCourseVideos(courseId).listen(
        &app, [&](const QList<VideoModel> &list) { totalLessons = list.size(); }, [](const Failure &) {});
    if (!QTest::qWaitFor([&] { return totalLessons.has_value(); }, 60000))
        return child.fail(QStringLiteral("no lesson list"));
    lessons.cancel();

    child.say(QStringLiteral("READY %1").arg(*totalLessons));
    QTextStream in(stdin);
    if (in.readLine().trimmed() != QStringLiteral("GO"))
        return child.fail(QStringLiteral("no GO"));

    const int first = parser.value(from).toInt();
    const int total = parser.value(count).toInt();
    const int window = qMax(1, parser.value(inFlight).toInt());
    int started = 0;
    int finished = 0;
    std::function<void()> startNext = [&] {
        if (started >= total)
            return;
        const QString lessonId = parser.value(prefix) + QString::number(first + started);
        ++started;
        courses.markLessonAsCompleted(courseId, lessonId, *totalLessons).then(&app, [&](QFuture<void>) {
            ++finished;
            startNext();
        });
    };
    for (int i = 0; i < window; ++i)
        startNext();
    const QString uid = backend->currentAccount().value_or(Account{}).uid;
    if (!QTest::qWaitFor([&] { return finished == total && courses.pendingCompletions(uid).isEmpty(); }, 600000))
        return child.fail(QStringLiteral("%1 of %2 completions finished, %3 waiting")
                        .arg(finished)
                        .arg(total)
                        .arg(courses.pendingCompletions(uid).size()));
    if (child.failuresLogged() > 0)
        return child.fail(QStringLiteral("%1 failure(s) logged").arg(child.failuresLogged()));
    child.say(QStringLiteral("DONE %1").arg(finished));
    return 0;
}
