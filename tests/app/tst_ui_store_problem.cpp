// A data file that cannot be opened: the start-up shows a window naming the
// file instead of ending with a line on stderr, leaves the file alone, and
// on request moves it aside and starts with an empty store.

#include "support/app_test_main.h"
#include "app/app_startup.h"
#include "app/store_problem.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/embedded_store.h"
#include "support/damaged_database.h"
#include "support/log_capture.h"
#include "support/quick_items.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QCryptographicHash>
#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Refers to the module's plugin class, so that a statically linked QML module is kept in this
// executable and can be imported at run time.
Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {

// A click on the window's button, or a screen reader's press on it.
bool activate(QQuickWindow *window, const char *button, bool pressAction)
{
    QQuickItem *item = findItem(window, QString::fromLatin1(button));
    if (!item)
        return false;
    if (!pressAction) {
        clickItem(window, item);
        return true;
    }
    // The press goes through the item's accessible action interface, the one assistive tools use,
    // so a button that only handles the mouse makes this return false.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    if (!iface || !iface->actionInterface())
        return false;
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// SHA-256 of the whole file, 32 bytes even for an empty one; a file that cannot be opened gives an
// empty array instead.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

}  // namespace

// The tests run a real AppStartup on a real EmbeddedStore whose file was damaged beforehand by
// init(); only the media and deployment steps are replaced.
class TestStoreProblem : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Full path of the damaged database inside m_dir; the tests compare its bytes before and after
    // the start-up.
    QString m_file;

    // Media and deployment answer at once, which leaves the opening of the store as the step under
    // test. The lambdas copy the directory's path, so they do not depend on this object when the
    // start-up calls them later.
    AppStartup::Settings settings() const
    {
        AppStartup::Settings s;
        s.initMedia = [] { return QtFuture::makeReadyFuture(true); };
        s.loadDeployment = [](QString *) { return std::optional<DeploymentSettings>(DeploymentSettings()); };
        s.makeBackend = [dir = m_dir->path()](const DeploymentSettings &, QObject *parent) -> Backend * {
            return new EmbeddedStore(dir, parent);
        };
        s.outboxDirectory = [dir = m_dir->path()] { return dir + QStringLiteral("/outbox"); };
        return s;
    }

    // Null until the engine has a root object, and null as well when that root is some other
    // window. It can therefore be polled while the start-up runs, and tells afterwards whether the
    // problem window has given way.
    static QQuickWindow *problemWindow(AppStartup &startup)
    {
        if (!startup.engine() || startup.engine()->rootObjects().isEmpty())
            return nullptr;
        auto *window = qobject_cast<QQuickWindow *>(startup.engine()->rootObjects().constFirst());
        return window && window->objectName() == QLatin1String("storeProblemWindow") ? window : nullptr;
    }

    // Rows shared by both tests, so that each answer the window offers is given once by mouse and
    // once through accessibility.
    static void byClickOrPress()
    {
        QTest::addColumn<bool>("pressAction");
        QTest::newRow("click") << false;
        QTest::newRow("screen reader's press") << true;
    }

private slots:
    void initTestCase()
    {
        activateAccessibility();
    }

    void init()
    {
        // Assigning a new directory destroys the previous one with its files, so no test sees the
        // database or the moved file of an earlier one.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(makeDamagedDatabase(m_dir->path(), Damage::BrokenPages));
        m_file = QDir(m_dir->path()).filePath(DocumentDatabase::fileName());
    }

    void windowNamesTheFileAndKeepsIt_data() { byClickOrPress(); }
    void windowNamesTheFileAndKeepsIt()
    {
        QFETCH(bool, pressAction);
        // Taken before the start-up first touches the file, so that a write made while opening it
        // would show in the later comparison.
        const QByteArray before = digestOf(m_file);
        AppStartup startup(settings());
        // Must exist before start(), because the line looked for below is logged while the
        // start-up runs.
        LogCapture log;
        QFuture<void> started = startup.start();
        QTRY_VERIFY_WITH_TIMEOUT(problemWindow(startup), kSlow);
        QQuickWindow *window = problemWindow(startup);
        QVERIFY(QTest::qWaitForWindowExposed(window, kSlow));
        // The start-up is still pending here: its future waits for the user's answer and has
        // neither failed nor succeeded.
        QVERIFY(!started.isFinished());

        QCOMPARE(findItem(window, "storeFilePath")->property("text").toString(), QDir::toNativeSeparators(m_file));
        QVERIFY2(findItem(window, "storeProblemDetail")->property("text").toString().contains("quick_check"),
                 qPrintable(findItem(window, "storeProblemDetail")->property("text").toString()));
        // One and the same line has to carry both the prefix and the path; two lines with one of
        // them each would not do.
        bool logged = false;
        for (const auto &line : log.lines())
            logged = logged || (line.message.startsWith(QStringLiteral("Hata: ")) && line.message.contains(m_file));
        QVERIFY(logged);

        QVERIFY(frameDrawn(window));
        // A picture is saved only when this variable names a directory; otherwise the test leaves
        // none behind.
        const QString shots = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(window->grabWindow().save(QDir(shots).filePath(QStringLiteral("store-problem.png"))));

        // Closed: the start-up stops and the file is as it was.
        QVERIFY(activate(window, "storeQuitButton", pressAction));
        QTRY_VERIFY_WITH_TIMEOUT(started.isFinished(), kSlow);
        // Quitting ends the future with a failure, which sets it apart from the moved-aside case,
        // where it finishes without one.
        QVERIFY(failed(started));
        QCOMPARE(digestOf(m_file), before);
        QVERIFY(!startup.storeProblem());
    }

    void movedAsideTheAppStartsEmpty_data() { byClickOrPress(); }
    void movedAsideTheAppStartsEmpty()
    {
        QFETCH(bool, pressAction);
        const QByteArray before = digestOf(m_file);
        AppStartup startup(settings());
        QFuture<void> started = startup.start();
        QTRY_VERIFY_WITH_TIMEOUT(problemWindow(startup), kSlow);
        QQuickWindow *window = problemWindow(startup);
        QVERIFY(QTest::qWaitForWindowExposed(window, kSlow));
        // A QPointer turns null by itself when the object is deleted, so holding it does not tie
        // the test to how long the start-up keeps the problem.
        QPointer<StoreProblem> problem = startup.storeProblem();
        QVERIFY(problem);

        QVERIFY(activate(window, "storeMoveAsideButton", pressAction));
        QTRY_VERIFY_WITH_TIMEOUT(started.isFinished(), kSlow);
        QVERIFY(!failed(started));
        // The app's own root now, on a new, empty store.
        QVERIFY(startup.engine() && !startup.engine()->rootObjects().isEmpty());
        // The check before this one found a root object, so null here means that the root is a
        // different window, not that there is none.
        QVERIFY(!problemWindow(startup));
        QVERIFY(startup.backend());

        // The old file is kept beside it under its new name.
        const QStringList aside = QDir(m_dir->path())
                                      .entryList({DocumentDatabase::fileName() + QStringLiteral(".damaged-*")},
                                                 QDir::Files);
        // Exactly one match: the file was moved once, and the pattern covers whatever follows the
        // fixed part of the name.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(digestOf(QDir(m_dir->path()).filePath(aside.first())), before);
        QVERIFY(QFileInfo::exists(m_file));
        // A file exists under the old name again, but with other bytes: it was newly made, not
        // copied back from the damaged one.
        QVERIFY(digestOf(m_file) != before);
    }
};

VELNORA_APP_TEST_MAIN(TestStoreProblem)
#include "tst_ui_store_problem.moc"
