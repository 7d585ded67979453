/*
 * Turns the results of gRPC calls into the app's own failures. A failed call's status goes through
 * failureFromStatus, which leaves the choice of code to statusErrc; a bare number from a message
 * enters by wireStatusErrc and reaches the same table once its range is checked. isUnreachable
 * then tells the client which failures allow an answer from the cache and count as being cut off.
 */
#include "backend/firebase/firestore_status.h"

namespace velnora::firebase {

errc statusErrc(grpc::StatusCode code)
{
    switch (code) {
    case grpc::StatusCode::CANCELLED:
        return errc::Cancelled;
    case grpc::StatusCode::INVALID_ARGUMENT:
        return errc::InvalidArgument;
    case grpc::StatusCode::DEADLINE_EXCEEDED:
        return errc::DeadlineExceeded;
    case grpc::StatusCode::NOT_FOUND:
        return errc::NotFound;
    case grpc::StatusCode::ALREADY_EXISTS:
        return errc::AlreadyExists;
    case grpc::StatusCode::PERMISSION_DENIED:
        return errc::PermissionDenied;
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
        return errc::ResourceExhausted;
    case grpc::StatusCode::FAILED_PRECONDITION:
        return errc::FailedPrecondition;
    case grpc::StatusCode::ABORTED:
        return errc::Aborted;
    case grpc::StatusCode::OUT_OF_RANGE:
        return errc::OutOfRange;
    case grpc::StatusCode::UNIMPLEMENTED:
        return errc::Unimplemented;
    case grpc::StatusCode::INTERNAL:
        return errc::Internal;
    case grpc::StatusCode::UNAVAILABLE:
        return errc::Unavailable;
    case grpc::StatusCode::DATA_LOSS:
        return errc::DataLoss;
    case grpc::StatusCode::UNAUTHENTICATED:
        return errc::Unauthenticated;
    // These share the fallback below. With no default label, a compiler that checks enum switches
    // can report a code nobody handles.
    case grpc::StatusCode::OK:
    case grpc::StatusCode::UNKNOWN:
    case grpc::StatusCode::DO_NOT_USE:
        break;
    }
    return errc::Unknown;
}

errc wireStatusErrc(int code)
{
    // Only a number within the codes may become a grpc::StatusCode.
    if (code < grpc::StatusCode::OK || code > grpc::StatusCode::UNAUTHENTICATED)
        return errc::Unknown;
    // For example, 7 gives errc::PermissionDenied, while -1 and 17 have already left as
    // errc::Unknown.
    return statusErrc(grpc::StatusCode(code));
}

// Meant for a status that failed: an OK one would still come back as a failure, with
// errc::Unknown.
Failure failureFromStatus(const grpc::Status &status)
{
    QString message = QString::fromStdString(status.error_message());
    if (message.isEmpty())
        message = QStringLiteral("The document store call failed.");
    return Failure::backend(statusErrc(status.error_code()), message);
}

bool isUnreachable(const Failure &failure)
{
    return isConnectionFailure(failure);
}

}  // namespace velnora::firebase
