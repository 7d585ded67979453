// A process on one account's outbox, for the test of two processes: records
// COUNT finished lessons "<PREFIX>-<i>" one change at a time as the course
// service does (the write begins, then waits for later), and after every
// other one takes the first waiting lesson out again, whoever put it there,
// as a replay that wrote it does; it prints "R <lesson id>" for each. Prints
// "DONE" at the end; any failure ends it with status 1.
// With "hold" for COUNT it begins the write of "<PREFIX>-held", prints
// "HOLDING" and waits, its write under way, until it is killed.
//
//   outbox_writer DIR UID PREFIX COUNT|hold
#include "support/child_program.h"

#include "services/completion_outbox.h"

#include <QCoreApplication>

using namespace velnora;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const testing::ChildProgram child(QStringLiteral("outbox_writer"));
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return child.fail(QStringLiteral("usage: outbox_writer DIR UID PREFIX COUNT"));
    if (args.at(4) == QStringLiteral("hold")) {
        CompletionOutbox outbox(args.at(1), args.at(2));
        if (!outbox.begin({QStringLiteral("c1"), args.at(3) + QStringLiteral("-held"), 100}))
            return child.fail(outbox.problem());
        testing::ChildProgram::say(QStringLiteral("HOLDING"));
        return app.exec();
    }
    bool ok = false;
    const int count = args.at(4).toInt(&ok);
    if (!ok || count < 1)
        return child.fail(QStringLiteral("COUNT must be a positive number"));

    CompletionOutbox outbox(args.at(1), args.at(2));
    for (int i = 0; i < count; ++i) {
        const PendingCompletion completion{QStringLiteral("c1"), QStringLiteral("%1-%2").arg(args.at(3)).arg(i), 100};
        if (!outbox.begin(completion) || !outbox.postpone(completion))
            return child.fail(outbox.problem());
        if (i % 2 == 1 && !outbox.isEmpty()) {
            const PendingCompletion first = outbox.entries().constFirst();
            if (!outbox.removeFirst())
                return child.fail(outbox.problem());
            testing::ChildProgram::say(QStringLiteral("R ") + first.lessonId);
        }
    }
    testing::ChildProgram::say(QStringLiteral("DONE"));
    return 0;
}
