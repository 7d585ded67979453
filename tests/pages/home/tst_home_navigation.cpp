// The home screen inside the whole app: its course cards and badges put the
// course player over it on the common navigation stack, and closing the
// player shows the home screen again with the profile's latest values.

#include "support/quick_items.h"
#include "app/app_startup.h"
#include "player/player_stage.h"
#include "providers/app_providers.h"
#include "navigation/router_provider.h"
#include "support/memory_backend.h"
#include "support/test_support.h"

#include <QFont>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {
const QString kDomain = QStringLiteral("velnora.test");
}

class TestHomeNavigation : public QObject {
    Q_OBJECT

    MemoryBackend *m_backend = nullptr;
    AppProviders *m_providers = nullptr;
    RouterProvider *m_routers = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QString m_uid;

    QQuickItem *stack() const { return m_window->findChild<QQuickItem *>(QStringLiteral("navigationStack")); }
    QQuickItem *currentPage() const { return stack()->property("currentItem").value<QQuickItem *>(); }
    QString currentPageName() const { return currentPage() ? currentPage()->objectName() : QString(); }
    bool settled() const { return !stack()->property("busy").toBool(); }

    static QQuickItem *find(QQuickItem *root, const QString &name) { return velnora::testing::findItem(root, name); }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        velnora::testing::clickItem(m_window, item);
    }

    void setProfile(double progressOfA)
    {
        UserModel profile;
        profile.uid = m_uid;
        profile.username = QStringLiteral("ali");
        profile.name = QStringLiteral("Ali");
        profile.courseProgress = {{"a", progressOfA}, {"b", 100.0}};
        profile.isStarted = {{"a", true}, {"b", true}};
        m_backend->putDocument(QStringLiteral("users/") + m_uid, profile.toMap());
    }

    void backToHome()
    {
        m_routers->router()->pop();
        QTRY_COMPARE(currentPageName(), QStringLiteral("homePage"));
        QTRY_VERIFY(settled());
    }

private slots:
    void initTestCase()
    {
        QGuiApplication::setFont(QFont(QStringList{QStringLiteral("Roboto"), QStringLiteral("DejaVu Sans")}));
        m_backend = new MemoryBackend(this);
        QVERIFY(waitFor(m_backend->initialize()));
        m_uid = m_backend->addAccount(QStringLiteral("ali@") + kDomain, QStringLiteral("secret1"));
        m_backend->putDocument("courses/a", ValueMap{{"title", "Arduino ile Robotik"}});
        m_backend->putDocument("courses/b", ValueMap{{"title", "Satranç Stratejileri"}});
        setProfile(50);
        QVERIFY(waitFor(m_backend->signInWithEmailAndPassword(QStringLiteral("ali@") + kDomain,
                                                              QStringLiteral("secret1"))));

        m_providers = new AppProviders(m_backend, kDomain, this);
        m_routers = new RouterProvider(this);
        m_routers->watch(m_providers);
        RouterProvider::setInstance(m_routers);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        AppStartup::prepareEngine(m_engine.get());
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Velnora/app/MyApp.qml")));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_COMPARE(currentPageName(), QStringLiteral("homePage"));
        QTRY_VERIFY(settled());
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        RouterProvider::setInstance(nullptr);
    }

    void badgeOpensThePlayerOverHome()
    {
        QTRY_VERIFY(find(currentPage(), "badge:b"));
        click(find(currentPage(), "badge:b"));
        QTRY_COMPARE(currentPageName(), QStringLiteral("coursePlayerPage"));
        QCOMPARE(currentPage()->property("courseId").toString(), QStringLiteral("b"));
        QCOMPARE(currentPage()->property("courseTitle").toString(), QStringLiteral("Satranç Stratejileri"));
        QCOMPARE(stack()->property("depth").toInt(), 2);
        QTRY_VERIFY(settled());
        backToHome();
    }

    void cardOpensThePlayerAndHomeShowsTheLatestProgress()
    {
        QQuickItem *home = currentPage();
        QQuickItem *strip = find(home, "inProgressStrip");
        QVERIFY(strip);
        click(find(find(strip, "courseCard:a"), "cardButton"));
        QTRY_COMPARE(currentPageName(), QStringLiteral("coursePlayerPage"));
        QCOMPARE(currentPage()->property("courseId").toString(), QStringLiteral("a"));
        QTRY_VERIFY(settled());

        // A lesson recorded meanwhile: course a is finished when home shows
        // again, without any refresh.
        setProfile(100);
        backToHome();
        QCOMPARE(currentPage(), home);
        QTRY_VERIFY(find(home, "badge:a"));
        QVERIFY(!find(home, "inProgressStrip")->isVisible());
    }
};

// The app runs its controls in the Material style, and Qt Quick on OpenGL.
VELNORA_PLAYER_TEST_MAIN(TestHomeNavigation, QQuickStyle::setStyle(QStringLiteral("Material")))
#include "tst_home_navigation.moc"
