// The app's log lines as the default message handler writes them: the app's
// own lines start with "Hata: ", whichever part of the app wrote them.

#include "app/app_startup.h"

#include <QTest>

class TestLogFormat : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, since no row could hold under a foreign
        // pattern.
        if (qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN"))
            QSKIP("QT_MESSAGE_PATTERN overrides the app's line format");
        velnora::AppStartup::prepareLogging();
    }

    void lineIsTheMessage_data()
    {
        // The type travels as an int and is cast back to QtMsgType in the test.
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("message");
        // The messages already carry their "Hata: " prefix; the rows vary type and category to
        // show that neither adds anything to the line.
        QTest::newRow("progress write") << int(QtWarningMsg) << QByteArray("velnora.course")
                                        << QStringLiteral("Hata: [UNAVAILABLE] The service is currently unavailable.");
        QTest::newRow("player page") << int(QtWarningMsg) << QByteArray("velnora.player.page")
                                     << QStringLiteral("Hata: Exception: yazılamadı");
        QTest::newRow("start-up") << int(QtCriticalMsg) << QByteArray("default")
                                  << QStringLiteral("Hata: medya kitaplıkları (libmpv) bulunamadı");
    }
    void lineIsTheMessage()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, category);
        QFETCH(QString, message);
        // The context keeps the bare category pointer, so the fetched byte array must outlive it.
        // File, line and function are filled in so that a pattern printing them would fail the
        // comparison.
        const QMessageLogContext context("course_service.cpp", 42, "markLessonAsCompleted", category.constData());
        const QString line = qFormatLogMessage(QtMsgType(type), context, message);
        QVERIFY2(line.startsWith(QStringLiteral("Hata: ")), qPrintable(line));
        QCOMPARE(line, message);
    }
};

QTEST_GUILESS_MAIN(TestLogFormat)
#include "tst_log_format.moc"
