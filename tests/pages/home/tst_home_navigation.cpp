// The home screen inside the whole app: its course cards and badges put the
// course player over it on the common navigation stack, and closing the
// player shows the home screen again with the profile's latest values.

#include "pages/home/home_glow_picture.h"
#include "player/player_stage.h"
#include "providers/app_providers.h"
#include "navigation/router_provider.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/started_app.h"
#include "support/test_support.h"

#include <QDir>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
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

    StartedApp m_app;
    MemoryBackend *m_backend = nullptr;
    RouterProvider *m_routers = nullptr;
    QQuickWindow *m_window = nullptr;
    QString m_uid;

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

    // Waits until the home screen shows the item and has been laid out
    // around it (its lists place their rows when the next frame is drawn).
    QQuickItem *shownOnHome(const char *name)
    {
        QQuickItem *item = nullptr;
        if (!QTest::qWaitFor([&] { return (item = findItem(currentPage(m_window), name)) != nullptr; }, kSlow)
            || !frameDrawn(m_window))
            return nullptr;
        return item;
    }

    void backToHome()
    {
        m_routers->router()->pop();
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("homePage"), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
    }

private slots:
    void initTestCase()
    {
        m_backend = new MemoryBackend;
        m_uid = m_backend->addAccount(QStringLiteral("ali@") + kDomain, QStringLiteral("secret1"));
        m_backend->putDocument("courses/a", ValueMap{{"title", "Arduino ile Robotik"}});
        m_backend->putDocument("courses/b", ValueMap{{"title", "Satranç Stratejileri"}});
        setProfile(50);
        QVERIFY(waitFor(m_backend->signInWithEmailAndPassword(QStringLiteral("ali@") + kDomain,
                                                              QStringLiteral("secret1"))));

        QVERIFY(m_app.start(m_backend, kDomain));
        m_routers = m_app.routers();
        m_window = m_app.window();
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("homePage"), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
    }

    void cleanupTestCase() { m_app.stop(); }

    // While the backend cannot be reached, a quiet line above the home
    // screen says so and counts the lessons that wait; the screen keeps its
    // cards, and the line goes once the backend answers again.
    void offlineLineAboveHome()
    {
        QQuickItem *home = currentPage(m_window);
        QQuickItem *bar = m_window->findChild<QQuickItem *>(QStringLiteral("connectionBar"));
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        QCOMPARE(home->mapToScene(QPointF(0, 0)).y(), 0.0);

        m_backend->setReachable(false);
        m_backend->failNext(MemoryBackend::Op::Transaction,
                            Failure::backend(errc::Unavailable, QStringLiteral("failed to connect to all addresses")));
        m_app.providers()->courseServiceProvider()->markLessonAsCompleted("a", "l9", 4);
        QQuickItem *text = findItem(bar, QStringLiteral("connectionBarText"));
        QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(),
                                  QStringLiteral("Çevrimdışı: son kaydedilen bilgiler gösteriliyor · "
                                                 "1 ders kaydedilmeyi bekliyor"),
                                  kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->height() == 26, kSlow);
        // The page moves down below the line and keeps its cards.
        QTRY_COMPARE_WITH_TIMEOUT(home->mapToScene(QPointF(0, 0)).y(), 26.0, kSlow);
        QVERIFY(shownOnHome("badge:b"));
        const QString dir = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(m_window->grabWindow().save(QDir(dir).filePath(QStringLiteral("home-offline.png"))));

        m_backend->setReachable(true);
        QVERIFY(waitFor(m_app.providers()->courseServiceProvider()->replayPending()));
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(home->mapToScene(QPointF(0, 0)).y(), 0.0, kSlow);
        setProfile(50);
    }

    // The backdrop's glows and the bar's frost are made while the home
    // screen shows, let go while the player covers it, and made again when
    // it shows again.
    void coveredHomeLetsGoOfItsLayers()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("instantiate")));
        QPointer<QQuickItem> home = currentPage(m_window);
        const auto layersMade = [home] {
            int made = 0;
            for (const char *name : {"homeGlows", "homeFrost"}) {
                QQuickItem *loader = home ? findItem(home.data(), QString::fromLatin1(name)) : nullptr;
                if (loader && loader->property("item").value<QQuickItem *>())
                    ++made;
            }
            return made;
        };
        QTRY_COMPARE_WITH_TIMEOUT(layersMade(), 2, kSlow);
        click(shownOnHome("badge:b"));
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("coursePlayerPage"), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
        QVERIFY(home);
        QTRY_COMPARE_WITH_TIMEOUT(layersMade(), 0, kSlow);
        backToHome();
        QTRY_COMPARE_WITH_TIMEOUT(layersMade(), 2, kSlow);
    }

    // The backdrop and the bar's frost are pictures worked out once on the
    // CPU: the page holds no blur pass or layer of its own (a software
    // renderer would draw those again and keep their window-sized textures),
    // and showing the page again after the player reuses the same picture.
    void homeBackdropIsDrawnOnceWithoutLayers()
    {
        QPointer<QQuickItem> home = currentPage(m_window);
        QVERIFY(shownOnHome("homeGlowPicture"));
        QVERIFY(findItem(home.data(), "homeFrostPicture"));
        const auto effects = [home] {
            QStringList found;
            QList<QQuickItem *> items{home.data()};
            while (!items.isEmpty()) {
                QQuickItem *item = items.takeLast();
                if (item->inherits("QQuickShaderEffectSource") || item->inherits("QQuickShaderEffect"))
                    found << QString::fromLatin1(item->metaObject()->className());
                items << item->childItems();
            }
            return found;
        };
        QCOMPARE(effects(), QStringList());
        const int made = HomeGlowPicture::backdropsMade();
        QVERIFY(made > 0);

        click(shownOnHome("badge:b"));
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("coursePlayerPage"), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
        backToHome();
        QVERIFY(shownOnHome("homeGlowPicture"));
        QVERIFY(findItem(home.data(), "homeFrostPicture"));
        QCOMPARE(effects(), QStringList());
        QCOMPARE(HomeGlowPicture::backdropsMade(), made);
    }

    void badgeOpensThePlayerOverHome()
    {
        click(shownOnHome("badge:b"));
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("coursePlayerPage"), kSlow);
        QCOMPARE(currentPage(m_window)->property("courseId").toString(), QStringLiteral("b"));
        QCOMPARE(currentPage(m_window)->property("courseTitle").toString(), QStringLiteral("Satranç Stratejileri"));
        QCOMPARE(navigationStack(m_window)->property("depth").toInt(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
        backToHome();
    }

    void cardOpensThePlayerAndHomeShowsTheLatestProgress()
    {
        QQuickItem *home = currentPage(m_window);
        QQuickItem *strip = shownOnHome("inProgressStrip");
        QVERIFY(strip);
        click(findItem(findItem(strip, "courseCard:a"), "cardButton"));
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("coursePlayerPage"), kSlow);
        QCOMPARE(currentPage(m_window)->property("courseId").toString(), QStringLiteral("a"));
        QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);

        // A lesson recorded meanwhile: course a is finished when home shows
        // again, without any refresh.
        setProfile(100);
        backToHome();
        QCOMPARE(currentPage(m_window), home);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(home, "badge:a"), kSlow);
        QVERIFY(!findItem(home, "inProgressStrip")->isVisible());
    }

    void closingThePlayerKeepsThePlaceOnThePage()
    {
        // A catalogue long enough to scroll.
        for (int i = 0; i < 24; ++i)
            m_backend->putDocument(QStringLiteral("courses/k%1").arg(i, 2, 10, QLatin1Char('0')),
                                   ValueMap{{"title", QStringLiteral("Kurs %1").arg(i)}});
        QQuickItem *home = currentPage(m_window);
        QVERIFY(shownOnHome("courseCard:k00"));
        QQuickItem *scroller = findItem(home, "homeScroller");
        QTRY_VERIFY_WITH_TIMEOUT(scroller->property("contentHeight").toReal() > scroller->height() + 900, kSlow);

        // Scrolled well down, then a card in view opened.
        scroller->setProperty("contentY", 900.0);
        QVERIFY(frameDrawn(m_window));
        QQuickItem *button = nullptr;
        for (QQuickItem *card : findItems(findItem(home, "catalogueGrid"), "courseCard:")) {
            QQuickItem *b = findItem(card, "cardButton");
            const QPointF centre = b->mapToScene(QPointF(b->width() / 2, b->height() / 2));
            if (centre.y() > 100 && centre.y() < m_window->height() - 20) {
                button = b;
                break;
            }
        }
        QVERIFY(button);
        click(button);
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("coursePlayerPage"), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
        // The page underneath is not drawn while the player covers it.
        QVERIFY(!home->isVisible());

        backToHome();
        QCOMPARE(currentPage(m_window), home);
        QVERIFY(frameDrawn(m_window));
        QCOMPARE(scroller->property("contentY").toReal(), 900.0);
    }
};

// The app runs its controls in the Material style, and Qt Quick on OpenGL.
VELNORA_PLAYER_TEST_MAIN(TestHomeNavigation, QQuickStyle::setStyle(QStringLiteral("Material")))
#include "tst_home_navigation.moc"
