#pragma once

#include "backend/firebase/firestore_connection.h"
#include "core/failure.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace velnora::firebase {

// One Listen stream of the document store for one target, kept open until
// stopped. Each connection runs its blocking call on a thread of its own;
// responses are handed over on the thread that owns the stream (the UI
// thread).
//
// When a connection breaks it is opened again (with the target as the
// handlers then give it, so a resume token can be added) after a delay of
// kFirstRetryDelay, doubling up to kMaxRetryDelay; a connection that
// delivered a response starts the delays over. Until the listener has
// something to show (setKeepTrying), kMaxSilentAttempts connections in a
// row that end without any response fail the stream with UNAVAILABLE; from
// then on it keeps trying for as long as it runs, and retryNow() cuts a
// pending wait short (the network came back). A refusal (PERMISSION_DENIED,
// INVALID_ARGUMENT, …) fails it at once; UNAUTHENTICATED is first retried
// once with a refreshed token.
//
// Responses wait for the owning thread in a queue of at most
// kMaxQueuedResponses; the connection's thread stops reading while it is
// full, so a slow UI thread holds back the server instead of the memory
// growing.
class ListenStream : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstRetryDelay{250};
    static constexpr std::chrono::milliseconds kMaxRetryDelay{60000};
    static constexpr int kMaxSilentAttempts = 4;
    static constexpr int kMaxQueuedResponses = 64;

    struct Handlers {
        // The target to listen to on the next connection.
        std::function<google::firestore::v1::Target()> target;
        // A new connection is opening; no response of an earlier one follows.
        std::function<void()> connecting;
        std::function<void(const google::firestore::v1::ListenResponse &)> response;
        // The stream has ended for good; no handler is called afterwards.
        std::function<void(const Failure &)> failed;
        // A connection ended without a refusal and another will be tried;
        // failure says why (the link is down, the service unavailable).
        std::function<void(const Failure &)> broken = {};
    };

    ListenStream(std::shared_ptr<const FirestoreConnection> connection, IdTokenSource tokens, Handlers handlers,
                 QObject *parent = nullptr);
    // Stops the stream.
    ~ListenStream() override;

    void start();
    // Drops the current connection and opens a new one at once (after an
    // existence-filter mismatch, or with the credentials of a new account).
    void reconnect();
    // Ends the stream: cancels the call and waits for its thread. No handler
    // is called afterwards.
    void stop();

    // Never fail for want of an answer; keep retrying in the background.
    void setKeepTrying(bool keepTrying) { m_keepTrying = keepTrying; }
    // A retry that waits is made now (the network is back).
    void retryNow();
    // The delay before the next retry, should the current connection break.
    std::chrono::milliseconds nextRetryDelay() const { return m_delay; }

private:
    struct Connection;

    void connectNow(bool forceRefresh);
    void open(quint64 generation, const QString &token);
    void onResponse(quint64 generation, const google::firestore::v1::ListenResponse &response);
    void onEnded(quint64 generation, grpc::StatusCode code, const Failure &failure);
    void retryLater(const Failure &failure);
    void endConnection();
    void fail(const Failure &failure);

    std::shared_ptr<const FirestoreConnection> m_connection;
    IdTokenSource m_tokens;
    Handlers m_handlers;
    std::shared_ptr<Connection> m_current;
    QTimer m_retryTimer;
    quint64 m_generation = 0;
    bool m_started = false;
    bool m_stopped = false;
    bool m_gotResponse = false;
    bool m_refreshedToken = false;
    bool m_keepTrying = false;
    int m_silentAttempts = 0;
    std::chrono::milliseconds m_delay = kFirstRetryDelay;
};

}  // namespace velnora::firebase
