// The icon fonts, read on a thread of their own: every family the screens
// name is there, with the glyphs they draw, however early it is asked for.
#include "components/icon_fonts.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace velnora;

class TestIconFonts : public QObject {
    Q_OBJECT

private slots:
    void familiesHoldTheGlyphs_data()
    {
        QTest::addColumn<QString>("property");
        QTest::newRow("regular") << QStringLiteral("regular");
        QTest::newRow("round") << QStringLiteral("round");
        QTest::newRow("outlined") << QStringLiteral("outlined");
    }

    void familiesHoldTheGlyphs()
    {
        QFETCH(QString, property);
        // Asked for from QML, as the screens do, with the loading just
        // started (or not at all, the first time).
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQml\nimport Velnora\nQtObject { property string family: IconFonts.%1 }")
                              .arg(property).toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        const QString family = object->property("family").toString();
        QVERIFY(family.startsWith(QStringLiteral("Material Icons")));
        QFont font(family);
        font.setPixelSize(24);
        QCOMPARE(QFontInfo(font).family(), family);
        const QFontMetrics metrics(font);
        // alternate_email, lock, arrow_back_ios_new, logout, check
        for (const char32_t glyph : {0xe0e6, 0xe899, 0xe2ea, 0xe9ba, 0xe5ca})
            QVERIFY2(metrics.inFontUcs4(glyph), qPrintable(QString::number(glyph, 16)));
    }

    void eachStyleIsItsOwnFamily()
    {
        IconFonts::startLoading();
        IconFonts::startLoading();
        QQmlEngine engine;
        auto *fonts = IconFonts::create(&engine, nullptr);
        const QStringList families{fonts->regular(), fonts->round(), fonts->outlined()};
        QCOMPARE(QSet<QString>(families.begin(), families.end()).size(), 3);
    }
};

QTEST_MAIN(TestIconFonts)

#include "tst_icon_fonts.moc"
