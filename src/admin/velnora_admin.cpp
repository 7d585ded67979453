// velnora-admin: maintains the catalogue of the embedded store and shows
// students' profiles. See README.md for the catalogue format.
#include "admin/catalogue_file.h"
#include "admin/catalogue_import.h"
#include "core/app_identity.h"
#include "backend/document_path.h"
#include "backend/embedded/document_database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace velnora;

namespace {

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

int fail(const QString &message)
{
    err() << "velnora-admin: " << message << Qt::endl;
    return 1;
}

int importCommand(DocumentDatabase &db, const QStringList &args, bool replace)
{
    if (args.size() != 1)
        return fail(QStringLiteral("import takes one catalogue file"));
    QString error;
    const auto catalogue = Catalogue::readFile(args.first(), &error);
    if (!catalogue)
        return fail(error + QStringLiteral("\nnothing was written"));
    const auto result = CatalogueImport::run(
        db, *catalogue, replace ? CatalogueImport::Mode::Replace : CatalogueImport::Mode::Merge);
    if (!result.ok)
        return fail(result.error + QStringLiteral("\nnothing was written"));
    out() << QStringLiteral("imported %1 course(s) and %2 lesson(s)").arg(result.coursesWritten).arg(result.lessonsWritten);
    if (replace)
        out() << QStringLiteral(", deleted %1 document(s)").arg(result.documentsDeleted);
    out() << Qt::endl;
    return 0;
}

int listCommand(DocumentDatabase &db)
{
    QString error;
    const auto courses = db.listCollection(QStringLiteral("courses"), &error);
    if (!courses)
        return fail(error);
    if (courses->isEmpty())
        out() << "no courses" << Qt::endl;
    for (const DocumentSnapshot &course : *courses) {
        out() << course.id << "  " << course.data.value(QStringLiteral("title")).textForm() << Qt::endl;
        auto lessons = db.listCollection(QStringLiteral("courses/%1/lessons").arg(course.id), &error);
        if (!lessons)
            return fail(error);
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

void printValue(const QString &key, const Value &value, int depth)
{
    const QString indent(depth * 2, u' ');
    if (value.isMap() && !value.toMap().isEmpty()) {
        out() << indent << key << ":" << Qt::endl;
        for (const auto &[k, v] : value.toMap())
            printValue(k, v, depth + 1);
        return;
    }
    out() << indent << key << ": " << value.textForm() << "  (" << value.typeName() << ")" << Qt::endl;
}

int userCommand(DocumentDatabase &db, const QStringList &args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("user takes one user id or user name"));
    const QString who = args.first();
    QString error;
    std::optional<DocumentSnapshot> found;
    if (isValidDocumentId(who)) {
        const auto byId = db.readDocument(docpath::userProfile(who), &error);
        if (!byId)
            return fail(error);
        if (byId->exists)
            found = byId;
    }
    if (!found) {
        const auto users = db.listCollection(docpath::kUsers, &error);
        if (!users)
            return fail(error);
        for (const DocumentSnapshot &user : *users) {
            if (user.data.value(QStringLiteral("username")).textForm() == who) {
                found = user;
                break;
            }
        }
    }
    if (!found)
        return fail(QStringLiteral("no profile with the user id or user name \"%1\"").arg(who));
    out() << docpath::userProfile(found->id) << Qt::endl;
    for (const auto &[k, v] : found->data)
        printValue(k, v, 1);
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    applyAppIdentity();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Maintains the course catalogue of Velnora's embedded store.\n\n"
        "Commands:\n"
        "  import [--merge|--replace] FILE   write the catalogue of a JSON file\n"
        "  list                              show courses and their lessons\n"
        "  user UID|USERNAME                 show one student's profile"));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("The store's directory (default: the app's data directory)."),
                                     QStringLiteral("dir"));
    const QCommandLineOption merge(QStringLiteral("merge"),
                                   QStringLiteral("import: add or overwrite the file's courses (default)."));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("import: make the catalogue exactly the file's."));
    parser.addOptions({dataDir, merge, replace});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("import, list or user"));
    parser.process(app);

    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return fail(QStringLiteral("no command given; see --help"));
    const QString command = args.takeFirst();
    if (parser.isSet(merge) && parser.isSet(replace))
        return fail(QStringLiteral("--merge and --replace exclude each other"));

    DocumentDatabase db;
    QString error;
    if (!db.open(parser.value(dataDir), &error))
        return fail(error);

    if (command == QStringLiteral("import"))
        return importCommand(db, args, parser.isSet(replace));
    if (command == QStringLiteral("list"))
        return listCommand(db);
    if (command == QStringLiteral("user"))
        return userCommand(db, args);
    return fail(QStringLiteral("unknown command \"%1\"; see --help").arg(command));
}
