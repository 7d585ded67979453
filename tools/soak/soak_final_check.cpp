/*
 * Compares what the app's providers and home screen hold now with a known final state and turns
 * each mismatch into a line of text. stale() asks the catalogue provider, then the user provider,
 * then the home lists, and an empty answer means agreement. Courses and cards are both flattened
 * to "id=title" lists, so one comparison serves them all. The expected home sections are derived
 * afresh from the final progress and catalogue through HomeSections, not read from the page.
 */
#include "soak_final_check.h"

#include "pages/home/home_page_state.h"
#include "pages/home/home_sections.h"
#include "providers/app_providers.h"

namespace velnora::soak {

namespace {

// Only the three progress maps count: a profile that differs in any other field still matches.
bool sameProgress(const UserModel &a, const UserModel &b)
{
    return a.completedLessons == b.completedLessons && a.courseProgress == b.courseProgress
           && a.isStarted == b.isStarted;
}

// "id=title" for each course, in order.
QStringList described(const QList<CourseData> &courses)
{
    QStringList out;
    for (const CourseData &c : courses)
        out << c.id + u'=' + c.title;
    return out;
}

QStringList described(const QList<CourseCardView> &cards)
{
    QStringList out;
    for (const CourseCardView &c : cards)
        out << c.courseId + u'=' + c.title;
    return out;
}

QString compare(const QString &what, const QStringList &shown, const QStringList &expected)
{
    // Order counts too: the same courses in another order are reported as a difference.
    if (shown == expected)
        return {};
    return QStringLiteral("%1: shows [%2], expected [%3]")
        .arg(what, shown.join(QStringLiteral(", ")), expected.join(QStringLiteral(", ")));
}

}  // namespace

FinalCheck::FinalCheck(AppProviders *providers, HomePageState *home, QList<CourseData> catalogue, UserModel progress)
    : m_providers(providers), m_home(home), m_catalogue(std::move(catalogue)), m_progress(std::move(progress))
{
}

QString FinalCheck::catalogueProvider() const
{
    const auto *provider = m_providers->coursesStreamProvider();
    if (provider->status() != ProviderState::Ready || !provider->value())
        return QStringLiteral("coursesStreamProvider: not ready (%1)").arg(provider->errorText());
    return compare(QStringLiteral("coursesStreamProvider"), described(*provider->value()), described(m_catalogue));
}

QString FinalCheck::currentUserProvider() const
{
    const auto *provider = m_providers->currentUserProvider();
    // There may be no value yet, or a value that holds no user; both are ruled out here because
    // the profile is reached through two dereferences.
    if (provider->status() != ProviderState::Ready || !provider->value() || !*provider->value())
        return QStringLiteral("currentUserProvider: not ready (%1)").arg(provider->errorText());
    const UserModel &profile = **provider->value();
    if (sameProgress(profile, m_progress))
        return {};
    return QStringLiteral("currentUserProvider: progress %1, expected %2")
        .arg(profile.toMap().value(QStringLiteral("courseProgress")).textForm(),
             m_progress.toMap().value(QStringLiteral("courseProgress")).textForm());
}

QStringList FinalCheck::homeLists() const
{
    // The QPointer turns null when the page state is destroyed, so a closed home screen becomes a
    // line in the result.
    if (!m_home)
        return {QStringLiteral("home screen: gone")};
    if (m_home->content() != HomePageState::Courses)
        return {QStringLiteral("home screen: shows no courses (content %1)").arg(int(m_home->content()))};
    const HomeSections sections = HomeSections::derive(m_progress, m_catalogue);
    QStringList stale;
    const auto check = [&stale](const QString &what, const QStringList &shown, const QStringList &expected) {
        const QString difference = compare(what, shown, expected);
        if (!difference.isEmpty())
            stale << difference;
    };
    check(QStringLiteral("home catalogue"), described(m_home->catalogueCards()), described(m_catalogue));
    check(QStringLiteral("home in progress"), described(m_home->inProgressCards()), described(sections.inProgress));
    check(QStringLiteral("home completed"), described(m_home->completedCards()), described(sections.completed));
    // The badges are expected to be the completed courses in the same order, so they are held
    // against the same list as the cards above.
    check(QStringLiteral("home badges"), described(m_home->badges()), described(sections.completed));
    // The progress the cards under way show.
    for (const CourseCardView &card : m_home->inProgressCards()) {
        // A course missing from the map reads as 0. The comparison is exact, so the expected
        // progress has to come from the same arithmetic as the app's: for one lesson of three that
        // is 1.0 / 3.0 * 100.0, and a rounded 33.3 would be reported.
        const double expected = m_progress.courseProgress.value(card.courseId);
        if (card.progress != expected)
            stale << QStringLiteral("home card %1: progress %2, expected %3").arg(card.courseId).arg(card.progress).arg(expected);
    }
    return stale;
}

QStringList FinalCheck::stale() const
{
    // Both provider checks dereference m_providers, so this comes first; the home lists are not
    // looked at in that case.
    if (!m_providers)
        return {QStringLiteral("providers: gone")};
    QStringList out;
    for (const QString &line : {catalogueProvider(), currentUserProvider()}) {
        if (!line.isEmpty())
            out << line;
    }
    return out + homeLists();
}

}  // namespace velnora::soak
