/*
 * Shows notices through the single shared NoticeQueue, from C++ and from QML, and checks what the
 * NoticeHost in an 800 by 600 window draws for them. The engine, the window and the bar item are
 * made once and serve all the tests. A test queues its notices, waits until the bar's opacity
 * reaches 1, then reads its geometry and colours or presses its action. The cleanup after each
 * test empties the queue and waits for the bar to hide, so the next one starts from an empty
 * screen.
 */
#include "support/app_test_main.h"
#include "notices/notice_queue.h"
#include "app/app_startup.h"
#include "support/quick_items.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Pulls in the statically linked QML module; without this reference the linker may drop the plugin
// and "import Velnora" fails.
Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

class TestNoticeHost : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void floatingBarWithRingAndAction();
    void fixedBarSpansTheBottomEdge();
    void qmlCallersGetTheNotice();
    void screenReaderPressesTheAction();

private:
    // The drawn colours of the bar's progress ring and action text.
    QColor ringColour() const;
    QColor actionColour() const;

    // Declared before the window, so it is destroyed after it: the window's bindings run in this
    // engine.
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Borrowed from the window's item tree and valid only while m_window lives. One bar item
    // serves successive notices, so it is looked up once.
    QQuickItem *m_bar = nullptr;
};

QColor TestNoticeHost::ringColour() const
{
    return findItem(m_bar, QStringLiteral("noticeRing"))->property("color").value<QColor>();
}

QColor TestNoticeHost::actionColour() const
{
    QQuickItem *action = findItem(m_bar, QStringLiteral("noticeAction"));
    // The text colour belongs to the control's contentItem, not to the control itself, hence the
    // extra step.
    return action->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>();
}

void TestNoticeHost::initTestCase()
{
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded; set
    // later, it has no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    AppStartup::prepareEngine(&m_engine);
    QQmlComponent component(&m_engine);
    // The window carries showCountdown() so that a test can call the queue as QML code does, with
    // a plain object instead of a NoticeOptions.
    component.setData("import QtQuick\n"
                      "import Velnora\n"
                      "Window { width: 800; height: 600; visible: true\n"
                      "  NoticeHost { anchors.fill: parent }\n"
                      "  function showCountdown() {\n"
                      "    return NoticeQueue.show({ kind: Notice.Countdown, text: \"Sonraki derse geçiliyor...\",\n"
                      "      textWeight: 500, floating: true, duration: 10000, margin: 20,\n"
                      "      radius: 12, elevation: 0, leading: \"progressRing\",\n"
                      "      actionLabel: \"İPTAL\", actionWeight: 700, actionPadding: 10 })\n"
                      "  }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/test/NoticeWindow.qml")));
    // The cast gives null both when creation fails and when the root is not a window, so the next
    // check covers both.
    m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(m_window, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_bar = findItem(m_window->contentItem(), QStringLiteral("noticeBar"));
    QVERIFY(m_bar);
}

void TestNoticeHost::cleanup()
{
    // Clearing is not enough: a bar still fading out could satisfy the next test's wait for full
    // opacity at once, with the old notice's geometry.
    NoticeQueue::instance()->clear();
    QTRY_VERIFY_WITH_TIMEOUT(!m_bar->isVisible(), kSlow);
}

void TestNoticeHost::floatingBarWithRingAndAction()
{
    NoticeOptions o;
    o.kind = Notice::Countdown;
    o.text = QStringLiteral("Sonraki derse geçiliyor...");
    o.floating = true;
    o.durationMs = 10000;
    o.margin = 20;
    o.radius = 12;
    o.elevation = 0;
    o.leading = NoticeOptions::Leading::ProgressRing;
    o.actionLabel = QStringLiteral("İPTAL");
    // QPointer does not own the notice, and turns null if it is deleted.
    QPointer<Notice> notice = NoticeQueue::instance()->show(o);
    QSignalSpy action(notice.data(), &Notice::actionTriggered);

    QTRY_COMPARE_WITH_TIMEOUT(m_bar->opacity(), 1.0, kSlow);
    // The margin of 20 applies on three sides: x is 20, the width 800 - 2 * 20 = 760, and the
    // bottom edge lies at 600 - 20 = 580.
    QCOMPARE(m_bar->x(), 20.0);
    QCOMPARE(m_bar->width(), 800.0 - 40);
    QCOMPARE(m_bar->y() + m_bar->height(), 600.0 - 20);
    QCOMPARE(m_bar->property("radius").toReal(), 12.0);
    // A countdown: a dark bar, ring and action in brand gold, white text.
    QCOMPARE(m_bar->property("color").value<QColor>(), QColor(0x33, 0x33, 0x33));
    QCOMPARE(ringColour(), QColor::fromRgba(0xFFFDB912));
    QCOMPARE(actionColour(), QColor::fromRgba(0xFFFDB912));
    QCOMPARE(findItem(m_bar, QStringLiteral("noticeText"))->property("color").value<QColor>(), QColor(Qt::white));
    const QString shots = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR");
    // Faded in (above): the picture is the bar at rest.
    if (!shots.isEmpty())
        QVERIFY(m_window->grabWindow().save(shots + QStringLiteral("/notice-countdown.png")));

    QQuickItem *button = findItem(m_bar, QStringLiteral("noticeAction"));
    QVERIFY(button && button->isVisible());
    // Mouse events take window coordinates, which are the scene's, so the button's centre is
    // mapped out of the nested items first.
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    // The click is delivered before mouseClick returns, so the signal and the closed state are
    // checked at once. Only the bar's disappearance needs a wait.
    QCOMPARE(action.count(), 1);
    QVERIFY(notice->isClosed());
    QTRY_VERIFY_WITH_TIMEOUT(!m_bar->isVisible(), kSlow);
}

// A screen reader's press on the action does what a click does.
void TestNoticeHost::screenReaderPressesTheAction()
{
    // Accessibility events go nowhere: the interfaces are read directly.
    QAccessible::installUpdateHandler([](QAccessibleEvent *) {});
    // No screen reader runs here to turn accessibility on. The setting is process-wide and stays
    // on for the tests that follow.
    QAccessible::setActive(true);
    NoticeOptions o;
    o.text = QStringLiteral("Sonraki derse geçiliyor...");
    o.durationMs = 10000;
    o.actionLabel = QStringLiteral("İPTAL");
    QPointer<Notice> notice = NoticeQueue::instance()->show(o);
    QSignalSpy action(notice.data(), &Notice::actionTriggered);
    QTRY_COMPARE_WITH_TIMEOUT(m_bar->opacity(), 1.0, kSlow);

    // The query gives null for an item without an accessible interface, so both it and its action
    // interface are checked before use.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(findItem(m_bar, QStringLiteral("noticeAction")));
    QVERIFY(iface && iface->actionInterface());
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("İPTAL"));
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(action.count(), 1);
    QVERIFY(notice->isClosed());
    QTRY_VERIFY_WITH_TIMEOUT(!m_bar->isVisible(), kSlow);
}

void TestNoticeHost::fixedBarSpansTheBottomEdge()
{
    // Floating is left at its default, which gives the fixed bar: x is 0 and the width the
    // window's full 800.
    NoticeOptions first;
    first.kind = Notice::Error;
    first.text = QStringLiteral("Hata:  x");
    NoticeQueue::instance()->show(first);
    NoticeOptions second = first;
    second.kind = Notice::Default;
    second.text = QStringLiteral("ikinci");
    second.floating = true;
    // Queued while the first notice is still current, so the checks below must still find the
    // first one's text and colours.
    NoticeQueue::instance()->show(second);

    QTRY_COMPARE_WITH_TIMEOUT(m_bar->opacity(), 1.0, kSlow);
    QCOMPARE(m_bar->x(), 0.0);
    QCOMPARE(m_bar->width(), 800.0);
    // The bottom edge has a wait of its own, so it may still be moving when the fade has ended.
    QTRY_COMPARE_WITH_TIMEOUT(m_bar->y() + m_bar->height(), 600.0, kSlow);
    QCOMPARE(findItem(m_bar, QStringLiteral("noticeText"))->property("text").toString(), QStringLiteral("Hata:  x"));
    // The action and the ring stay in the item tree when a notice has none, so visibility is
    // tested, not absence.
    QVERIFY(!findItem(m_bar, QStringLiteral("noticeAction"))->isVisible());
    // An error: brand red.
    QCOMPARE(m_bar->property("color").value<QColor>(), QColor::fromRgba(0xFFA90432));
    QVERIFY(!findItem(m_bar, QStringLiteral("noticeRing"))->isVisible());

    // The second waits its turn.
    NoticeQueue::instance()->hideCurrent();
    // The text is waited for before the opacity: the opacity may still be 1 from the first notice,
    // and would then say nothing about the second.
    QTRY_COMPARE_WITH_TIMEOUT(findItem(m_bar, QStringLiteral("noticeText"))->property("text").toString(), QStringLiteral("ikinci"), kSlow);
    QTRY_COMPARE_WITH_TIMEOUT(m_bar->opacity(), 1.0, kSlow);
    // This notice sets no margin, so the floating bar falls back to 15, unlike the 20 given
    // elsewhere.
    QCOMPARE(m_bar->x(), 15.0);
    // A plain notice: the host's dark grey, a light lilac action.
    QCOMPARE(m_bar->property("color").value<QColor>(), QColor::fromRgba(0xFF323232));
    QCOMPARE(actionColour(), QColor::fromRgba(0xFFD0BCFF));
}

void TestNoticeHost::qmlCallersGetTheNotice()
{
    QVariant result;
    // A QML function without type annotations returns a QVariant, so the return argument must have
    // exactly that type for the call to match.
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "showCountdown", Q_RETURN_ARG(QVariant, result)));
    auto *notice = qobject_cast<Notice *>(result.value<QObject *>());
    QVERIFY(notice);
    // The caller gets the queue's own notice, not a copy. It is current straight away because
    // cleanup left nothing ahead of it.
    QCOMPARE(notice, NoticeQueue::instance()->current());
    QCOMPARE(notice->duration(), 10000);
    QCOMPARE(notice->leading(), QStringLiteral("progressRing"));
    QCOMPARE(notice->kind(), Notice::Countdown);
    QTRY_COMPARE_WITH_TIMEOUT(m_bar->opacity(), 1.0, kSlow);
    QCOMPARE(m_bar->x(), 20.0);
    QCOMPARE(actionColour(), QColor::fromRgba(0xFFFDB912));
}

VELNORA_APP_TEST_MAIN(TestNoticeHost)
#include "tst_ui_notice_host.moc"
