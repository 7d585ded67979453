#pragma once

#include "backend/backend.h"

#include <QObject>
#include <QPointer>

namespace velnora {

class CourseService;

// What the student is told about the link to the backend: whether its
// service can be reached now, and how many finished lessons of the
// signed-in account wait to be written. Follows the backend and the course
// service; owned by the provider container.
class ConnectionStatus : public QObject {
    Q_OBJECT
public:
    ConnectionStatus(Backend *backend, CourseService *courses, QObject *parent = nullptr);

    bool isReachable() const { return m_reachable; }
    int waitingCompletions() const { return m_waiting; }

    // Counts the signed-in account's waiting completions again (the account
    // changed).
    void refresh();

signals:
    void changed();

private:
    QPointer<Backend> m_backend;
    QPointer<CourseService> m_courses;
    bool m_reachable = true;
    int m_waiting = 0;
};

}  // namespace velnora
