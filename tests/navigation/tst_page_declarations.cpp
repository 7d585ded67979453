/*
 * Checks the table of pages against the router and the QML files. Names must be unique and lead
 * back to their own entry; then each declared page is opened through a Router and created from the
 * address and properties the router returns. A new declaration is picked up without a change here,
 * because the test rows are made from the table itself.
 */
#include "support/app_test_main.h"
#include "navigation/page_declarations.h"
#include "navigation/router.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// In a static build the plugin has to be imported by name, or the linker may leave out the QML
// module the pages belong to.
Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;

class TestPageDeclarations : public QObject {
    Q_OBJECT

private slots:
    void namesAreUnique()
    {
        QSet<QString> names;
        for (const PageDeclaration &page : pageDeclarations()) {
            QVERIFY2(!names.contains(page.name), qPrintable(page.name));
            names.insert(page.name);
            // Addresses are compared, so the lookup must return the table's own element and not a
            // copy.
            QCOMPARE(pageDeclaration(page.name), &page);
        }
        QCOMPARE(pageDeclaration(QStringLiteral("nowhere")), nullptr);
    }

    void everyDeclaredPageIsMadeFromItsEntry_data()
    {
        QTest::addColumn<QString>("name");
        for (const PageDeclaration &page : pageDeclarations())
            QTest::newRow(qPrintable(page.name)) << page.name;
    }

    // A page made as the navigation view makes it, from the router's entry:
    // its file exists and takes what the router gives (the providers, which
    // every page requires) and what its opener gives.
    void everyDeclaredPageIsMadeFromItsEntry()
    {
        QFETCH(QString, name);
        const PageDeclaration *declaration = pageDeclaration(name);
        QVERIFY(declaration);
        // While the sign-in state loads the guard sends nowhere else.
        Router router(SignInState::loading());
        QVariantMap arguments;
        for (const QString &argument : declaration->arguments)
            arguments.insert(argument, QStringLiteral("x"));
        QVERIFY(router.open(name, arguments));
        // A new router already holds one page, so the opened one is at index 1, which the calls
        // below use.
        QCOMPARE(router.depth(), 2);
        QCOMPARE(router.entries().constLast().isRoute, declaration->isRoute());
        QVERIFY(router.propertiesAt(1).contains(QStringLiteral("providers")));

        // Declared before the component and the page, so it is destroyed after them.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, router.pageAt(1).toUrl());
        // The caller owns the created object. The result is null when the file can't be loaded or
        // a required property is not set.
        std::unique_ptr<QObject> page(component.createWithInitialProperties(router.propertiesAt(1)));
        QVERIFY2(page, qPrintable(component.errorString()));
        // Reading the value back shows that the page has a property of that name and took the
        // value.
        for (const QString &argument : declaration->arguments)
            QCOMPARE(page->property(qPrintable(argument)).toString(), QStringLiteral("x"));

        // Without the providers no page can be made.
        QVariantMap withoutProviders = router.propertiesAt(1);
        withoutProviders.remove(QStringLiteral("providers"));
        QQmlComponent again(&engine, router.pageAt(1).toUrl());
        std::unique_ptr<QObject> none(again.createWithInitialProperties(withoutProviders));
        QVERIFY(!none);
        // The error has to name providers, otherwise a page failing for another reason would pass.
        QVERIFY2(again.errorString().contains(QStringLiteral("providers")), qPrintable(again.errorString()));
    }
};

VELNORA_APP_TEST_MAIN(TestPageDeclarations)
#include "tst_page_declarations.moc"
