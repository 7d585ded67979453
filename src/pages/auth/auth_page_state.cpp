/*
 * Runs an asynchronous account call under a busy flag and brings its failures, whether thrown at
 * once or delivered by the future, to one handler. runBusy checks the attached flag before each
 * effect that follows the call, so a call ending after dispose changes nothing. authService throws
 * without a container, which becomes an ordinary failure when it is read inside the call.
 */
#include "pages/auth/auth_page_state.h"

#include "notices/notice_queue.h"

#include <QPointer>

namespace velnora {

AuthPageState::AuthPageState(QObject *parent) : QObject(parent) {}

void AuthPageState::setProviders(AppProviders *providers)
{
    if (providers == m_providers)
        return;
    m_providers = providers;
    emit providersChanged();
}

void AuthPageState::dispose()
{
    if (!m_attached)
        return;
    // Detaching is final: nothing sets the flag back to true.
    m_attached = false;
    emit attachedChanged();
}

QString AuthPageState::noticeText(const Failure &failure)
{
    // Each occurrence goes, but the space after it stays: "Exception: x" becomes " x".
    return failure.toString().remove(QStringLiteral("Exception:"));
}

void AuthPageState::setLoading(bool loading)
{
    if (_isLoading == loading)
        return;
    _isLoading = loading;
    emit isLoadingChanged();
}

void AuthPageState::runBusy(const std::function<QFuture<void>()> &call,
                            std::function<void(const Failure &)> onFailure)
{
    setLoading(true);
    QFuture<void> pending;
    try {
        pending = call();
    } catch (...) {
        // The call threw before giving a future, so no continuation will ever clear the busy flag;
        // it has to happen here.
        const Failure failure = failureFrom(std::current_exception());
        if (m_attached)
            onFailure(failure);
        if (m_attached)
            setLoading(false);
        return;
    }

    QPointer<AuthPageState> self(this);
    pending
        .then(this,
              [self, onFailure](QFuture<void> done) {
                  if (!self || !self->m_attached)
                      return;
                  try {
                      // The continuation takes the future itself, so it also runs after a failure,
                      // and this wait rethrows the stored exception without blocking.
                      done.waitForFinished();
                  } catch (...) {
                      onFailure(failureFrom(std::current_exception()));
                  }
                  // Both are checked again because onFailure may have led to the state being
                  // disposed of or destroyed.
                  if (self && self->m_attached)
                      self->setLoading(false);
              })
        .onCanceled(this, [self] {
            // Cancelled without a result or a failure: nothing to tell.
            if (self && self->m_attached)
                self->setLoading(false);
        });
}

AuthService *AuthPageState::authService() const
{
    if (!m_providers)
        throw Failure::service(QStringLiteral("Hesap hizmeti hazır değil."));
    return m_providers->authServiceProvider();
}

void AuthPageState::showFailureNotice(const QString &text, bool floating)
{
    NoticeOptions options;
    options.kind = Notice::Error;
    options.text = text;
    options.floating = floating;
    NoticeQueue::instance()->show(options);
}

}  // namespace velnora
