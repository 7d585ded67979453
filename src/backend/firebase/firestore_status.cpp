#include "backend/firebase/firestore_status.h"

namespace velnora::firebase {

QString statusCodeName(grpc::StatusCode code)
{
    switch (code) {
    case grpc::StatusCode::OK:
        return QStringLiteral("OK");
    case grpc::StatusCode::CANCELLED:
        return QStringLiteral("CANCELLED");
    case grpc::StatusCode::UNKNOWN:
        return QStringLiteral("UNKNOWN");
    case grpc::StatusCode::INVALID_ARGUMENT:
        return errc::InvalidArgument;
    case grpc::StatusCode::DEADLINE_EXCEEDED:
        return QStringLiteral("DEADLINE_EXCEEDED");
    case grpc::StatusCode::NOT_FOUND:
        return errc::NotFound;
    case grpc::StatusCode::ALREADY_EXISTS:
        return QStringLiteral("ALREADY_EXISTS");
    case grpc::StatusCode::PERMISSION_DENIED:
        return errc::PermissionDenied;
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
        return QStringLiteral("RESOURCE_EXHAUSTED");
    case grpc::StatusCode::FAILED_PRECONDITION:
        return QStringLiteral("FAILED_PRECONDITION");
    case grpc::StatusCode::ABORTED:
        return errc::Aborted;
    case grpc::StatusCode::OUT_OF_RANGE:
        return QStringLiteral("OUT_OF_RANGE");
    case grpc::StatusCode::UNIMPLEMENTED:
        return QStringLiteral("UNIMPLEMENTED");
    case grpc::StatusCode::INTERNAL:
        return errc::Internal;
    case grpc::StatusCode::UNAVAILABLE:
        return errc::Unavailable;
    case grpc::StatusCode::DATA_LOSS:
        return QStringLiteral("DATA_LOSS");
    case grpc::StatusCode::UNAUTHENTICATED:
        return QStringLiteral("UNAUTHENTICATED");
    case grpc::StatusCode::DO_NOT_USE:
        break;
    }
    return QStringLiteral("UNKNOWN");
}

QString wireStatusCodeName(int code)
{
    // Only a number within the codes may become a grpc::StatusCode.
    if (code < grpc::StatusCode::OK || code > grpc::StatusCode::UNAUTHENTICATED)
        return QStringLiteral("UNKNOWN");
    return statusCodeName(grpc::StatusCode(code));
}

Failure failureFromStatus(const grpc::Status &status)
{
    QString message = QString::fromStdString(status.error_message());
    if (message.isEmpty())
        message = QStringLiteral("The document store call failed.");
    return Failure::backend(statusCodeName(status.error_code()), message);
}

bool isUnreachable(const Failure &failure)
{
    static const QString deadline = QStringLiteral("DEADLINE_EXCEEDED");
    static const QString network = QStringLiteral("NETWORK_ERROR");
    return failure.kind() == Failure::Kind::Backend
           && (failure.code() == errc::Unavailable || failure.code() == deadline || failure.code() == network);
}

}  // namespace velnora::firebase
