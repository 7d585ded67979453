#pragma once

// The whole app, signed in, on a home screen of sixty courses whose cards the
// keyboard and screen readers reach: shared by tst_home_keys and
// tst_home_accessibility.
//
//   Finished: c01, c10 (two badges, two cards in "Tamamlanan Eğitimler").
//   Under way: c02 (45.7), c03 (no progress entry), c04 to c08 (40 to 80).
//   c11 has progress 60 but was never started; the rest are new.
//
// The keys' order is then: sign-out; badges c01, c10; under way c02 to c08;
// finished c01, c10; the catalogue c01 to c60 (12 presses before its first
// card). The grid makes only the cards near the view.

#include "models/user_model.h"
#include "navigation/router_provider.h"
#include "providers/app_providers.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/started_app.h"
#include "support/test_support.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <iterator>

namespace velnora::testing {

class HomeKeysStage {
public:
    static constexpr int kCourses = 60;

    static QString courseId(int n) { return QStringLiteral("c%1").arg(n, 2, 10, QLatin1Char('0')); }
    static QString courseTitle(int n)
    {
        static const char *const titles[] = {
            "Arduino ile Robotik",        "Satranç Stratejileri", "Python ile Kodlama",
            "Grafik Tasarımın Temelleri", "Web Programlama",      "Satranç: Taktik Kombinezonlar",
            "Dijital İllüstrasyon",       "Arduino Proje Atölyesi",
        };
        return n <= int(std::size(titles)) ? QString::fromUtf8(titles[n - 1]) : QStringLiteral("Kurs %1").arg(n);
    }

    // Seeds the backend, signs in and starts the app in a 1280 × 800 window.
    bool start()
    {
        m_backend = new MemoryBackend;
        const QString uid = m_backend->addAccount(kEmail, kPassword);
        for (int n = 1; n <= kCourses; ++n)
            m_backend->putDocument(QStringLiteral("courses/") + courseId(n),
                                   ValueMap{{"title", courseTitle(n)}, {"description", "Adım adım dersler."}});
        UserModel u;
        u.uid = uid;
        u.username = QStringLiteral("elif");
        u.name = QStringLiteral("Elif");
        u.courseProgress = {{"c01", 100.0}, {"c10", 100.0}, {"c02", 45.7}, {"c11", 60.0}};
        u.isStarted = {{"c01", true}, {"c10", true}, {"c11", false}};
        for (int n = 2; n <= 8; ++n)
            u.isStarted.insert(courseId(n), true);
        for (int n = 4; n <= 8; ++n)
            u.courseProgress.insert(courseId(n), 10.0 * n);
        m_backend->putDocument(QStringLiteral("users/") + uid, u.toMap());
        if (!signIn() || !m_app.start(m_backend, QStringLiteral("velnora.test")))
            return false;
        m_window = m_app.window();
        m_window->resize(1280, 800);
        return true;
    }

    void stop() { m_app.stop(); }

    // The home screen as it first shows: signed in, scrolled to the top,
    // nothing focused on it, the keys' order at its start. Made afresh only
    // when it is not shown (it takes a while to draw).
    bool showHome()
    {
        if (!m_backend->currentAccount() && !signIn())
            return false;
        if (currentPageName(m_window) != QLatin1String("homePage")
            || navigationStack(m_window)->property("depth").toInt() != 1) {
            m_app.routers()->watch(m_app.providers());
            if (!QTest::qWaitFor(
                    [this] { return currentPageName(m_window) == QLatin1String("homePage") && stackSettled(m_window); },
                    kSlow))
                return false;
        }
        if (!QTest::qWaitFor([this] { return control(QString(), QStringLiteral("greetingName"))
                                             && control("completedStrip", "courseCard:c10"); },
                             kSlow))
            return false;
        QQuickItem *page = currentPage(m_window);
        QMetaObject::invokeMethod(page->property("keys").value<QObject *>(), "setCurrent", Q_ARG(int, -1),
                                  Q_ARG(int, -1));
        for (QQuickItem *item = m_window->activeFocusItem(); item && item != page; item = item->parentItem())
            item->setFocus(false);
        page->forceActiveFocus();
        control(QString(), QStringLiteral("homeScroller"))->setProperty("contentY", 0.0);
        // The strips at their start, the first item 20 in.
        for (const char *name : {"badgeShelf", "inProgressStrip", "completedStrip"}) {
            QQuickItem *strip = control(QString(), QString::fromLatin1(name));
            strip->setProperty("contentX", -strip->property("leftMargin").toReal());
        }
        return m_window->activeFocusItem() == page
               && QTest::qWaitFor([this] { return control("catalogueGrid", "courseCard:c01"); }, kSlow)
               && frameDrawn(m_window);
    }

    MemoryBackend *backend() const { return m_backend; }
    QQuickWindow *window() const { return m_window; }

    // The control named `name` inside the page's item `container` (or
    // anywhere on the page); nullptr while it does not exist.
    QQuickItem *control(const QString &container, const QString &name) const
    {
        QQuickItem *root = currentPage(m_window);
        if (root && !container.isEmpty())
            root = findItem(root, container);
        return findItem(root, name);
    }

    bool focused(const QString &container, const QString &name) const
    {
        QQuickItem *item = control(container, name);
        return item && item->hasActiveFocus();
    }

    QString focusName() const
    {
        QQuickItem *item = m_window->activeFocusItem();
        return item ? item->objectName() + QStringLiteral(" (") + item->metaObject()->className() + u')'
                    : QStringLiteral("nothing");
    }

    // Presses Tab for every 'T' and Shift+Tab for every 'S'.
    void pressTabs(const QString &keys) const
    {
        for (QChar key : keys) {
            if (key == u'S')
                QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
            else
                QTest::keyClick(m_window, Qt::Key_Tab);
        }
    }

private:
    static constexpr const char *kEmail = "elif@velnora.test";
    static constexpr const char *kPassword = "secret1";

    bool signIn() const
    {
        return waitFor(m_backend->signInWithEmailAndPassword(QString::fromLatin1(kEmail),
                                                             QString::fromLatin1(kPassword)));
    }

    StartedApp m_app;
    MemoryBackend *m_backend = nullptr;
    QQuickWindow *m_window = nullptr;
};

}  // namespace velnora::testing
