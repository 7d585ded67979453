// The home screen with a catalogue of thousands of courses: the grid makes
// only the cards near the view, reaches the last course when scrolled to the
// end, and a profile update reaches only the rows of the course it changed.
#include "pages/home/course_card_list_model.h"
#include "pages/home/home_page_state.h"
#include "providers/app_providers.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/started_app.h"
#include "support/test_support.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {
const QString kEmail = QStringLiteral("deniz@velnora.test");
const QString kPassword = QStringLiteral("secret1");
constexpr int kCourses = 5000;

const char *const kWindowQml = R"(
import QtQuick
import QtQuick.Controls
import Velnora

ApplicationWindow {
    width: 1040
    height: 800
    visible: true
    HomePage {
        anchors.fill: parent
        providers: RouterProvider.router.providers
    }
}
)";

QString courseId(int i)
{
    return QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0'));
}
}  // namespace

class TestHomeScale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_app.stop(); }

    void gridMakesOnlyTheCardsNearTheView();
    void aFinishedLessonTouchesOnlyItsRows();

private:
    void seedProfile(double progressOfSecond);
    CourseCardListModel *model(const char *name) const;

    QTemporaryDir m_rootDir;
    StartedApp m_app;
    MemoryBackend *m_backend = nullptr;
    QString m_uid;
    QQuickWindow *m_window = nullptr;
};

void TestHomeScale::initTestCase()
{
    m_backend = new MemoryBackend;
    m_uid = m_backend->addAccount(kEmail, kPassword);
    for (int i = 0; i < kCourses; ++i)
        m_backend->putDocument(QStringLiteral("courses/") + courseId(i),
                               ValueMap{{"title", QStringLiteral("Kurs %1").arg(i)}, {"description", "Dersler"}});
    QVERIFY(velnora::testing::waitFor(m_backend->signInWithEmailAndPassword(kEmail, kPassword)));
    seedProfile(40);

    QVERIFY(m_rootDir.isValid());
    QFile root(m_rootDir.filePath(QStringLiteral("ScaleTestWindow.qml")));
    QVERIFY(root.open(QIODevice::WriteOnly));
    root.write(kWindowQml);
    root.close();
    QVERIFY(m_app.start(m_backend, QStringLiteral("velnora.test"), QUrl::fromLocalFile(root.fileName())));
    m_window = m_app.window();
    QTRY_VERIFY_WITH_TIMEOUT(findItem(m_window, "greetingName") && findItem(m_window, "greetingName")->isVisible(),
                             kSlow);
    QVERIFY(velnora::testing::frameDrawn(m_window));
}

// Courses 0 and 1 started: 0 finished, 1 at the given progress.
void TestHomeScale::seedProfile(double progressOfSecond)
{
    UserModel u;
    u.uid = m_uid;
    u.username = QStringLiteral("deniz");
    u.name = QStringLiteral("Deniz");
    u.courseProgress = {{courseId(0), 100.0}, {courseId(1), progressOfSecond}};
    u.isStarted = {{courseId(0), true}, {courseId(1), true}};
    m_backend->putDocument(QStringLiteral("users/") + m_uid, u.toMap());
}

CourseCardListModel *TestHomeScale::model(const char *name) const
{
    QQuickItem *home = findItem(m_window, QStringLiteral("homePage"));
    if (!home)
        return nullptr;
    auto *state = home->findChild<HomePageState *>();
    return state ? state->property(name).value<CourseCardListModel *>() : nullptr;
}

void TestHomeScale::gridMakesOnlyTheCardsNearTheView()
{
    QQuickItem *grid = findItem(m_window, "catalogueGrid");
    QVERIFY(grid);
    QCOMPARE(grid->property("columns").toInt(), 4);
    // The grid is as high as all its rows.
    const qreal tileHeight = 238 / 0.72;
    QVERIFY(qAbs(grid->height() - (kCourses / 4 * (tileHeight + 16) - 16)) < 0.5);

    // A window 800 high shows about three rows of cards; a few more are made
    // ahead. Far from all 5000.
    const auto made = [&] { return findItems(grid, "courseCard:").size(); };
    QVERIFY2(made() > 0 && made() <= 40, qPrintable(QString::number(made())));
    QVERIFY(findItem(grid, "courseCard:" + courseId(0)));
    QVERIFY(!findItem(grid, "courseCard:" + courseId(kCourses - 1)));

    // A card is plain items: nothing in it renders into a texture of its
    // own (no layer, no effect source, no shader effect).
    QList<QQuickItem *> parts{findItem(grid, "courseCard:" + courseId(0))};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QQuickItem *part = parts.at(i);
        QVERIFY2(!part->inherits("QQuickShaderEffectSource") && !part->inherits("QQuickShaderEffect"),
                 part->metaObject()->className());
        QVERIFY(!QQmlProperty::read(part, QStringLiteral("layer.enabled")).toBool());
        parts << part->childItems();
    }
    QVERIFY(parts.size() > 10);

    // Scrolled to the end of the page: the last course's card is there, at
    // its place in the full grid, and the first ones are gone.
    QQuickItem *scroller = findItem(m_window, "homeScroller");
    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
    QTRY_VERIFY_WITH_TIMEOUT(findItem(grid, "courseCard:" + courseId(kCourses - 1)), kSlow);
    QQuickItem *last = findItem(grid, "courseCard:" + courseId(kCourses - 1));
    const QPointF at = last->mapToItem(grid, QPointF(0, 0));
    QVERIFY(qAbs(at.x() - 3 * (238 + 16)) < 0.5);
    QVERIFY(qAbs(at.y() - (kCourses / 4 - 1) * (tileHeight + 16)) < 0.5);
    QVERIFY(velnora::testing::frameDrawn(m_window));
    QVERIFY2(made() <= 40, qPrintable(QString::number(made())));
    QVERIFY(!findItem(grid, "courseCard:" + courseId(0)));
    // It is in the window.
    const QPointF scene = last->mapToScene(QPointF(0, 0));
    QVERIFY(scene.y() >= 0 && scene.y() + last->height() <= m_window->height());

    scroller->setProperty("contentY", 0);
    QTRY_VERIFY_WITH_TIMEOUT(findItem(grid, "courseCard:" + courseId(0)), kSlow);
}

void TestHomeScale::aFinishedLessonTouchesOnlyItsRows()
{
    CourseCardListModel *catalogue = model("catalogueModel");
    CourseCardListModel *inProgress = model("inProgressModel");
    CourseCardListModel *completed = model("completedModel");
    CourseCardListModel *badges = model("badgeModel");
    QVERIFY(catalogue && inProgress && completed && badges);
    QCOMPARE(catalogue->count(), kCourses);
    QCOMPARE(inProgress->count(), 1);
    QCOMPARE(completed->count(), 1);

    // The cards that exist now stay the same items.
    QQuickItem *grid = findItem(m_window, "catalogueGrid");
    QQuickItem *firstCard = findItem(grid, "courseCard:" + courseId(0));
    QQuickItem *secondCard = findItem(grid, "courseCard:" + courseId(1));
    QVERIFY(firstCard && secondCard);

    struct Spies {
        explicit Spies(QAbstractItemModel *m)
            : changed(m, &QAbstractItemModel::dataChanged),
              inserted(m, &QAbstractItemModel::rowsInserted),
              removed(m, &QAbstractItemModel::rowsRemoved),
              moved(m, &QAbstractItemModel::rowsMoved),
              reset(m, &QAbstractItemModel::modelReset),
              layout(m, &QAbstractItemModel::layoutChanged)
        {
        }
        QSignalSpy changed, inserted, removed, moved, reset, layout;
        int structural() const { return int(inserted.size() + removed.size() + moved.size() + layout.size()); }
    };
    Spies cat(catalogue), prog(inProgress), comp(completed), badge(badges);

    // A lesson of course 1 recorded: its progress rises; it stays under way.
    seedProfile(60);
    QTRY_COMPARE_WITH_TIMEOUT(cat.changed.size(), 1, kSlow);
    QCOMPARE(cat.changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(cat.changed.first().at(1).toModelIndex().row(), 1);
    QCOMPARE(prog.changed.size(), 1);
    QCOMPARE(prog.changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(cat.structural() + prog.structural() + cat.reset.size() + prog.reset.size(), 0);
    QCOMPARE(comp.changed.size() + comp.structural() + comp.reset.size(), 0);
    QCOMPARE(badge.changed.size() + badge.structural() + badge.reset.size(), 0);
    QCOMPARE(catalogue->cards().at(1).progressText, QStringLiteral("%60"));

    // Its last lesson: course 1 moves from the courses under way to the
    // finished ones, one removal and one insertion each.
    for (Spies *s : {&cat, &prog, &comp, &badge})
        for (QSignalSpy *spy : {&s->changed, &s->inserted, &s->removed, &s->moved, &s->reset, &s->layout})
            spy->clear();
    seedProfile(100);
    QTRY_COMPARE_WITH_TIMEOUT(prog.removed.size(), 1, kSlow);
    QCOMPARE(prog.removed.first().at(1).toInt(), 0);
    QCOMPARE(prog.removed.first().at(2).toInt(), 0);
    QCOMPARE(comp.inserted.size(), 1);
    QCOMPARE(comp.inserted.first().at(1).toInt(), 1);
    QCOMPARE(comp.inserted.first().at(2).toInt(), 1);
    QCOMPARE(badge.inserted.size(), 1);
    QCOMPARE(badge.inserted.first().at(1).toInt(), 1);
    QCOMPARE(prog.inserted.size() + comp.removed.size() + badge.removed.size(), 0);
    QCOMPARE(cat.changed.size(), 1);
    QCOMPARE(cat.changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(cat.changed.first().at(1).toModelIndex().row(), 1);
    QCOMPARE(cat.structural(), 0);
    for (Spies *s : {&cat, &prog, &comp, &badge})
        QCOMPARE(s->reset.size(), 0);

    // The grid kept its delegates; the changed one shows the new progress.
    QVERIFY(velnora::testing::frameDrawn(m_window));
    QCOMPARE(findItem(grid, "courseCard:" + courseId(0)), firstCard);
    QCOMPARE(findItem(grid, "courseCard:" + courseId(1)), secondCard);
    QCOMPARE(findItem(secondCard, "cardPercent")->property("text").toString(), QStringLiteral("%100"));
    QVERIFY(findItem(m_window, "badge:" + courseId(1)));
}

int main(int argc, char *argv[])
{
    AppStartup::prepareToolkit();
    QGuiApplication app(argc, argv);
    TestHomeScale test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_home_scale.moc"
