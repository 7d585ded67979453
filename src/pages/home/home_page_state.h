#pragma once

#include "models/course_data_model.h"
#include "models/user_model.h"
#include "pages/home/course_card_list_model.h"
#include "pages/home/course_card_view.h"
#include "providers/app_providers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velnora {

// What the home screen draws, derived from the signed-in user's profile and
// the catalogue each time either provider changes. The page creates one,
// hands it the provider container it was given, and binds to it; nothing
// here outlives the current derivation. Without a container it shows
// Loading.
//
// The content shown is decided from the top:
//   profile carries a failure         -> ProfileFailed ("Hata: " + its text)
//   profile has no value yet          -> Loading (also while it restarts)
//   profile is none                   -> NoProfile
//   catalogue carries a failure       -> CatalogueFailed
//   catalogue has no value yet        -> CatalogueLoading
//   otherwise                         -> Courses
// A provider that restarts (loading again, still carrying its old value)
// counts as having no value; a failure is shown even over an earlier value.
class HomePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Where the profile, the catalogue and the account service come from.
    Q_PROPERTY(velnora::AppProviders *providers READ providers WRITE setProviders NOTIFY providersChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(QString greetingName READ greetingName NOTIFY contentChanged)
    // The four lists as models with one stable row per course: the badges
    // (one per completed course, carrying only its courseId and title) and
    // the cards (see UnifiedCourseCard::viewData) of the three places. A new
    // profile or catalogue touches only the rows whose course it changed.
    Q_PROPERTY(velnora::CourseCardListModel *badgeModel READ badgeModel CONSTANT)
    Q_PROPERTY(velnora::CourseCardListModel *inProgressModel READ inProgressModel CONSTANT)
    Q_PROPERTY(velnora::CourseCardListModel *completedModel READ completedModel CONSTANT)
    Q_PROPERTY(velnora::CourseCardListModel *catalogueModel READ catalogueModel CONSTANT)

public:
    enum Content { Loading, ProfileFailed, NoProfile, CatalogueLoading, CatalogueFailed, Courses };
    Q_ENUM(Content)

    // Shows Loading until it is given a container.
    explicit HomePageState(QObject *parent = nullptr);
    // Watches the providers of `providers`.
    HomePageState(AppProviders *providers, QObject *parent);

    AppProviders *providers() const { return m_providers; }
    // Watches another container's providers instead.
    void setProviders(AppProviders *providers);

    Content content() const { return m_content; }
    // "Hata: " followed by the profile failure's text form; empty otherwise.
    QString errorText() const { return m_errorText; }
    QString greetingName() const { return m_greetingName; }
    CourseCardListModel *badgeModel() const { return m_badges; }
    CourseCardListModel *inProgressModel() const { return m_inProgress; }
    CourseCardListModel *completedModel() const { return m_completed; }
    CourseCardListModel *catalogueModel() const { return m_catalogue; }
    QList<CourseCardView> badges() const { return m_badges->cards(); }
    QList<CourseCardView> inProgressCards() const { return m_inProgress->cards(); }
    QList<CourseCardView> completedCards() const { return m_completed->cards(); }
    QList<CourseCardView> catalogueCards() const { return m_catalogue->cards(); }

    // Reads the account service and signs out without waiting. The outcome
    // is not shown; the router's guard leaves the screen after a sign-out.
    Q_INVOKABLE void signOut();
    // The catalogue grid for an available width: {columns, tileWidth,
    // tileHeight}.
    Q_INVOKABLE QVariantMap gridLayout(qreal availableWidth) const;

signals:
    void providersChanged();
    void contentChanged();
    // A list's rows changed (besides what its model announces row by row).
    void badgesChanged();
    void inProgressCardsChanged();
    void completedCardsChanged();
    void catalogueCardsChanged();

private:
    void derive();
    // Brings the four lists to the profile and catalogue. A profile that
    // changed under the same catalogue touches only the catalogue cards of
    // the courses whose start or progress changed; the strips and the shelf
    // are then taken from the catalogue's cards.
    void showCourses(const UserModel &profile, const QList<CourseData> &catalogue);
    void showNoCourses();
    bool refreshCatalogueCards(const UserModel &profile, const QList<CourseData> &catalogue);

    QPointer<AppProviders> m_providers;
    QMetaObject::Connection m_userConnection;
    QMetaObject::Connection m_coursesConnection;
    Content m_content = Loading;
    QString m_errorText;
    QString m_greetingName;
    CourseCardListModel *m_badges;
    CourseCardListModel *m_inProgress;
    CourseCardListModel *m_completed;
    CourseCardListModel *m_catalogue;
    // What the catalogue's cards were made from, and each course's row.
    std::optional<UserModel> m_shownProfile;
    QList<CourseData> m_shownCatalogue;
    QHash<QString, int> m_catalogueRows;
};

}  // namespace velnora
