#include "pages/home/home_page_state.h"

#include "pages/home/home_sections.h"
#include "pages/home/unified_course_card.h"

#include <QLoggingCategory>
#include <QSet>

namespace velnora {

Q_LOGGING_CATEGORY(lcHomePage, "velnora.home")

namespace {
template <class T>
void assign(T &member, T value, bool &changed)
{
    if (member != value) {
        member = std::move(value);
        changed = true;
    }
}

// The keys whose value differs between two maps, or that only one holds.
template <class Map>
void addChangedKeys(const Map &before, const Map &after, QSet<QString> &keys)
{
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto other = after.constFind(it.key());
        if (other == after.cend() || !(*other == it.value()))
            keys.insert(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            keys.insert(it.key());
}

// A provider that carries a value through a failure to reach the service
// goes on showing it: the screen keeps what it showed while offline.
bool keepsShowing(const ProviderState &provider)
{
    return provider.hasValue() && provider.failure() && isConnectionFailure(*provider.failure());
}

bool shows(const ProviderState &provider)
{
    return provider.status() == ProviderState::Ready || keepsShowing(provider);
}

// The courses whose card a new profile changes: a card reads only whether
// its course is started and its progress.
QSet<QString> coursesChangedBetween(const UserModel &before, const UserModel &after)
{
    QSet<QString> ids;
    addChangedKeys(before.isStarted, after.isStarted, ids);
    addChangedKeys(before.courseProgress, after.courseProgress, ids);
    return ids;
}
}  // namespace

HomePageState::HomePageState(QObject *parent) : HomePageState(nullptr, parent) {}

HomePageState::HomePageState(AppProviders *providers, QObject *parent)
    : QObject(parent),
      m_badges(new CourseCardListModel(this)),
      m_inProgress(new CourseCardListModel(this)),
      m_completed(new CourseCardListModel(this)),
      m_catalogue(new CourseCardListModel(this))
{
    setProviders(providers);
    derive();
}

void HomePageState::setProviders(AppProviders *providers)
{
    if (providers == m_providers)
        return;
    disconnect(m_userConnection);
    disconnect(m_coursesConnection);
    m_providers = providers;
    if (m_providers) {
        // Both from the start: the catalogue loads while the profile does.
        m_userConnection = connect(m_providers->currentUserProvider(), &ProviderState::changed, this,
                                   &HomePageState::derive);
        m_coursesConnection = connect(m_providers->coursesStreamProvider(), &ProviderState::changed, this,
                                      &HomePageState::derive);
    }
    emit providersChanged();
    derive();
}

void HomePageState::derive()
{
    Content content = Loading;
    QString errorText;
    QString greetingName;
    const UserModel *profile = nullptr;
    const QList<CourseData> *catalogue = nullptr;

    if (m_providers) {
        const auto *user = m_providers->currentUserProvider();
        const auto *courses = m_providers->coursesStreamProvider();
        if (user->failure() && !keepsShowing(*user)) {
            content = ProfileFailed;
            errorText = QStringLiteral("Hata: ") + screenText(*user->failure());
            if (errorText != m_errorText && isConnectionFailure(*user->failure()))
                qCWarning(lcHomePage).noquote() << QStringLiteral("Hata: ") + user->failure()->toString();
        } else if (!shows(*user) || !user->value()) {
            content = Loading;
        } else if (!*user->value()) {
            content = NoProfile;
        } else if (courses->failure() && !keepsShowing(*courses)) {
            content = CatalogueFailed;
        } else if (!shows(*courses) || !courses->value()) {
            content = CatalogueLoading;
        } else {
            content = Courses;
            profile = &**user->value();
            catalogue = &*courses->value();
            greetingName = profile->name;
        }
    }

    // Only what differs is announced: the models report the rows that
    // changed, so unchanged cards and strips keep their delegates and place.
    if (profile && catalogue)
        showCourses(*profile, *catalogue);
    else
        showNoCourses();
    bool contentDiffers = false;
    assign(m_content, content, contentDiffers);
    assign(m_errorText, errorText, contentDiffers);
    assign(m_greetingName, greetingName, contentDiffers);
    if (contentDiffers)
        emit contentChanged();
}

void HomePageState::showCourses(const UserModel &profile, const QList<CourseData> &catalogue)
{
    if (refreshCatalogueCards(profile, catalogue))
        emit catalogueCardsChanged();

    // The catalogue model's rows are the catalogue's courses in its order.
    const QList<CourseCardView> &cards = m_catalogue->cards();
    const HomeSections::Rows rows = HomeSections::rows(profile, catalogue);
    QList<CourseCardView> badges, inProgress, completed;
    badges.reserve(rows.completed.size());
    completed.reserve(rows.completed.size());
    inProgress.reserve(rows.inProgress.size());
    for (int row : rows.completed) {
        // A badge only names its course, so the shelf stays as it is while
        // nothing but a finished course's progress changes.
        CourseCardView badge;
        badge.courseId = cards.at(row).courseId;
        badge.title = cards.at(row).title;
        badge.state = CourseCardState::Finished;
        badges << badge;
        completed << UnifiedCourseCard::finished(cards.at(row));
    }
    for (int row : rows.inProgress)
        inProgress << cards.at(row);
    if (m_badges->setCards(badges))
        emit badgesChanged();
    if (m_inProgress->setCards(inProgress))
        emit inProgressCardsChanged();
    if (m_completed->setCards(completed))
        emit completedCardsChanged();
}

bool HomePageState::refreshCatalogueCards(const UserModel &profile, const QList<CourseData> &catalogue)
{
    // The same catalogue value (shared, not copied) with every course id
    // once: only the courses the profile changed get a new card.
    if (m_shownProfile && catalogue.isSharedWith(m_shownCatalogue)
        && m_catalogueRows.size() == catalogue.size()) {
        bool changed = false;
        for (const QString &id : coursesChangedBetween(*m_shownProfile, profile)) {
            const auto row = m_catalogueRows.constFind(id);
            if (row != m_catalogueRows.cend())
                changed |= m_catalogue->setCard(*row, UnifiedCourseCard::viewData(catalogue.at(*row), profile, false));
        }
        m_shownProfile = profile;
        return changed;
    }
    QList<CourseCardView> cards;
    cards.reserve(catalogue.size());
    for (const CourseData &course : catalogue)
        cards << UnifiedCourseCard::viewData(course, profile, false);
    m_shownProfile = profile;
    if (!catalogue.isSharedWith(m_shownCatalogue)) {
        m_shownCatalogue = catalogue;
        m_catalogueRows.clear();
        m_catalogueRows.reserve(catalogue.size());
        for (int row = 0; row < catalogue.size(); ++row)
            m_catalogueRows.insert(catalogue.at(row).id, row);
    }
    return m_catalogue->setCards(cards);
}

void HomePageState::showNoCourses()
{
    m_shownProfile.reset();
    m_shownCatalogue.clear();
    m_catalogueRows.clear();
    if (m_badges->setCards({}))
        emit badgesChanged();
    if (m_inProgress->setCards({}))
        emit inProgressCardsChanged();
    if (m_completed->setCards({}))
        emit completedCardsChanged();
    if (m_catalogue->setCards({}))
        emit catalogueCardsChanged();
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
