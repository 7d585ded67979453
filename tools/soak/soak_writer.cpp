// The soak run's writer: beside the app, on the same embedded store, it
// changes the catalogue and the student's profile every 200-600 ms
// (randomised) until it reads "stop" on its standard input, then writes the
// known final state (see soak_plan.h) and ends.
//
//   soak_writer --data-dir DIR --catalogue FILE --uid UID [--seed N]
//   soak_writer --data-dir DIR --catalogue FILE --setup EMAIL PASSWORD
//
// Catalogue changes go through CatalogueImport, as velnora-admin writes
// them: a course title edited (merge), the extra course added (merge) or
// removed (replace with the file's catalogue). Profile changes mark a lesson
// finished in a course, or start the course over once every lesson is; each
// is a read-modify-write that only commits on the version it read, so none
// overwrites a lesson the app recorded meanwhile.
//
// --setup prepares the store instead: imports the catalogue, creates the
// student's account (its sign-in kept, so the app starts signed in) and
// profile, and prints the user id.
//
// Output, one line each: "writes=N" after every committed change, and
// "final writes=N conflicts=N failures=N" once the final state is written.
#include "soak_plan.h"

#include "admin/catalogue_import.h"
#include "backend/document_path.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/embedded_store.h"
#include "core/app_identity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

using namespace velnora;

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

int fail(const QString &message)
{
    QTextStream(stderr) << "soak_writer: " << message << Qt::endl;
    return 1;
}

class Writer {
public:
    Writer(DocumentDatabase &db, Catalogue file, QString uid, quint32 seed)
        : m_db(db), m_file(std::move(file)), m_all(soak::withExtraCourse(m_file)), m_uid(std::move(uid)),
          m_random(seed)
    {
    }

    // One change, picked at random.
    void writeOne()
    {
        const int pick = int(m_random.bounded(10));
        bool ok;
        if (pick < 4)
            ok = editTitle();
        else if (pick < 5)
            ok = toggleExtraCourse();
        else
            ok = changeProfile();
        count(ok);
    }

    // The known final state.
    bool writeFinal()
    {
        const auto result = CatalogueImport::run(m_db, soak::finalCatalogue(m_file), CatalogueImport::Mode::Replace);
        if (!result.ok)
            return report(result.error);
        const bool ok = updateProfile([this](UserModel &profile) {
            soak::applyFinalProgress(profile, m_file);
            return true;
        });
        count(ok);
        return ok;
    }

    QString totals() const
    {
        return QStringLiteral("writes=%1 conflicts=%2 failures=%3").arg(m_writes).arg(m_conflicts).arg(m_failures);
    }

private:
    void count(bool ok)
    {
        if (!ok) {
            ++m_failures;
            return;
        }
        ++m_writes;
        out() << "writes=" << m_writes << Qt::endl;
    }

    bool report(const QString &error)
    {
        QTextStream(stderr) << "soak_writer: " << error << Qt::endl;
        return false;
    }

    bool import(const QList<CatalogueCourse> &courses, CatalogueImport::Mode mode)
    {
        const auto result = CatalogueImport::run(m_db, Catalogue{courses}, mode);
        return result.ok || report(result.error);
    }

    // A title of one of the file's courses: "<title> #<n>".
    bool editTitle()
    {
        CatalogueCourse course = m_file.courses[int(m_random.bounded(int(m_file.courses.size())))];
        const QString title = course.data.value(QStringLiteral("title")).toString();
        course.data.insert(QStringLiteral("title"), Value(title + QStringLiteral(" #%1").arg(++m_edits)));
        return import({course}, CatalogueImport::Mode::Merge);
    }

    bool toggleExtraCourse()
    {
        m_extraShown = !m_extraShown;
        if (m_extraShown)
            return import({m_all.courses.last()}, CatalogueImport::Mode::Merge);
        return import(m_file.courses, CatalogueImport::Mode::Replace);
    }

    // One more lesson of a course finished; a course with all of them
    // finished starts over.
    bool changeProfile()
    {
        const CatalogueCourse &course = m_file.courses[int(m_random.bounded(int(m_file.courses.size())))];
        return updateProfile([&course](UserModel &profile) {
            const qsizetype total = course.lessons.size();
            if (total == 0)
                return false;
            QStringList &done = profile.completedLessons[course.id];
            if (done.size() >= total) {
                done.clear();
            } else {
                for (const CatalogueLesson &lesson : course.lessons) {
                    if (!done.contains(lesson.id)) {
                        done << lesson.id;
                        break;
                    }
                }
            }
            profile.courseProgress.insert(course.id, std::min(double(done.size()) / double(total) * 100.0, 100.0));
            profile.isStarted.insert(course.id, true);
            return true;
        });
    }

    // Reads the profile, lets change edit it and writes its three progress
    // maps back, on the version it read; tried again after a conflict.
    template <class Change>
    bool updateProfile(Change change)
    {
        const QString path = docpath::userProfile(m_uid);
        for (int attempt = 0; attempt < 20; ++attempt) {
            QString error;
            qint64 version = 0;
            const auto doc = m_db.readVersioned(path, &version, &error);
            if (!doc)
                return report(error);
            if (!doc->exists)
                return report(QStringLiteral("no profile at ") + path);
            UserModel profile = UserModel::fromMap(doc->data);
            if (!change(profile))
                return false;
            const ValueMap all = profile.toMap();
            ValueMap fields;
            for (const QString key : {"completedLessons", "courseProgress", "isStarted"})
                fields.insert(key, all.value(key));
            WriteOp op = WriteOp::update(path, fields);
            op.expectedVersion = version;
            const auto status = m_db.write({op}, &error);
            if (status == DocumentDatabase::WriteStatus::Committed)
                return true;
            if (status != DocumentDatabase::WriteStatus::Conflict)
                return report(error);
            ++m_conflicts;
        }
        return report(QStringLiteral("the profile kept changing under the writer"));
    }

    DocumentDatabase &m_db;
    Catalogue m_file;
    Catalogue m_all;
    QString m_uid;
    QRandomGenerator m_random;
    bool m_extraShown = false;
    int m_edits = 0;
    int m_writes = 0;
    int m_conflicts = 0;
    int m_failures = 0;
};

template <class T>
bool await(QFuture<T> future)
{
    QDeadlineTimer deadline(60000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    future.waitForFinished();
    return true;
}

// The catalogue, the account (signed in and kept) and its profile.
int setUp(const QString &dir, const Catalogue &file, const QString &email, const QString &password)
{
    const QString directory = dir.isEmpty() ? DocumentDatabase::defaultDirectory() : dir;
    {
        DocumentDatabase db;
        QString error;
        if (!db.open(directory, &error))
            return fail(error);
        const auto result = CatalogueImport::run(db, file, CatalogueImport::Mode::Replace);
        if (!result.ok)
            return fail(result.error);
    }
    EmbeddedStore store(directory);
    try {
        await(store.initialize());
        await(store.createUserWithEmailAndPassword(email, password));
        const auto account = store.currentAccount();
        if (!account)
            return fail(QStringLiteral("no account after sign-up"));
        UserModel profile;
        profile.uid = account->uid;
        profile.username = email.section(QLatin1Char('@'), 0, 0);
        profile.name = QStringLiteral("Deniz");
        profile.surname = QStringLiteral("Yılmaz");
        await(store.setDocument(docpath::userProfile(account->uid), profile.toMap()));
        out() << account->uid << Qt::endl;
    } catch (...) {
        return fail(failureFrom(std::current_exception()).toString());
    }
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    applyAppIdentity();
    QCommandLineParser parser;
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("The store's directory (default: the app's data directory)."),
                                     QStringLiteral("dir"));
    const QCommandLineOption catalogueFile(QStringLiteral("catalogue"), QStringLiteral("The catalogue file."),
                                           QStringLiteral("file"));
    const QCommandLineOption uidOption(QStringLiteral("uid"), QStringLiteral("The student's user id."),
                                       QStringLiteral("uid"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption setupOption(QStringLiteral("setup"),
                                         QStringLiteral("Prepare the store for EMAIL PASSWORD instead."));
    parser.addOptions({dataDir, catalogueFile, uidOption, seedOption, setupOption});
    parser.process(app);

    QString error;
    const auto file = Catalogue::readFile(parser.value(catalogueFile), &error);
    if (!file)
        return fail(error);
    if (file->courses.size() < 2)
        return fail(QStringLiteral("the catalogue needs at least two courses"));
    if (parser.isSet(setupOption)) {
        const QStringList args = parser.positionalArguments();
        if (args.size() != 2)
            return fail(QStringLiteral("--setup takes EMAIL PASSWORD"));
        return setUp(parser.value(dataDir), *file, args[0], args[1]);
    }
    if (!parser.isSet(uidOption))
        return fail(QStringLiteral("--uid is missing"));

    DocumentDatabase db;
    if (!db.open(parser.value(dataDir), &error))
        return fail(error);
    Writer writer(db, *file, parser.value(uidOption), parser.value(seedOption).toUInt());

    QTimer tick;
    tick.setSingleShot(true);
    QRandomGenerator delays(parser.value(seedOption).toUInt() + 1);
    const auto next = [&] { tick.start(200 + int(delays.bounded(401))); };
    QObject::connect(&tick, &QTimer::timeout, [&] {
        writer.writeOne();
        next();
    });

    // "stop" on the standard input ends the run with the final state; its
    // end (the soak program gone) ends it at once.
    int exitCode = 0;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray buffer;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(2);
            return;
        }
        buffer.append(chunk, n);
        if (!buffer.contains("stop\n"))
            return;
        input.setEnabled(false);
        tick.stop();
        if (!writer.writeFinal())
            exitCode = 1;
        out() << "final " << writer.totals() << Qt::endl;
        QCoreApplication::exit(exitCode);
    });
    next();
    return app.exec();
}
