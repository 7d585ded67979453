/*
 * Lays the lessons still unsaved over the profiles of a source stream, with separate state for
 * each listener. A profile from the source replaces both the stored profile and the applied
 * lessons, while pendingChanged can only add to the applied ones; either way send() builds the
 * result afresh from the stored profile. The returned subscription keeps the overlay alive, and
 * cancelling it ends both inputs.
 */
#include "providers/unsaved_progress.h"

#include "services/course_service.h"

#include <QPointer>

#include <memory>

namespace velnora {

namespace {

struct Overlay {
    QPointer<CourseService> courses;
    QString uid;
    Sink<std::optional<UserModel>> out;
    // The store's last profile (outer: whether one has arrived).
    std::optional<std::optional<UserModel>> stored;
    QList<PendingCompletion> applied;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    QList<PendingCompletion> unsaved() const
    {
        return courses ? courses->unsavedCompletions(uid) : QList<PendingCompletion>();
    }
    void send() const
    {
        // pendingChanged can come before the first profile; there is nothing to lay lessons over
        // yet, and that profile's arrival reads the unsaved list anew.
        if (!stored)
            return;
        if (!*stored) {
            out.value(std::nullopt);
            return;
        }
        UserModel shown = **stored;
        for (const PendingCompletion &c : applied)
            shown = shown.withCompletedLesson(c.courseId, c.lessonId, c.totalLessons);
        out.value(shown);
    }
};

}  // namespace

Stream<std::optional<UserModel>> withUnsavedProgress(Stream<std::optional<UserModel>> profiles,
                                                     CourseService *courses, const QString &uid)
{
    if (!courses || uid.isEmpty())
        return profiles;
    QPointer<CourseService> service(courses);
    return Stream<std::optional<UserModel>>([profiles, service, uid](const Sink<std::optional<UserModel>> &out) {
        auto overlay = std::make_shared<Overlay>();
        overlay->courses = service;
        overlay->uid = uid;
        overlay->out = out;
        // The callbacks hold the overlay weakly: a strong reference in the connection would keep
        // alive the context whose destruction ends that connection.
        std::weak_ptr<Overlay> weak = overlay;
        if (service) {
            QObject::connect(service, &CourseService::pendingChanged, overlay->context.get(), [weak] {
                const auto overlay = weak.lock();
                if (!overlay)
                    return;
                // Lessons gone from the unsaved list stay applied here: with A and B applied and
                // only B unsaved, nothing is sent.
                bool grew = false;
                for (const PendingCompletion &c : overlay->unsaved()) {
                    if (!overlay->applied.contains(c)) {
                        overlay->applied.append(c);
                        grew = true;
                    }
                }
                if (grew)
                    overlay->send();
            });
        }
        Subscription source = profiles.listen(
            nullptr,
            [weak](const std::optional<UserModel> &profile) {
                const auto overlay = weak.lock();
                if (!overlay)
                    return;
                overlay->stored = profile;
                overlay->applied = overlay->unsaved();
                overlay->send();
            },
            [out](const Failure &failure) { out.error(failure); });
        auto holder = std::make_shared<Subscription>(std::move(source));
        return Subscription([overlay, holder] {
            holder->cancel();
            overlay->context.reset();
        });
    });
}

}  // namespace velnora
