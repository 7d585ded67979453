#pragma once

#include "backend/firebase/firestore_connection.h"
#include "core/failure.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace velnora::firebase {

// The contexts of the document store calls under way, so that closing the
// client can cancel them all. Shared with the worker threads.
class CallRegistry {
public:
    // False once the client is closing.
    bool add(grpc::ClientContext *context);
    void remove(grpc::ClientContext *context);
    // Cancels every call under way and refuses new ones.
    void close();

private:
    std::mutex m_mutex;
    std::set<grpc::ClientContext *> m_contexts;
    bool m_closed = false;
};

// What one job on a worker thread uses: the connection and a fresh context
// per call (a context serves one call only), each with the token, the
// routing headers and the deadline, and each cancelled when the client
// closes.
class CallScope {
public:
    CallScope(const FirestoreConnection &connection, QString token, CallRegistry &registry,
              std::chrono::milliseconds deadline);
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

    const FirestoreConnection &connection() const { return m_connection; }
    // A new context for one call; throws clientClosed() once the client is
    // closing.
    grpc::ClientContext &context();

private:
    const FirestoreConnection &m_connection;
    QString m_token;
    CallRegistry &m_registry;
    std::chrono::milliseconds m_deadline;
    std::vector<std::unique_ptr<grpc::ClientContext>> m_contexts;
};

// The failure of calls made after the client has been closed: UNAVAILABLE.
Failure clientClosed();

}  // namespace velnora::firebase
