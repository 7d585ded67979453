#include "backend/firebase/listen_stream.h"

#include "backend/firebase/firestore_status.h"
#include "backend/firebase/response_gate.h"

#include <mutex>
#include <thread>

namespace velnora::firebase {

namespace v1 = google::firestore::v1;

namespace {

// Codes that another attempt will not change.
bool isRefusal(grpc::StatusCode code)
{
    switch (code) {
    case grpc::StatusCode::INVALID_ARGUMENT:
    case grpc::StatusCode::NOT_FOUND:
    case grpc::StatusCode::ALREADY_EXISTS:
    case grpc::StatusCode::PERMISSION_DENIED:
    case grpc::StatusCode::FAILED_PRECONDITION:
    case grpc::StatusCode::ABORTED:
    case grpc::StatusCode::OUT_OF_RANGE:
    case grpc::StatusCode::UNIMPLEMENTED:
    case grpc::StatusCode::DATA_LOSS:
        return true;
    default:
        return false;
    }
}

}  // namespace

// One connection's call, shared between the stream and the connection's
// thread: the stream cancels through it, the thread publishes its context
// while the call runs and waits at the gate while the owning thread is
// behind with its responses.
struct ListenStream::Connection {
    std::mutex mutex;
    grpc::ClientContext *context = nullptr;
    ResponseGate gate{kMaxQueuedResponses};
    std::thread thread;

    // Under the mutex, so that a thread about to publish its context sees
    // the cancellation.
    void cancel()
    {
        std::lock_guard lock(mutex);
        gate.cancel();
        if (context)
            context->TryCancel();
    }
};

ListenStream::ListenStream(std::shared_ptr<const FirestoreConnection> connection, IdTokenSource tokens,
                           Handlers handlers, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_tokens(std::move(tokens)),
      m_handlers(std::move(handlers))
{
    m_retryTimer.setSingleShot(true);
    QObject::connect(&m_retryTimer, &QTimer::timeout, this, [this] { connectNow(false); });
}

ListenStream::~ListenStream()
{
    stop();
}

void ListenStream::start()
{
    if (m_started || m_stopped)
        return;
    m_started = true;
    connectNow(false);
}

void ListenStream::reconnect()
{
    if (!m_started || m_stopped)
        return;
    m_retryTimer.stop();
    m_silentAttempts = 0;
    m_delay = kFirstRetryDelay;
    connectNow(false);
}

void ListenStream::retryNow()
{
    if (!m_started || m_stopped || !m_retryTimer.isActive())
        return;
    m_retryTimer.stop();
    connectNow(false);
}

void ListenStream::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    ++m_generation;
    m_retryTimer.stop();
    endConnection();
}

void ListenStream::endConnection()
{
    const std::shared_ptr<Connection> connection = std::exchange(m_current, {});
    if (!connection)
        return;
    connection->cancel();
    if (connection->thread.joinable())
        connection->thread.join();
}

void ListenStream::fail(const Failure &failure)
{
    const auto failed = m_handlers.failed;
    stop();
    if (failed)
        failed(failure);
}

void ListenStream::connectNow(bool forceRefresh)
{
    if (m_stopped)
        return;
    endConnection();
    const quint64 generation = ++m_generation;
    m_gotResponse = false;
    m_tokens(forceRefresh)
        .then(this,
              [this, generation](QFuture<QString> token) {
                  if (generation != m_generation || m_stopped)
                      return;
                  try {
                      open(generation, token.result());
                  } catch (...) {
                      // No token now (the account service cannot be reached, say):
                      // as a connection that failed.
                      onEnded(generation, grpc::StatusCode::UNAVAILABLE, failureFrom(std::current_exception()));
                  }
              })
        .onCanceled(this, [this, generation] {
            if (generation == m_generation && !m_stopped)
                onEnded(generation, grpc::StatusCode::UNAVAILABLE,
                        Failure::backend(errc::Unavailable, QStringLiteral("No ID token for the call.")));
        });
}

void ListenStream::open(quint64 generation, const QString &token)
{
    if (m_handlers.connecting)
        m_handlers.connecting();
    if (generation != m_generation || m_stopped)
        return;

    v1::ListenRequest request;
    request.set_database(m_connection->database());
    *request.mutable_add_target() = m_handlers.target ? m_handlers.target() : v1::Target();

    auto connection = std::make_shared<Connection>();
    m_current = connection;
    connection->thread = std::thread([connection, firestore = m_connection, token, request, generation,
                                      receiver = this] {
        grpc::ClientContext context;
        firestore->prepare(context, token);
        {
            std::lock_guard lock(connection->mutex);
            if (connection->gate.isCancelled())
                return;
            connection->context = &context;
        }
        // The stream joins this thread before it goes, so receiver is alive;
        // events still queued for it then are dropped with it.
        auto call = firestore->stub().Listen(&context);
        if (call->Write(request)) {
            v1::ListenResponse response;
            while (call->Read(&response)) {
                if (!connection->gate.waitForRoom())
                    break;
                QMetaObject::invokeMethod(
                    receiver,
                    [receiver, connection, generation, response = std::move(response)] {
                        connection->gate.taken();
                        receiver->onResponse(generation, response);
                    },
                    Qt::QueuedConnection);
                response = v1::ListenResponse();
            }
        }
        const grpc::Status status = call->Finish();
        {
            std::lock_guard lock(connection->mutex);
            connection->context = nullptr;
        }
        QMetaObject::invokeMethod(
            receiver,
            [receiver, generation, status] {
                // A stream the service closed without an error is opened again too.
                receiver->onEnded(generation, status.ok() ? grpc::StatusCode::UNAVAILABLE : status.error_code(),
                                  status.ok() ? Failure::backend(errc::Unavailable,
                                                                 QStringLiteral("The listen stream was closed."))
                                              : failureFromStatus(status));
            },
            Qt::QueuedConnection);
    });
}

void ListenStream::onResponse(quint64 generation, const v1::ListenResponse &response)
{
    if (generation != m_generation || m_stopped)
        return;
    if (!m_gotResponse) {
        m_gotResponse = true;
        m_silentAttempts = 0;
        m_delay = kFirstRetryDelay;
        m_refreshedToken = false;
    }
    if (m_handlers.response)
        m_handlers.response(response);
}

void ListenStream::onEnded(quint64 generation, grpc::StatusCode code, const Failure &failure)
{
    if (generation != m_generation || m_stopped)
        return;
    endConnection();
    if (code == grpc::StatusCode::UNAUTHENTICATED) {
        if (m_refreshedToken)
            return fail(failure);
        m_refreshedToken = true;
        connectNow(true);
        return;
    }
    if (isRefusal(code))
        return fail(failure);
    retryLater(failure);
}

// Who retries a read. This stream retries its connection: a break (the
// link is down, the service unavailable, the stream closed, no ID token) is
// opened again here, resuming from the target's resume token, which only
// this layer holds. Once the listener has something to show, a break is
// never reported: the screens keep the last value, with the provider ready,
// and only the connection status says the store is cut off. Everything else
// is retried by the provider that listens (ProviderState), on the schedule
// the screens see (loading with the failure, 200 ms doubling to 6400 ms,
// failed after 10 retries), each retry a new stream with attempts of its
// own: a refusal, reported at once, and a stream that got no answer at all,
// reported after kMaxSilentAttempts quiet attempts, so that a blip at the
// start never reaches a screen as an error. The embedded store has no layer
// of its own; its stream failures go to the providers' rule directly.
void ListenStream::retryLater(const Failure &failure)
{
    if (!m_gotResponse && ++m_silentAttempts >= kMaxSilentAttempts && !m_keepTrying) {
        fail(Failure::backend(errc::Unavailable, failure.message()));
        return;
    }
    m_retryTimer.start(m_delay);
    m_delay = std::min(m_delay * 2, kMaxRetryDelay);
    if (m_handlers.broken)
        m_handlers.broken(failure);
}

}  // namespace velnora::firebase
