#include "backend/firebase/firestore_connection.h"

#include "backend/document_path.h"

#include <QtNetwork/qtnetworkglobal.h>
#if QT_CONFIG(ssl)
#include <QSslCertificate>
#include <QSslConfiguration>
#endif

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <algorithm>

namespace velnora::firebase {

namespace {

// gRPC's own reconnection waits up to two minutes between attempts by
// default; a desktop client coming back from a network outage should not.
// The least time a connection attempt is given stays gRPC's 20 s (it is set
// by the same "minimum backoff" argument): setting up a connection takes
// several round trips, which on a slow link outlast a quarter second.
constexpr int kFirstReconnectBackoffMs = 250;
constexpr int kMaxReconnectBackoffMs = 8000;

// The certificate authorities this machine trusts (the system store, also on
// Windows), in PEM; empty when Qt has no TLS backend, and gRPC then uses its
// own defaults.
std::string systemRootCertificates()
{
    std::string pem;
#if QT_CONFIG(ssl)
    const QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
    for (const QSslCertificate &root : roots)
        pem += root.toPem().toStdString();
#endif
    return pem;
}

}  // namespace

FirestoreConnection::FirestoreConnection(const FirebaseEndpoints &endpoints)
    : m_database(endpoints.databaseName().toStdString()),
      m_documentsRoot(endpoints.documentsRoot().toStdString()),
      m_sendsTokens(endpoints.firestoreUsesTls || endpoints.authEmulated)
{
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, kFirstReconnectBackoffMs);
    args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, kMaxReconnectBackoffMs);
    // Listen streams may say nothing for hours; pings keep finding out
    // whether the other end is still there, also while no data flows.
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, endpoints.keepaliveIntervalMs);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, std::max(endpoints.keepaliveIntervalMs / 2, 200));
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    args.SetUserAgentPrefix("velnora-desktop");
    std::shared_ptr<grpc::ChannelCredentials> credentials;
    if (endpoints.firestoreUsesTls) {
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = systemRootCertificates();
        credentials = grpc::SslCredentials(tls);
    } else {
        credentials = grpc::InsecureChannelCredentials();
    }
    m_channel = grpc::CreateCustomChannel(endpoints.firestoreTarget.toStdString(), credentials, args);
    m_stub = google::firestore::v1::Firestore::NewStub(m_channel);
}

std::string FirestoreConnection::documentName(const QString &path) const
{
    return m_documentsRoot + '/' + path.toStdString();
}

std::string FirestoreConnection::parentName(const QString &collectionPath) const
{
    const QString parent = docpath::parentOf(collectionPath);
    return parent.isEmpty() ? m_documentsRoot : documentName(parent);
}

void FirestoreConnection::prepare(grpc::ClientContext &context, const QString &idToken,
                                  std::chrono::milliseconds deadline) const
{
    if (m_sendsTokens && !idToken.isEmpty())
        context.AddMetadata("authorization", "Bearer " + idToken.toStdString());
    context.AddMetadata("google-cloud-resource-prefix", m_database);
    context.AddMetadata("x-goog-request-params", "database=" + m_database);
    if (deadline.count() > 0)
        context.set_deadline(std::chrono::system_clock::now() + deadline);
}

}  // namespace velnora::firebase
