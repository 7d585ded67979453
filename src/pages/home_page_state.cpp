#include "pages/home_page_state.h"

#include "providers/app_providers.h"
#include "services/backend/failure.h"

namespace velnora {

HomePageState::HomePageState(QObject *parent) : QObject(parent) {}

void HomePageState::signOut()
{
    // A failure is not reported on this screen.
    if (AppProviders *providers = AppProviders::instance())
        providers->authServiceProvider()->signOut();
}

}  // namespace velnora
