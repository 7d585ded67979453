#pragma once

// Shared pieces of the course player page tests: an in-memory backend with a
// signed-in student and a course whose lessons play ffmpeg clips, and a real
// window that shows CoursePlayerPage.qml for that course.

#include "pages/course_player/course_player_page_state.h"
#include "player/player_stage.h"
#include "providers/app_providers.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace velnora::testing {

// Whether the overlay controls of the player page take a press now: shown,
// enabled and faded in fully. Controls the hide timer has hidden are shown
// first, as a tap on the player area does; a press on a hidden overlay would
// only show them. Wait on it with QTest::qWaitFor and press right after it
// held: the hide timer only runs in the event loop, so it cannot hide the
// controls in between.
inline bool controlsReady(CoursePlayerPageState *state, QQuickItem *page)
{
    if (!state || !page)
        return false;
    if (!state->controlsVisible())
        state->toggleControls();
    auto *overlay = page->findChild<QQuickItem *>(QStringLiteral("playerOverlay"));
    return overlay && state->controlsVisible() && overlay->isVisible() && overlay->isEnabled()
           && overlay->opacity() == 1.0;
}

// One lesson as it is stored under courses/{courseId}/lessons.
struct LessonSeed {
    QString id;
    QString title;
    QString videoUrl;
    QString duration = QStringLiteral("00:10");
};

// The backend, the provider container and a signed-in student whose profile
// exists.
struct PlayerWorld {
    static inline const QString kEmail = QStringLiteral("ogrenci@velnora.com");
    static inline const QString kPassword = QStringLiteral("gizli123");

    std::unique_ptr<MemoryBackend> backend = std::make_unique<MemoryBackend>();
    std::unique_ptr<AppProviders> providers;
    QString uid;

    PlayerWorld()
    {
        providers = std::make_unique<AppProviders>(backend.get(), QStringLiteral("velnora.com"));
        uid = backend->addAccount(kEmail, kPassword);
        UserModel profile;
        profile.uid = uid;
        profile.username = QStringLiteral("ogrenci");
        profile.name = QStringLiteral("Deniz");
        backend->putDocument(QStringLiteral("users/") + uid, profile.toMap());
    }

    ~PlayerWorld()
    {
        providers.reset();
        backend.reset();
    }

    bool signIn()
    {
        auto future = backend->signInWithEmailAndPassword(kEmail, kPassword);
        return !failureOf(future) && QTest::qWaitFor([&] {
            const auto &user = providers->currentUserProvider()->value();
            return user && *user;
        }, kSlow);
    }

    void seedCourse(const QString &courseId, const QList<LessonSeed> &lessons)
    {
        backend->putDocument(QStringLiteral("courses/") + courseId,
                             ValueMap{{"title", Value(courseId)}, {"totalVideos", Value(qint64(lessons.size()))}});
        qint64 order = 1;
        for (const LessonSeed &lesson : lessons) {
            backend->putDocument(QStringLiteral("courses/%1/lessons/%2").arg(courseId, lesson.id),
                                 ValueMap{{"title", Value(lesson.title)},
                                          {"videoUrl", Value(lesson.videoUrl)},
                                          {"duration", Value(lesson.duration)},
                                          {"order", Value(order++)}});
        }
    }

    QStringList completedLessons(const QString &courseId) const
    {
        const auto doc = backend->document(QStringLiteral("users/") + uid);
        if (!doc)
            return {};
        return UserModel::fromMap(*doc).completedLessons.value(courseId);
    }

    double progress(const QString &courseId) const
    {
        const auto doc = backend->document(QStringLiteral("users/") + uid);
        return doc ? UserModel::fromMap(*doc).courseProgress.value(courseId, -1) : -1;
    }
};

// A window showing CoursePlayerPage for one course, made as the router makes
// it: with the provider container it reads from.
struct PageStage {
    QQmlEngine engine;
    AppProviders *providers;
    std::unique_ptr<QQuickWindow> window;
    QPointer<QQuickItem> page;
    QPointer<CoursePlayerPageState> state;
    QString errors;

    explicit PageStage(AppProviders *providers, QSize size = QSize(1200, 700)) : providers(providers)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        window->setColor(Qt::darkGreen);
    }

    ~PageStage()
    {
        delete page;
        window.reset();
    }

    bool open(const QString &courseId, const QString &courseTitle)
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velnora/pages/course_player/CoursePlayerPage.qml")));
        QObject *object = component.createWithInitialProperties(
            {{"providers", QVariant::fromValue(providers)}, {"courseId", courseId}, {"courseTitle", courseTitle}});
        if (!object) {
            errors = component.errorString();
            return false;
        }
        page = qobject_cast<QQuickItem *>(object);
        page->setParentItem(window->contentItem());
        page->setSize(window->size());
        QObject::connect(window.get(), &QQuickWindow::widthChanged, page, [this] { page->setWidth(window->width()); });
        QObject::connect(window.get(), &QQuickWindow::heightChanged, page,
                         [this] { page->setHeight(window->height()); });
        state = page->property("playerState").value<CoursePlayerPageState *>();
        window->show();
        return state && QTest::qWaitForWindowExposed(window.get());
    }

    QQuickItem *find(const char *name) const { return page ? page->findChild<QQuickItem *>(name) : nullptr; }

    // The rectangle of an item in window coordinates.
    QRectF rectOf(QQuickItem *item) const
    {
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }

    // Waits until the window has drawn a frame and the calls queued until
    // then have run: what the page schedules for after a frame (the
    // completion step) and for the next turn of the event loop (the
    // first-lesson rule) has happened by then, or will not.
    bool frameStepsRan() { return frameDrawn(window.get()) && queuedCallsRan(); }

    // Waits until the overlay controls take a press (see controlsReady).
    bool showControls() { return QTest::qWaitFor([&] { return controlsReady(state, page); }, kSlow); }

    void click(QPointF at) { QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint()); }
    void click(QQuickItem *item) { click(rectOf(item).center()); }

    // The delegate of the lesson list for a row (once it is built).
    QQuickItem *lessonRow(int row) const
    {
        QQuickItem *list = find("lessonList");
        if (!list)
            return nullptr;
        QQuickItem *contentItem = list->property("contentItem").value<QQuickItem *>();
        if (!contentItem)
            return nullptr;
        for (QQuickItem *child : contentItem->childItems()) {
            if (child->property("index").isValid() && child->property("index").toInt() == row
                && child->property("videoUrl").isValid())
                return child;
        }
        return nullptr;
    }
};

// The course the page tests open.
inline const QString kPlayerCourse = QStringLiteral("arduino");
inline const QString kPlayerCourseTitle = QStringLiteral("Arduino ile Elektronik Temelleri");

// Three lessons that all play `clip`, each listed with `duration`.
inline QList<LessonSeed> threeLessonsOf(const QString &clip, const QString &duration)
{
    return {
        {"l1", "Giriş", clip, duration},
        {"l2", "Devreler", clip, duration},
        {"l3", "Sensörler", clip, duration},
    };
}

// Opens the page on kPlayerCourse and waits until its first lesson plays
// with its duration known.
inline bool openPlaying(PageStage &stage)
{
    if (!stage.open(kPlayerCourse, kPlayerCourseTitle))
        return false;
    return QTest::qWaitFor(
        [&] { return stage.state->player() && stage.state->player()->isPlaying() && stage.state->player()->duration() > 0; },
        kSlow);
}

}  // namespace velnora::testing
