#pragma once

#include <QFuture>
#include <QString>

namespace velnora {

// The account operations the shell's screens call. Stands in for the
// provider container until the account service is wired in.
class AccountAccess {
public:
    virtual ~AccountAccess() = default;
    virtual QFuture<void> signIn(const QString &username, const QString &password) = 0;
    virtual QFuture<void> signUp(const QString &username, const QString &password) = 0;
    virtual QFuture<void> signOut() = 0;

    // The installed one; throws a Failure when there is none.
    static AccountAccess &current();
    static void install(AccountAccess *access);
};

}  // namespace velnora
