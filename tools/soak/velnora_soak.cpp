// The soak run: the whole app, started as the program starts it, signed in
// on an embedded store (XDG_DATA_HOME points at a scratch folder that
// tools/soak.sh prepared with soak_writer --setup), plays lessons course
// after course for the run's length while soak_writer, a second process on
// the same store, changes the catalogue and the student's profile. Every
// few seconds it samples its own memory, open files and threads into a CSV
// file. At the end the writer leaves a known final state, which every watch
// of the app must then show; the program prints a summary and the verdicts
// "flat" and "last state delivered", and exits 0 when both pass.
//
//   velnora_soak --catalogue FILE --writer PATH --csv FILE [--minutes N]
//                [--warm-up-s S] [--sample-s S] [--without writer|lessons]
//
// --without leaves one of the two loads out, to tell which of them a growth
// comes with: without the writer there is no final state to check; without
// lessons the app stays on the home screen.
#include "soak_final_check.h"
#include "soak_plan.h"
#include "soak_player_cycle.h"
#include "soak_samples.h"
#include "bench_support.h"

#include "app/app_startup.h"
#include "backend/backend.h"
#include "backend/embedded/document_database.h"
#include "core/app_identity.h"
#include "navigation/router_provider.h"
#include "pages/home/home_page_state.h"
#include "providers/app_providers.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::soak;
using velnora::bench::waitFor;

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

int fail(const QString &message)
{
    QTextStream(stderr) << "velnora_soak: " << message << Qt::endl;
    return 2;
}

// Counts the values a provider delivers that differ from its previous one.
template <class T>
void countValues(StreamProvider<T> *provider, int *count)
{
    auto last = std::make_shared<std::optional<T>>(provider->value());
    QObject::connect(provider, &ProviderState::changed, provider, [provider, count, last] {
        if (provider->value() && provider->value() != *last) {
            *last = provider->value();
            ++*count;
        }
    });
}

// A sample of the home screen with the player page gone: the fewest open
// files and threads over kSettleWindowMs. Some come and go on their own (a
// worker of Qt's thread pool ends after 30 s idle; the writer's changes
// start others); one that leaked raises the floor.
constexpr int kSettleWindowMs = 35000;
template <class Sampler>
Sample settledHome(Sampler sample)
{
    Sample floor = sample();
    QElapsedTimer window;
    window.start();
    waitFor([&] {
        const Sample now = sample();
        floor.fds = std::min(floor.fds, now.fds);
        floor.threads = std::min(floor.threads, now.threads);
        return window.elapsed() >= kSettleWindowMs;
    }, kSettleWindowMs + 5000);
    const Sample last = sample();
    Sample settled = last;
    settled.fds = floor.fds;
    settled.threads = floor.threads;
    return settled;
}

const char *verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}

}  // namespace

int main(int argc, char *argv[])
{
    AppStartup::prepareLogging();
    AppStartup::prepareToolkit();
    QGuiApplication app(argc, argv);
    applyAppIdentity();

    QCommandLineParser parser;
    const QCommandLineOption catalogueOption(QStringLiteral("catalogue"), QStringLiteral("The catalogue file."),
                                             QStringLiteral("file"));
    const QCommandLineOption writerOption(QStringLiteral("writer"), QStringLiteral("The soak_writer program."),
                                          QStringLiteral("path"));
    const QCommandLineOption csvOption(QStringLiteral("csv"), QStringLiteral("Where the samples go."),
                                       QStringLiteral("file"));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("The run's length."),
                                           QStringLiteral("n"), QStringLiteral("30"));
    const QCommandLineOption warmUpOption(QStringLiteral("warm-up-s"),
                                          QStringLiteral("Left out of the summary (default: 120, or a third of a "
                                                         "run shorter than 6 minutes)."),
                                          QStringLiteral("s"));
    const QCommandLineOption sampleOption(QStringLiteral("sample-s"), QStringLiteral("Between samples."),
                                          QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption withoutOption(QStringLiteral("without"),
                                           QStringLiteral("Leave out the writer or the lessons."),
                                           QStringLiteral("writer|lessons"));
    parser.addOptions(
        {catalogueOption, writerOption, csvOption, minutesOption, warmUpOption, sampleOption, withoutOption});
    parser.process(app);
    const bool withWriter = parser.value(withoutOption) != QLatin1String("writer");
    const bool withLessons = parser.value(withoutOption) != QLatin1String("lessons");

    const double runS = parser.value(minutesOption).toDouble() * 60;
    const double warmUpS =
        parser.isSet(warmUpOption) ? parser.value(warmUpOption).toDouble() : std::min(120.0, runS / 3);
    QString error;
    const auto file = Catalogue::readFile(parser.value(catalogueOption), &error);
    if (!file || file->courses.size() < 2)
        return fail(file ? QStringLiteral("the catalogue needs at least two courses") : error);
    QFile csv(parser.value(csvOption));
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return fail(QStringLiteral("cannot write ") + csv.fileName());
    QTextStream csvOut(&csv);
    csvOut << csvHeader() << Qt::endl;

    // The app, signed in from the kept session, on its home screen.
    AppStartup startup;
    QFuture<void> started = startup.start();
    if (!waitFor([&] { return started.isFinished(); }, 120000) || !startup.engine()
        || startup.engine()->rootObjects().isEmpty())
        return fail(QStringLiteral("the app did not start"));
    auto *window = qobject_cast<QQuickWindow *>(startup.engine()->rootObjects().constFirst());
    AppProviders *providers = startup.providers();
    HomePageState *home = nullptr;
    if (!window || !waitFor([&] {
            home = window->findChild<HomePageState *>();
            return home && home->content() == HomePageState::Courses;
        }, 120000))
        return fail(QStringLiteral("no home screen with courses (is a session kept in the data folder?)"));
    const OptionalAccount account = startup.backend()->currentAccount();
    if (!account)
        return fail(QStringLiteral("nobody is signed in"));
    Router *router = RouterProvider::instance()->router();

    int writesSeen = 0;
    int writesMade = 0;
    countValues(providers->coursesStreamProvider(), &writesSeen);
    countValues(providers->currentUserProvider(), &writesSeen);

    // The writer.
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QString writerFinal;
    // From the moment the writer reported its final state written.
    QElapsedTimer sinceFinal;
    QObject::connect(&writer, &QProcess::readyReadStandardOutput, [&] {
        while (writer.canReadLine()) {
            const QString line = QString::fromUtf8(writer.readLine()).trimmed();
            if (line.startsWith(QLatin1String("writes=")))
                writesMade = line.mid(7).toInt();
            else if (line.startsWith(QLatin1String("final "))) {
                writerFinal = line;
                sinceFinal.start();
            }
        }
    });
    if (withWriter)
        writer.start(parser.value(writerOption),
                 {QStringLiteral("--data-dir"), DocumentDatabase::defaultDirectory(),
                  QStringLiteral("--catalogue"), parser.value(catalogueOption), QStringLiteral("--uid"),
                  account->uid, QStringLiteral("--seed"), QString::number(QDateTime::currentSecsSinceEpoch())});
    if (withWriter && !writer.waitForStarted(30000))
        return fail(QStringLiteral("the writer did not start: ") + writer.errorString());

    // Samples.
    QElapsedTimer clock;
    clock.start();
    PlayerCycle cycle(window, router);
    QList<Sample> samples;
    const auto sample = [&] {
        Sample s = Sample::now(double(clock.elapsed()) / 1000.0);
        s.lessonsOpened = cycle.lessonsOpened();
        s.writesSeen = writesSeen;
        s.writesMade = writesMade;
        return s;
    };
    const auto record = [&] {
        samples << sample();
        csvOut << csvLine(samples.last()) << Qt::endl;
    };
    record();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, record);
    sampler.start(int(parser.value(sampleOption).toDouble() * 1000));

    // Course after course, the extra course aside, until the time is up.
    Flatness flatness;
    bool baselineTaken = false;
    const QDeadlineTimer runEnd(qint64(runS * 1000));
    if (!withLessons) {
        // The home screen alone, watching.
        const int limit = int(runS * 1000) + 1000;
        waitFor([&] { return clock.elapsed() >= warmUpS * 1000; }, limit);
        flatness.homeAfterWarmUp = settledHome(sample);
        baselineTaken = true;
        waitFor([&] { return runEnd.hasExpired(); }, limit);
    }
    for (int turn = 0; withLessons && !runEnd.hasExpired(); ++turn) {
        QList<CourseData> courses = providers->coursesStreamProvider()->value().value_or(QList<CourseData>());
        courses.removeIf([](const CourseData &c) { return c.id == kExtraCourseId; });
        if (courses.isEmpty())
            return fail(QStringLiteral("the catalogue is empty"));
        const CourseData &course = courses[turn % courses.size()];
        if (cycle.playCourse(course.id, course.title, runEnd)) {
            // Between two courses: the page is gone; once mpv has shut down
            // on the pool thread (its threads gone: about as many as on the
            // home screen at the start, with a worker or two of the pool)
            // and the allocator trimmed after it, a sample at the same point
            // of every course.
            const int homeThreads = samples.constFirst().threads;
            waitFor([&] {
                return QThreadPool::globalInstance()->activeThreadCount() == 0
                       && Sample::now(0).threads <= homeThreads + 2;
            }, 10000);
            Sample between = sample();
            between.betweenCourses = true;
            samples << between;
            csvOut << csvLine(between) << Qt::endl;
        }
        if (!baselineTaken && clock.elapsed() >= warmUpS * 1000) {
            flatness.homeAfterWarmUp = settledHome(sample);
            baselineTaken = true;
        }
    }
    if (!baselineTaken)
        flatness.homeAfterWarmUp = settledHome(sample);
    sampler.stop();
    out() << QStringLiteral("run over after %1 s: %2 courses opened, %3 lessons opened, %4 ended; writer: %5 writes")
                 .arg(clock.elapsed() / 1000)
                 .arg(cycle.coursesOpened())
                 .arg(cycle.lessonsOpened())
                 .arg(cycle.lessonsEnded())
                 .arg(writesMade)
          << Qt::endl;

    // The app's own completions written, then the writer's final state.
    CourseService *courseService = providers->courseServiceProvider();
    if (!waitFor([&] { return courseService->pendingCompletions(account->uid).isEmpty(); }, 120000))
        out() << "completions still waiting to be written: " << courseService->pendingCompletions(account->uid).size()
              << Qt::endl;
    // Open files and threads on the settled home screen, as after the
    // warm-up, with the writer still running.
    flatness.homeAtEnd = settledHome(sample);
    samples << flatness.homeAtEnd;
    csvOut << csvLine(flatness.homeAtEnd) << Qt::endl;

    bool delivered = false;
    if (withWriter) {
        writer.write("stop\n");
        if (!waitFor([&] { return writer.state() == QProcess::NotRunning; }, 120000) || writer.exitCode() != 0)
            return fail(QStringLiteral("the writer did not end with its final state"));
        out() << "writer: " << writerFinal << Qt::endl;

        UserModel progress;
        applyFinalProgress(progress, *file);
        const FinalCheck check(providers, home, courseData(finalCatalogue(*file)), progress);
        delivered = waitFor([&] { return check.stale().isEmpty(); }, 120000);
        if (delivered)
            out() << "last state delivered to every watch " << sinceFinal.elapsed()
                  << " ms after the writer reported it written" << Qt::endl;
        for (const QString &line : check.stale())
            out() << "stale: " << line << Qt::endl;
    }

    summarise(samples, warmUpS, flatness, out());
    out() << QStringLiteral("home screen after the warm-up: fds %1, threads %2; at the end: fds %3, threads %4")
                 .arg(flatness.homeAfterWarmUp.fds)
                 .arg(flatness.homeAfterWarmUp.threads)
                 .arg(flatness.homeAtEnd.fds)
                 .arg(flatness.homeAtEnd.threads)
          << Qt::endl;
    out() << "lessons opened: " << cycle.lessonsOpened() << ", writes made: " << writesMade
          << ", writes seen: " << writesSeen << ", stuck steps: " << cycle.problems().size() << Qt::endl;
    for (const QString &problem : cycle.problems())
        out() << "  stuck: " << problem << Qt::endl;
    out() << QStringLiteral("flat (RSS slope %1 < %2 kB/min after the warm-up, fds and threads back): %3")
                 .arg(QLatin1String(flatness.slopeBetweenCourses ? "between courses" : "over all samples"))
                 .arg(Flatness::kMaxRssSlopeKbPerMin)
                 .arg(QLatin1String(verdict(flatness.flat())))
          << Qt::endl;
    out() << "last state delivered: " << (withWriter ? verdict(delivered) : "not checked (no writer)") << Qt::endl;
    return flatness.flat() && (delivered || !withWriter) && cycle.problems().isEmpty() ? 0 : 1;
}
