// Prepares the embedded store of the benchmarks (in the data folder that
// XDG_DATA_HOME points at): a student account whose sign-in is kept, so the
// app starts on the home screen, with a profile that has started courses.
// The catalogue itself is imported with velnora-admin.
//
//   build/bench/bench_seed_store [COURSE_ID=PROGRESS ...]
#include "bench_support.h"

#include "backend/embedded/embedded_store.h"
#include "core/app_identity.h"
#include "models/user_model.h"

#include <QTextStream>

using namespace velnora;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    applyAppIdentity();
    QTextStream err(stderr);
    EmbeddedStore store;
    try {
        bench::await(store.initialize());
        bench::await(store.createUserWithEmailAndPassword(QStringLiteral("bench@velnora.com"),
                                                          QStringLiteral("bench123")));
        const auto account = store.currentAccount();
        if (!account)
            throw Failure::service(QStringLiteral("no account after sign-up"));
        UserModel profile;
        profile.uid = account->uid;
        profile.username = QStringLiteral("bench");
        profile.name = QStringLiteral("Deniz");
        profile.surname = QStringLiteral("Yılmaz");
        for (const QString &arg : app.arguments().mid(1)) {
            const QStringList parts = arg.split(QLatin1Char('='));
            if (parts.size() != 2)
                continue;
            profile.isStarted.insert(parts[0], true);
            profile.courseProgress.insert(parts[0], parts[1].toDouble());
        }
        bench::await(store.setDocument(QStringLiteral("users/") + account->uid, profile.toMap()));
    } catch (...) {
        err << "bench_seed_store: " << failureFrom(std::current_exception()).toString() << Qt::endl;
        return 1;
    }
    return 0;
}
