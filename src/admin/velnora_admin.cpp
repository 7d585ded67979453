// velnora-admin: maintains the course catalogue of the embedded store or of
// a hosted project, shows students' profiles and reports their progress. See
// README.md for the catalogue format and the hosted project's setup.
#include "admin/admin_store.h"
#include "admin/catalogue_file.h"
#include "admin/catalogue_import.h"
#include "admin/embedded_admin_store.h"
#include "admin/hosted_access.h"
#include "admin/hosted_admin_store.h"
#include "admin/progress_report.h"
#include "core/app_identity.h"
#include "backend/document_path.h"
#include "backend/embedded/document_database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

using namespace velnora;

namespace {

// One stream for the whole run, built at first use. It buffers apart from stdio, so it must be
// flushed before anything is written to stdout directly, as reportCommand does.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Gives the exit status 1, so a command can report and stop in one return statement.
int fail(const QString &message)
{
    err() << "velnora-admin: " << message << Qt::endl;
    return 1;
}

// Runs the import and turns its counters into a message; a failed run distinguishes an untouched
// store from one that was partly written.
int importCommand(AdminStore &store, const Catalogue &catalogue, bool replace)
{
    const auto result = CatalogueImport::run(
        store, catalogue, replace ? CatalogueImport::Mode::Replace : CatalogueImport::Mode::Merge);
    if (!result.ok) {
        // "Nothing was written" needs both conditions: with no write counted but the last commit's
        // outcome unknown, the store may have changed, so the counted message below is used, as in
        // "0 of 12 writes were made (and perhaps the refused commit)".
        if (result.writesApplied == 0 && !result.outcomeUnknown)
            return fail(result.error + QStringLiteral("\nnothing was written"));
        return fail(result.error
                    + QStringLiteral("\n%1 of %2 writes were made%3; run the same import again to finish it")
                          .arg(result.writesApplied)
                          .arg(result.writesPlanned)
                          .arg(result.outcomeUnknown ? QStringLiteral(" (and perhaps the refused commit)")
                                                     : QString()));
    }
    // The line is left open so that a replace can add to it: "imported 2 course(s) and 9
    // lesson(s), deleted 3 document(s)".
    out() << QStringLiteral("imported %1 course(s) and %2 lesson(s)").arg(result.coursesWritten).arg(result.lessonsWritten);
    if (replace)
        out() << QStringLiteral(", deleted %1 document(s)").arg(result.documentsDeleted);
    out() << Qt::endl;
    return 0;
}

// Reads the courses once and then the lessons of each course, so five courses take six reads.
// Output is printed as it goes: when a later read fails, the courses before it have already been
// shown and the exit status is 1.
int listCommand(AdminStore &db)
{
    QString error;
    const auto courses = db.listCollection(QStringLiteral("courses"), &error);
    if (!courses)
        return fail(error);
    // An empty catalogue is a valid answer, not a failure; the loop then has nothing to do and the
    // status is 0.
    if (courses->isEmpty())
        out() << "no courses" << Qt::endl;
    for (const DocumentSnapshot &course : *courses) {
        out() << course.id << "  " << course.data.value(QStringLiteral("title")).textForm() << Qt::endl;
        auto lessons = db.listCollection(QStringLiteral("courses/%1/lessons").arg(course.id), &error);
        if (!lessons)
            return fail(error);
        // Sorted by the "order" field, not by document id; lessons with equal numbers stay in the
        // sequence the store gave.
        std::stable_sort(lessons->begin(), lessons->end(), [](const DocumentSnapshot &a, const DocumentSnapshot &b) {
            return a.data.value(QStringLiteral("order")).toInteger() < b.data.value(QStringLiteral("order")).toInteger();
        });
        for (const DocumentSnapshot &lesson : *lessons) {
            const ValueMap &d = lesson.data;
            out() << "    " << d.value(QStringLiteral("order")).textForm() << ". " << lesson.id << "  "
                  << d.value(QStringLiteral("title")).textForm() << "  (" << d.value(QStringLiteral("duration")).textForm()
                  << ")  " << d.value(QStringLiteral("videoUrl")).textForm() << Qt::endl;
        }
    }
    return 0;
}

// Prints one field per line with its type and calls itself for nested maps, two more spaces per
// level. userCommand starts at depth 1, so a profile's fields stand two spaces in and the entries
// of a map among them four.
void printValue(const QString &key, const Value &value, int depth)
{
    const QString indent(depth * 2, u' ');
    // An empty map takes the single-line form below, which shows its type; as a heading it would
    // have nothing under it.
    if (value.isMap() && !value.toMap().isEmpty()) {
        out() << indent << key << ":" << Qt::endl;
        for (const auto &[k, v] : value.toMap())
            printValue(k, v, depth + 1);
        return;
    }
    out() << indent << key << ": " << value.textForm() << "  (" << value.typeName() << ")" << Qt::endl;
}

// Looks the argument up as a document id first and as a user name second, so when one student's id
// equals another's user name, the id wins.
int userCommand(AdminStore &db, const QStringList &args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("user takes one user id or user name"));
    const QString who = args.first();
    QString error;
    std::optional<DocumentSnapshot> found;
    // Text that cannot be a document id is not put into a path; it goes straight to the search by
    // name.
    if (isValidDocumentId(who)) {
        const auto byId = db.readDocument(docpath::userProfile(who), &error);
        if (!byId)
            return fail(error);
        // A missing document is no error here: found stays empty and the search by name follows. A
        // failed read has already ended the command.
        if (byId->exists)
            found = byId;
    }
    if (!found) {
        // The search by name fetches the entire users collection, so it costs far more than the
        // read by id.
        const auto users = db.listCollection(docpath::kUsers, &error);
        if (!users)
            return fail(error);
        for (const DocumentSnapshot &user : *users) {
            // The match is exact, including upper and lower case, and the first profile in listing
            // order is taken.
            if (user.data.value(QStringLiteral("username")).textForm() == who) {
                found = user;
                break;
            }
        }
    }
    if (!found)
        return fail(QStringLiteral("no profile with the user id or user name \"%1\"").arg(who));
    // Built from the found document's id, so a search by user name also tells the user id.
    out() << docpath::userProfile(found->id) << Qt::endl;
    for (const auto &[k, v] : found->data)
        printValue(k, v, 1);
    return 0;
}

// Arguments and format are checked before the store is read, so a mistyped option costs no reads.
// An empty courseId, which is what main passes without --course, reports on the whole catalogue.
int reportCommand(AdminStore &store, const QStringList &args, const QString &courseId, const QString &format)
{
    if (!args.isEmpty())
        return fail(QStringLiteral("report takes no file; it writes to standard output"));
    if (format != QStringLiteral("table") && format != QStringLiteral("csv"))
        return fail(QStringLiteral("--format is csv or table, not \"%1\"").arg(format));
    QString error;
    const auto rows = ProgressReport::read(store, courseId, &error);
    if (!rows)
        return fail(error);
    if (format == QStringLiteral("csv")) {
        // Text still waiting in the stream has to leave before the bytes written through stdio,
        // and before Windows switches stdout to binary mode.
        out().flush();
        const QByteArray csv = ProgressReport::csv(*rows);
#ifdef Q_OS_WIN
        // The CRLF line ends as they are, not doubled by the text mode.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        // The report is already UTF-8 with its own line ends, so the bytes bypass the text stream
        // and go out unchanged.
        std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout);
        std::fflush(stdout);
    } else {
        out() << ProgressReport::table(*rows);
        out().flush();
    }
    return 0;
}

}  // namespace

// Settles everything that can be judged without a store first: conflicting options, the command's
// name and, for import, the catalogue file. It then opens one store, embedded or hosted, and hands
// it to the command through the AdminStore interface, so the commands do not know which kind they
// work on.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    applyAppIdentity();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Maintains the course catalogue of Velnora's embedded store or of a hosted project.\n\n"
        "Commands:\n"
        "  import [--merge|--replace] FILE   write the catalogue of a JSON file\n"
        "  list                              show courses and their lessons\n"
        "  user UID|USERNAME                 show one student's profile\n"
        "  report [--course ID] [--format csv|table]\n"
        "                                    lessons finished per student and course\n\n"
        "Without --service-account or --project it works on the embedded store.\n"
        "With FIRESTORE_EMULATOR_HOST=127.0.0.1:PORT and --project it works on that emulator."));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("The embedded store's directory (default: the app's data directory)."),
                                     QStringLiteral("dir"));
    const QCommandLineOption serviceAccount(
        QStringLiteral("service-account"),
        QStringLiteral("Work on the hosted project of this service-account key file (readable by you only)."),
        QStringLiteral("key.json"));
    const QCommandLineOption project(QStringLiteral("project"),
                                     QStringLiteral("The hosted project's id (default: the key file's)."),
                                     QStringLiteral("id"));
    const QCommandLineOption merge(QStringLiteral("merge"),
                                   QStringLiteral("import: add or overwrite the file's courses (default)."));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("import: make the catalogue exactly the file's."));
    const QCommandLineOption course(QStringLiteral("course"), QStringLiteral("report: only this course."),
                                    QStringLiteral("id"));
    // The default value makes parser.value(format) "table" when the option is absent, so
    // reportCommand needs no case for an empty format.
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("report: csv or table (default)."),
                                    QStringLiteral("format"), QStringLiteral("table"));
    parser.addOptions({dataDir, serviceAccount, project, merge, replace, course, format});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("import, list, user or report"));
    // Ends the program by itself for --help and for unknown options; the code after it sees a
    // command line that parsed.
    parser.process(app);

    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return fail(QStringLiteral("no command given; see --help"));
    // What stays in args are the command's own operands, such as import's FILE or user's UID.
    const QString command = args.takeFirst();
    if (parser.isSet(merge) && parser.isSet(replace))
        return fail(QStringLiteral("--merge and --replace exclude each other"));
    // Either option alone selects the hosted project; --project without a key file is how the
    // emulator is used.
    const bool hosted = parser.isSet(serviceAccount) || parser.isSet(project);
    if (hosted && parser.isSet(dataDir))
        return fail(QStringLiteral("--data-dir is for the embedded store; it does not go with "
                                   "--service-account or --project"));
    static const QStringList commands{QStringLiteral("import"), QStringLiteral("list"), QStringLiteral("user"),
                                      QStringLiteral("report")};
    // The dispatch at the end relies on this check: whatever is not import, list or user there
    // must be report.
    if (!commands.contains(command))
        return fail(QStringLiteral("unknown command \"%1\"; see --help").arg(command));

    // The catalogue is read and checked whole before any store is touched.
    QString error;
    // Filled for import and left empty for the other commands; an import that cannot fill it
    // returns here, so the dereference at the dispatch is valid.
    std::optional<Catalogue> catalogue;
    if (command == QStringLiteral("import")) {
        if (args.size() != 1)
            return fail(QStringLiteral("import takes one catalogue file"));
        catalogue = Catalogue::readFile(args.first(), &error);
        if (!catalogue)
            return fail(error + QStringLiteral("\nnothing was written"));
    }

    // Declared before store, so it is destroyed after the EmbeddedAdminStore made from it. For a
    // hosted project it is never opened.
    DocumentDatabase db;
    std::unique_ptr<AdminStore> store;
    if (hosted) {
        // An option that was not given arrives as an empty string, so open can get a project id
        // without a key file or the reverse.
        const auto access = HostedAccess::open(parser.value(serviceAccount), parser.value(project),
                                               QProcessEnvironment::systemEnvironment(), &error);
        // The added line reassures someone importing; the other commands only read, so it would
        // tell them nothing.
        if (!access)
            return fail(error + (command == QStringLiteral("import") ? QStringLiteral("\nnothing was written")
                                                                      : QString()));
        store = std::make_unique<HostedAdminStore>(access->endpoints, access->bearerToken);
    } else {
        if (!db.open(parser.value(dataDir), &error))
            return fail(error);
        store = std::make_unique<EmbeddedAdminStore>(db);
    }

    // Without --replace the import merges, whether or not --merge was given.
    if (command == QStringLiteral("import"))
        return importCommand(*store, *catalogue, parser.isSet(replace));
    if (command == QStringLiteral("list"))
        return listCommand(*store);
    if (command == QStringLiteral("user"))
        return userCommand(*store, args);
    return reportCommand(*store, args, parser.value(course), parser.value(format));
}
