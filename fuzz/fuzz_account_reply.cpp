// The account service's replies: the first two bytes pick the HTTP status
// (big-endian), the rest is the body, read as the answer to a sign-in and to
// a token refresh. A reply gives a complete grant or a failure, and no
// failure text holds the API key.

#include "backend/firebase/identity_toolkit_client.h"

#include "fuzz/fuzz_support.h"

#include <QDeadlineTimer>

#include <chrono>

using namespace velnora;
using namespace velnora::firebase;

namespace {

const QString kApiKey = QStringLiteral("AIzaSyFuzzKey-0123456789abcdefghij");

void checkResult(const GrantResult &result)
{
    if (result.failure) {
        fuzz::check(result.failure->kind() == Failure::Kind::Backend, "a refusal is a backend failure");
        const QString text = result.failure->toString();
        fuzz::check(!text.contains(kApiKey), "a failure does not hold the API key", text);
        fuzz::check(!result.failure->codeText().isEmpty(), "a failure has a code", text);
        return;
    }
    const TokenGrant &grant = result.grant;
    fuzz::check(!grant.uid.isEmpty() && !grant.idToken.isEmpty() && !grant.refreshToken.isEmpty(),
                "a grant has the account and its tokens");
    fuzz::check(grant.expiresInSeconds > 0, "a grant's tokens have a lifetime");
    // As the session keeps it.
    QDeadlineTimer expiry;
    expiry.setRemainingTime(std::chrono::seconds(grant.expiresInSeconds));
    fuzz::check(!expiry.hasExpired(), "a granted token has not expired yet");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int status = data[0] << 8 | data[1];
    const QByteArray body = fuzz::bytesOf(data + 2, size - 2);
    checkResult(IdentityToolkitClient::parsePasswordReply(status, body, QStringLiteral("ogrenci@velnora.com"), kApiKey));
    checkResult(IdentityToolkitClient::parseRefreshReply(status, body, kApiKey));
    return 0;
}
