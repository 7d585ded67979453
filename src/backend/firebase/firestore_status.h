#pragma once

#include "core/failure.h"

#include <grpcpp/support/status.h>

namespace velnora::firebase {

// The failure code of a status code: errc::PermissionDenied,
// errc::NotFound, errc::Unavailable, … (errc::Unknown for OK, which is no
// failure).
errc statusErrc(grpc::StatusCode code);
// The same for a code as a message carries it (google.rpc.Status): any
// number, errc::Unknown for one that is no status code.
errc wireStatusErrc(int code);

// A failed call as the app sees it: a backend failure with the status
// code and the service's message.
Failure failureFromStatus(const grpc::Status &status);

// Failures that mean the service could not be reached (as opposed to a
// refusal): the one-time read then answers from the local cache.
bool isUnreachable(const Failure &failure);

}  // namespace velnora::firebase
