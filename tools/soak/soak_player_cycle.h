#pragma once

// The student's side of the soak run: opens a course in the course player
// as a course card does, and takes it through its lessons the way a student
// who skips ahead would: each lesson is sought to near its end, so that its
// completion is recorded at 90 %, it ends, and the countdown opens the next
// one. After the last lesson (or once the run's time is up) the page is
// closed and the app is back on the home screen.

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace velnora {
class Router;
}

namespace velnora::soak {

class PlayerCycle {
public:
    // The countdown to the next lesson, shortened from the page's 10 s.
    static constexpr int kNextLessonDelayMs = 1500;
    // How long one step (a page opening, a lesson loading, ending) may take
    // on a busy machine before it counts as stuck.
    static constexpr int kStepLimitMs = 60000;

    PlayerCycle(QQuickWindow *window, Router *router);

    // Plays the course's lessons in turn until its last lesson ends or
    // runEnd has expired, then closes the page. False when a step got stuck;
    // problems() says which.
    bool playCourse(const QString &courseId, const QString &courseTitle, const QDeadlineTimer &runEnd);

    int lessonsOpened() const { return m_lessonsOpened; }
    int lessonsEnded() const { return m_lessonsEnded; }
    int coursesOpened() const { return m_coursesOpened; }
    const QStringList &problems() const { return m_problems; }

private:
    QQuickItem *playerPage() const;
    bool stuck(const QString &what);
    bool close();

    QQuickWindow *m_window;
    Router *m_router;
    int m_lessonsOpened = 0;
    int m_lessonsEnded = 0;
    int m_coursesOpened = 0;
    QStringList m_problems;
};

}  // namespace velnora::soak
