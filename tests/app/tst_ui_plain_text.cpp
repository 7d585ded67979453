// Texts that come from outside the program (course and lesson titles,
// descriptions, the student's name, notice texts) are shown as they are
// written. Markup in them is neither rendered nor followed: an <img> tag in a
// course title must not make the app fetch anything.

#include "support/app_test_main.h"
#include "navigation/router.h"
#include "navigation/router_provider.h"
#include "notices/notice_queue.h"
#include "providers/app_providers.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/seed_documents.h"
#include "support/started_app.h"
#include "support/test_support.h"

#include <QHostAddress>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {

const QString kDomain = QStringLiteral("velnora.test");

// A web server on 127.0.0.1 that notes the first line of every request and
// answers 404.
class RequestRecorder : public QObject {
public:
    RequestRecorder()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_buffered[socket] += socket->readAll();
                    const qsizetype end = m_buffered[socket].indexOf("\r\n");
                    if (end < 0)
                        return;
                    requests << QString::fromLatin1(m_buffered[socket].left(end));
                    m_buffered.remove(socket);
                    socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    bool asked(const QString &path) const
    {
        for (const QString &line : requests)
            if (line.contains(QLatin1Char(' ') + path + QLatin1Char(' ')))
                return true;
        return false;
    }

    QStringList requests;

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffered;
};

void collectTexts(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (item->inherits("QQuickText"))
        out << item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectTexts(child, out);
}

}  // namespace

class TestPlainText : public QObject {
    Q_OBJECT

    RequestRecorder m_web;
    StartedApp m_app;
    QQuickWindow *m_window = nullptr;
    QString m_markup;

    Router *router() const { return m_app.routers()->router(); }

    // The Text items of the window that show the markup.
    QList<QQuickItem *> textsWithMarkup() const
    {
        QList<QQuickItem *> texts;
        collectTexts(m_window->contentItem(), texts);
        QList<QQuickItem *> shown;
        for (QQuickItem *text : texts)
            if (text->isVisible() && text->property("text").toString().contains(QStringLiteral("<img")))
                shown << text;
        return shown;
    }

    // A Text with the same kind of markup, rendered as rich text on purpose,
    // so that the test knows when a fetch of the page's pictures would have
    // reached the server by now.
    void fetchControlPicture(const QString &path)
    {
        QQmlEngine *engine = qmlEngine(m_window);
        QVERIFY(engine);
        QQmlComponent component(engine);
        component.setData(QStringLiteral("import QtQuick\nText { textFormat: Text.StyledText; "
                                         "text: '<img src=\"http://127.0.0.1:%1%2\">' }")
                              .arg(m_web.port())
                              .arg(path)
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> control(component.create());
        QVERIFY2(control, qPrintable(component.errorString()));
        auto *item = qobject_cast<QQuickItem *>(control.get());
        item->setParentItem(m_window->contentItem());
        QTRY_VERIFY_WITH_TIMEOUT(m_web.asked(path), kSlow);
    }

    void checkShownLiterally(int atLeast)
    {
        const QList<QQuickItem *> texts = textsWithMarkup();
        QVERIFY2(texts.size() >= atLeast, qPrintable(QString::number(texts.size())));
        for (QQuickItem *text : texts) {
            QVERIFY2(text->property("text").toString().contains(m_markup), qPrintable(text->objectName()));
            QCOMPARE(text->property("textFormat").toInt(), 0 /* Text.PlainText */);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_web.listen());
        m_markup = QStringLiteral("<b>x</b><img src=\"http://127.0.0.1:%1/leak\">").arg(m_web.port());

        auto *backend = new MemoryBackend;
        UserModel profile;
        profile.name = m_markup;
        // c1 finished (a badge), c2 under way, c3 new: every kind of card.
        profile.isStarted = {{"c1", true}, {"c2", true}};
        profile.courseProgress = {{"c1", 100.0}, {"c2", 50.0}};
        addStudent(backend, QStringLiteral("ali"), kDomain, profile);
        for (const QString id : {"c1", "c2", "c3"})
            backend->putDocument(QStringLiteral("courses/") + id,
                                 ValueMap{{"title", m_markup}, {"description", m_markup}});
        putLessons(backend, QStringLiteral("c1"), {"l1", "l2"}, [&](const QString &) {
            return ValueMap{{"title", m_markup},
                            {"duration", m_markup},
                            {"videoUrl", QStringLiteral("/nonexistent/lesson.mp4")}};
        });

        QVERIFY(m_app.start(backend, kDomain));
        m_window = m_app.window();
        QVERIFY(waitFor(m_app.providers()->authServiceProvider()->signIn(QStringLiteral("ali"),
                                                                       QStringLiteral("secret1"))));
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/home"), kSlow);
    }

    void cleanupTestCase() { m_app.stop(); }

    void homeScreenShowsMarkupAsText()
    {
        // The greeting, three cards (title and description) and a badge.
        QTRY_VERIFY_WITH_TIMEOUT(textsWithMarkup().size() >= 8, kSlow);
        QVERIFY(frameDrawn(m_window));
        checkShownLiterally(8);
        fetchControlPicture(QStringLiteral("/control-home"));
        QVERIFY2(!m_web.asked(QStringLiteral("/leak")), qPrintable(m_web.requests.join(", ")));
    }

    void playerAndNoticesShowMarkupAsText()
    {
        NoticeOptions notice;
        notice.text = m_markup;
        notice.durationMs = 600000;
        NoticeQueue::instance()->show(notice);
        router()->pushPage(QStringLiteral("pages/course_player/CoursePlayerPage.qml"),
                           {{"courseId", QStringLiteral("c1")}, {"courseTitle", m_markup}});
        // The lesson rows (title and duration), the panel's header, the badge
        // card and the notice.
        QTRY_VERIFY_WITH_TIMEOUT(textsWithMarkup().size() >= 6, kSlow);
        QVERIFY(frameDrawn(m_window));
        checkShownLiterally(6);
        fetchControlPicture(QStringLiteral("/control-player"));
        QVERIFY2(!m_web.asked(QStringLiteral("/leak")), qPrintable(m_web.requests.join(", ")));
        NoticeQueue::instance()->clear();
    }
};

VELNORA_APP_TEST_MAIN(TestPlainText)
#include "tst_ui_plain_text.moc"
