/*
 * Takes the course player page through a course by waiting on its state, one step after another.
 * playCourse() pushes the page, finds it in the window's item tree by object name, then for each
 * lesson waits for playback, seeks close to the end and waits for the completion. Each wait is
 * limited by kStepLimitMs. A step that fails goes to stuck(), which notes the problem and tries to
 * bring the app back to the home screen. The page can go away during a wait, so its state is held
 * in a QPointer and tested again afterwards.
 */
#include "soak_player_cycle.h"

#include "bench_support.h"

#include "navigation/router.h"
#include "pages/course_player/course_player_page_state.h"
#include "player/media_player.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace velnora::soak {

using bench::waitFor;

namespace {

// Depth-first search that starts with the item itself; the first match wins. A null item comes
// back as null through the same test.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item || item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

}  // namespace

PlayerCycle::PlayerCycle(QQuickWindow *window, Router *router) : m_window(window), m_router(router) {}

QQuickItem *PlayerCycle::playerPage() const
{
    return findItem(m_window->contentItem(), QStringLiteral("coursePlayerPage"));
}

// The result is false in every case, so that a caller can return it directly. The problem is noted
// before close(), which may itself wait up to kStepLimitMs.
bool PlayerCycle::stuck(const QString &what)
{
    m_problems << what;
    qWarning().noquote() << "soak: stuck:" << what;
    close();
    return false;
}

bool PlayerCycle::close()
{
    // A QPointer, because the wait below has to see the item destroyed, not merely taken off the
    // router's stack.
    QPointer<QQuickItem> page = playerPage();
    // Pops only above depth 1, so the home screen itself stays.
    if (page && m_router->depth() > 1)
        m_router->pop();
    // Back on the home screen once the page, its state and its player are gone.
    return waitFor([&] { return !page && m_router->depth() == 1; }, kStepLimitMs);
}

bool PlayerCycle::playCourse(const QString &courseId, const QString &courseTitle, const QDeadlineTimer &runEnd)
{
    const QString course = QStringLiteral("course %1").arg(courseId);
    m_router->pushPage(QStringLiteral("pages/course_player/CoursePlayerPage.qml"),
                       {{QStringLiteral("courseId"), courseId}, {QStringLiteral("courseTitle"), courseTitle}});
    QQuickItem *page = nullptr;
    if (!waitFor([&] { return (page = playerPage()) != nullptr; }, kStepLimitMs))
        return stuck(course + QStringLiteral(": the player page did not open"));
    ++m_coursesOpened;
    QPointer<CoursePlayerPageState> state = page->property("playerState").value<CoursePlayerPageState *>();
    if (!state)
        return stuck(course + QStringLiteral(": the page has no state"));
    state->setNextLessonDelayMs(kNextLessonDelayMs);
    // The wait also ends when the page is gone, hence the second test of state. Leaving Loading is
    // not enough either: any content but Lessons counts as stuck.
    if (!waitFor([&] { return !state || state->content() != CoursePlayerPageState::Loading; }, kStepLimitMs)
        || !state || state->content() != CoursePlayerPageState::Lessons)
        return stuck(course + QStringLiteral(": no lessons"));

    // Starts at whichever lesson the page has opened, which need not be the first.
    for (int index = state->currentIndex();; ++index) {
        const QString lesson = course + QStringLiteral(" lesson %1").arg(index);
        // The lesson is open, its file loaded and playing.
        const auto playing = [&] {
            MediaPlayer *player = state ? state->player() : nullptr;
            return player && state->currentIndex() == index && player->loadedSerial() == player->openSerial()
                   && player->duration() > 0 && player->isPlaying();
        };
        if (!waitFor(playing, kStepLimitMs))
            return stuck(lesson + QStringLiteral(": did not start playing"));
        ++m_lessonsOpened;
        // The later of two points is taken: a 60 s clip goes to 58 s, as 92 % would be 55.2 s,
        // while a 10 s clip goes to 9.2 s, as two seconds before its end would be only 80 %. The
        // two meet at 25 s.
        MediaPlayer *player = state->player();
        // Past 90 %, a second or two before the end.
        player->seek(std::max(player->duration() * 92 / 100, player->duration() - 2000));
        if (!waitFor([&] { return !state || (state->completionRecorded() && state->player()->isCompleted()); },
                     kStepLimitMs)
            || !state)
            return stuck(lesson + QStringLiteral(": did not record its completion and end"));
        ++m_lessonsEnded;
        // The run's time is looked at only here, so a lesson that has begun is still taken to its
        // end, and a course begun after runEnd still plays one lesson.
        if (index + 1 >= state->lessonCount() || runEnd.hasExpired())
            break;
        // The countdown opens the next lesson.
        if (!waitFor([&] { return !state || state->currentIndex() == index + 1; }, kStepLimitMs) || !state)
            return stuck(lesson + QStringLiteral(": the next lesson did not open"));
    }
    if (!close()) {
        m_problems << course + QStringLiteral(": the page did not close");
        return false;
    }
    return true;
}

}  // namespace velnora::soak
