#include "pages/home/home_page_state.h"

#include "pages/home/home_sections.h"
#include "pages/home/unified_course_card.h"
#include "providers/app_providers.h"

namespace velnora {

namespace {
template <class T>
void assign(T &member, T value, bool &changed)
{
    if (member != value) {
        member = std::move(value);
        changed = true;
    }
}
}  // namespace

HomePageState::HomePageState(QObject *parent) : HomePageState(AppProviders::instance(), parent) {}

HomePageState::HomePageState(AppProviders *providers, QObject *parent)
    : QObject(parent),
      m_providers(providers),
      m_badges(new CourseCardListModel(this)),
      m_inProgress(new CourseCardListModel(this)),
      m_completed(new CourseCardListModel(this)),
      m_catalogue(new CourseCardListModel(this))
{
    if (m_providers) {
        // Both from the start: the catalogue loads while the profile does.
        connect(m_providers->currentUserProvider(), &ProviderState::changed, this, &HomePageState::derive);
        connect(m_providers->coursesStreamProvider(), &ProviderState::changed, this, &HomePageState::derive);
    }
    derive();
}

void HomePageState::derive()
{
    Content content = Loading;
    QString errorText;
    QString greetingName;
    QList<CourseCardView> badges, inProgress, completed, catalogue;

    if (m_providers) {
        const auto *user = m_providers->currentUserProvider();
        const auto *courses = m_providers->coursesStreamProvider();
        if (user->failure()) {
            content = ProfileFailed;
            errorText = QStringLiteral("Hata: ") + user->failure()->toString();
        } else if (user->status() != ProviderState::Ready || !user->value()) {
            content = Loading;
        } else if (!*user->value()) {
            content = NoProfile;
        } else if (courses->failure()) {
            content = CatalogueFailed;
        } else if (courses->status() != ProviderState::Ready || !courses->value()) {
            content = CatalogueLoading;
        } else {
            content = Courses;
            const UserModel &profile = **user->value();
            const QList<CourseData> &all = *courses->value();
            greetingName = profile.name;
            const HomeSections sections = HomeSections::derive(profile, all);
            for (const CourseData &course : sections.completed) {
                // A badge only names its course, so the shelf stays as it is
                // while nothing but a finished course's progress changes.
                CourseCardView badge;
                badge.courseId = course.id;
                badge.title = course.title;
                badge.state = CourseCardState::Finished;
                badges << badge;
                completed << UnifiedCourseCard::viewData(course, profile, true);
            }
            for (const CourseData &course : sections.inProgress)
                inProgress << UnifiedCourseCard::viewData(course, profile, false);
            for (const CourseData &course : all)
                catalogue << UnifiedCourseCard::viewData(course, profile, false);
        }
    }

    // Only what differs is announced: the models report the rows that
    // changed, so unchanged cards and strips keep their delegates and place.
    bool contentDiffers = false;
    assign(m_content, content, contentDiffers);
    assign(m_errorText, errorText, contentDiffers);
    assign(m_greetingName, greetingName, contentDiffers);
    if (m_badges->setCards(badges))
        emit badgesChanged();
    if (m_inProgress->setCards(inProgress))
        emit inProgressCardsChanged();
    if (m_completed->setCards(completed))
        emit completedCardsChanged();
    if (m_catalogue->setCards(catalogue))
        emit catalogueCardsChanged();
    if (contentDiffers)
        emit contentChanged();
}

void HomePageState::signOut()
{
    if (!m_providers)
        return;
    // Not waited for; a failure is not reported on this screen.
    (void)m_providers->authServiceProvider()->signOut();
}

QVariantMap HomePageState::gridLayout(qreal availableWidth) const
{
    const CatalogueGridLayout g = CatalogueGridLayout::forWidth(availableWidth);
    return {{QStringLiteral("columns"), g.columns},
            {QStringLiteral("tileWidth"), g.tileWidth},
            {QStringLiteral("tileHeight"), g.tileHeight}};
}

}  // namespace velnora
