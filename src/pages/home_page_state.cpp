#include "pages/home_page_state.h"

#include "app/account_access.h"
#include "services/backend/failure.h"

namespace velnora {

HomePageState::HomePageState(QObject *parent) : QObject(parent) {}

void HomePageState::signOut()
{
    try {
        AccountAccess::current().signOut();
    } catch (const Failure &) {
        // Not reported on this screen.
    }
}

}  // namespace velnora
