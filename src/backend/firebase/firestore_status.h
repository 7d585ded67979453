#pragma once

#include "core/failure.h"

#include <grpcpp/support/status.h>

namespace velnora::firebase {

// The name the document store gives a status code: "PERMISSION_DENIED",
// "NOT_FOUND", "UNAVAILABLE", …
QString statusCodeName(grpc::StatusCode code);
// The same for a code as a message carries it (google.rpc.Status): any
// number, "UNKNOWN" for one that is no status code.
QString wireStatusCodeName(int code);

// A failed call as the app sees it: a backend failure with the status
// code's name and the service's message.
Failure failureFromStatus(const grpc::Status &status);

// Failures that mean the service could not be reached (as opposed to a
// refusal): the one-time read then answers from the local cache.
bool isUnreachable(const Failure &failure);

}  // namespace velnora::firebase
