/*
 * Lets one thread cancel calls that worker threads are blocked in. Each context is registered
 * before CallScope hands it out and removed when the scope ends. One mutex covers the set and the
 * closed flag, so a context is either cancelled by close() or refused by add().
 */
#include "backend/firebase/firestore_call_scope.h"

namespace velnora::firebase {

bool CallRegistry::add(grpc::ClientContext *context)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    m_contexts.insert(context);
    return true;
}

void CallRegistry::remove(grpc::ClientContext *context)
{
    std::lock_guard lock(m_mutex);
    m_contexts.erase(context);
}

void CallRegistry::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    for (grpc::ClientContext *context : m_contexts)
        context->TryCancel();
}

CallScope::CallScope(const FirestoreConnection &connection, QString token, CallRegistry &registry,
                     std::chrono::milliseconds deadline)
    : m_connection(connection), m_token(std::move(token)), m_registry(registry), m_deadline(deadline)
{
}

CallScope::~CallScope()
{
    // The registry holds bare pointers, so they must leave it before m_contexts frees the
    // contexts.
    for (const auto &context : m_contexts)
        m_registry.remove(context.get());
}

grpc::ClientContext &CallScope::context()
{
    auto context = std::make_unique<grpc::ClientContext>();
    m_connection.prepare(*context, m_token, m_deadline);
    // A refused context is in neither list and is freed by the throw.
    if (!m_registry.add(context.get()))
        throw clientClosed();
    m_contexts.push_back(std::move(context));
    return *m_contexts.back();
}

Failure clientClosed()
{
    return Failure::backend(errc::Unavailable, QStringLiteral("The document store client has been closed."));
}

}  // namespace velnora::firebase
