/*
 * Folds two sources, the backend's reachability and the course service's pending completions, into
 * one pair of values, recomputed in full by refresh on either source's signal and announced by a
 * single signal when at least one differs.
 */
#include "providers/connection_status.h"

#include "services/course_service.h"

namespace velnora {

ConnectionStatus::ConnectionStatus(Backend *backend, CourseService *courses, QObject *parent)
    : QObject(parent), m_backend(backend), m_courses(courses)
{
    if (backend)
        connect(backend, &Backend::reachableChanged, this, &ConnectionStatus::refresh);
    if (courses)
        connect(courses, &CourseService::pendingChanged, this, &ConnectionStatus::refresh);
    refresh();
}

void ConnectionStatus::refresh()
{
    // Without a backend the status counts as reachable with nothing waiting.
    const bool reachable = !m_backend || m_backend->isReachable();
    const OptionalAccount account = m_backend ? m_backend->currentAccount() : std::nullopt;
    const int waiting = account && m_courses ? int(m_courses->pendingCompletions(account->uid).size()) : 0;
    if (reachable == m_reachable && waiting == m_waiting)
        return;
    m_reachable = reachable;
    m_waiting = waiting;
    emit changed();
}

}  // namespace velnora
