#pragma once

// The end of a soak run: once the writer has left its known final state,
// every watch the app holds must show it. FinalCheck compares what each of
// them carries now with that state.

#include "models/course_data_model.h"
#include "models/user_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace velnora {
class AppProviders;
class HomePageState;
}  // namespace velnora

namespace velnora::soak {

class FinalCheck {
public:
    // catalogue: the final catalogue as the app decodes it, sorted by id;
    // progress: a profile carrying the final progress maps.
    FinalCheck(AppProviders *providers, HomePageState *home, QList<CourseData> catalogue, UserModel progress);

    // One line per watch that does not show the final state yet (empty when
    // all do): the catalogue provider, the current-user provider and the
    // home screen's four lists.
    QStringList stale() const;

private:
    QString catalogueProvider() const;
    QString currentUserProvider() const;
    QStringList homeLists() const;

    QPointer<AppProviders> m_providers;
    QPointer<HomePageState> m_home;
    QList<CourseData> m_catalogue;
    UserModel m_progress;
};

}  // namespace velnora::soak
