// A writer on the embedded store for the crash test, which kills it at a
// random point. It signs in and then writes until it is killed (or has made
// --steps writes): two lessons marked as finished through the course
// service, then a catalogue import through the code velnora-admin runs,
// alternating between two catalogue files. After each write that reported
// success it prints one line and flushes it:
//
//   L <lesson id>   the lesson is recorded in the profile
//   C <index>       catalogue <index> (0 or 1) was imported
//
// Lines before the first write: "READY". Any failure ends it with status 1.
//
//   crash_writer --dir DIR --user NAME --password PASSWORD --course ID
//                --total LESSONS --prefix P --catalogue FILE0 --catalogue FILE1
//                [--first-catalogue 0|1] [--steps N]
#include "support/child_program.h"
#include "support/test_support.h"

#include "admin/catalogue_file.h"
#include "admin/catalogue_import.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/embedded_store.h"
#include "services/auth_service.h"
#include "services/course_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>


using namespace velnora;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const testing::ChildProgram child(QStringLiteral("crash_writer"));

    QCommandLineParser parser;
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("store directory"), QStringLiteral("dir"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("user name"), QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("password"), QStringLiteral("p"));
    const QCommandLineOption course(QStringLiteral("course"), QStringLiteral("course id"), QStringLiteral("id"));
    const QCommandLineOption total(QStringLiteral("total"), QStringLiteral("the course's lessons"),
                                   QStringLiteral("n"));
    const QCommandLineOption prefix(QStringLiteral("prefix"), QStringLiteral("lesson id prefix"), QStringLiteral("p"));
    const QCommandLineOption catalogue(QStringLiteral("catalogue"), QStringLiteral("catalogue file (twice)"),
                                       QStringLiteral("file"));
    const QCommandLineOption firstCatalogue(QStringLiteral("first-catalogue"),
                                            QStringLiteral("catalogue imported first"), QStringLiteral("index"),
                                            QStringLiteral("0"));
    const QCommandLineOption steps(QStringLiteral("steps"), QStringLiteral("writes before ending (0: no end)"),
                                   QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({dir, user, password, course, total, prefix, catalogue, firstCatalogue, steps});
    parser.process(app);

    QList<Catalogue> catalogues;
    for (const QString &file : parser.values(catalogue)) {
        QString error;
        const std::optional<Catalogue> read = Catalogue::readFile(file, &error);
        if (!read)
            return child.fail(error);
        catalogues << *read;
    }
    if (catalogues.size() != 2)
        return child.fail(QStringLiteral("two --catalogue files needed"));

    // The app's side: the store and the course service with its outbox.
    EmbeddedStore store(parser.value(dir));
    if (const auto failure = testing::failureOf(store.initialize(), 60000))
        return child.fail(failure->toString());
    AuthService auth(&store, QStringLiteral("velnora.com"));
    if (const auto failure = testing::failureOf(auth.signIn(parser.value(user), parser.value(password)), 60000))
        return child.fail(failure->toString());
    const QString uid = store.currentAccount().value().uid;
    CourseService courses(&store);
    courses.setOutboxDirectory(QDir(parser.value(dir)).filePath(QStringLiteral("outbox")));

    // velnora-admin's side: its own connection to the same file.
    DocumentDatabase admin;
    QString error;
    if (!admin.open(parser.value(dir), &error))
        return child.fail(error);

    child.say(QStringLiteral("READY"));
    const QString courseId = parser.value(course);
    const qint64 totalLessons = parser.value(total).toLongLong();
    const int maxSteps = parser.value(steps).toInt();
    int nextCatalogue = parser.value(firstCatalogue).toInt() % 2;
    int lesson = 0;
    for (int step = 1; maxSteps == 0 || step <= maxSteps; ++step) {
        if (step % 3 != 0) {
            const QString lessonId = parser.value(prefix) + QString::number(++lesson);
            QFuture<void> done = courses.markLessonAsCompleted(courseId, lessonId, totalLessons);
            if (!testing::waitFor(done, 60000))
                return child.fail(QStringLiteral("the completion of %1 did not finish").arg(lessonId));
            if (child.failuresLogged() > 0 || !courses.pendingCompletions(uid).isEmpty())
                return child.fail(QStringLiteral("the completion of %1 failed").arg(lessonId));
            child.say(QStringLiteral("L ") + lessonId);
        } else {
            const CatalogueImport::Result result =
                CatalogueImport::run(admin, catalogues.at(nextCatalogue), CatalogueImport::Mode::Replace);
            if (!result.ok)
                return child.fail(result.error);
            child.say(QStringLiteral("C %1").arg(nextCatalogue));
            nextCatalogue = 1 - nextCatalogue;
        }
    }
    return 0;
}
