/*
 * Builds failures from codes, texts and caught exceptions, and turns them into text. One table
 * translates between a code and its text in both directions, and the two backend factories use it
 * so that a failure carries both forms. The factories all end in the private constructor, which
 * renders the text form once and keeps it for what(). For a screen, the failure's kind and code
 * decide whether its own text is shown or a fixed sentence about the connection.
 */
#include "core/failure.h"

namespace velnora {

namespace {

struct ErrcName {
    errc code;
    QStringView text;
};

// Every code with its text: the one place where the texts are spelled.
constexpr ErrcName kErrcNames[] = {
    {errc::Cancelled, u"CANCELLED"},
    {errc::Unknown, u"UNKNOWN"},
    {errc::InvalidArgument, u"INVALID_ARGUMENT"},
    {errc::DeadlineExceeded, u"DEADLINE_EXCEEDED"},
    {errc::NotFound, u"NOT_FOUND"},
    {errc::AlreadyExists, u"ALREADY_EXISTS"},
    {errc::PermissionDenied, u"PERMISSION_DENIED"},
    {errc::ResourceExhausted, u"RESOURCE_EXHAUSTED"},
    {errc::FailedPrecondition, u"FAILED_PRECONDITION"},
    {errc::Aborted, u"ABORTED"},
    {errc::OutOfRange, u"OUT_OF_RANGE"},
    {errc::Unimplemented, u"UNIMPLEMENTED"},
    {errc::Internal, u"INTERNAL"},
    {errc::Unavailable, u"UNAVAILABLE"},
    {errc::DataLoss, u"DATA_LOSS"},
    {errc::Unauthenticated, u"UNAUTHENTICATED"},
    {errc::NetworkError, u"NETWORK_ERROR"},
    {errc::EmailExists, u"EMAIL_EXISTS"},
    {errc::WeakPassword, u"WEAK_PASSWORD"},
    {errc::InvalidEmail, u"INVALID_EMAIL"},
    {errc::MissingPassword, u"MISSING_PASSWORD"},
    {errc::InvalidLoginCredentials, u"INVALID_LOGIN_CREDENTIALS"},
    {errc::TokenExpired, u"TOKEN_EXPIRED"},
    {errc::UserDisabled, u"USER_DISABLED"},
    {errc::UserNotFound, u"USER_NOT_FOUND"},
    {errc::InvalidRefreshToken, u"INVALID_REFRESH_TOKEN"},
};

}  // namespace

QString errcText(errc code)
{
    for (const ErrcName &name : kErrcNames) {
        if (name.code == code)
            return name.text.toString();
    }
    // Reached by errc::Other, which has no row in the table.
    return QString();
}

errc errcFromText(QStringView text)
{
    for (const ErrcName &name : kErrcNames) {
        if (name.text == text)
            return name.code;
    }
    return errc::Other;
}

Failure::Failure(Kind kind, errc code, QString codeText, QString message)
    : m_kind(kind), m_code(code), m_codeText(std::move(codeText)), m_message(std::move(message))
{
    // toString() reads the other members, so this runs after they are set. The bytes are kept
    // because what() returns a pointer into them.
    m_what = toString().toUtf8();
}

Failure Failure::backend(errc code, const QString &message)
{
    return Failure(Kind::Backend, code, errcText(code), message);
}

// The comparison with the table is exact: "permission-denied" matches no row, so the code becomes
// errc::Other while codeText() still gives "permission-denied".
Failure Failure::backend(const QString &code, const QString &message)
{
    return Failure(Kind::Backend, errcFromText(code), code, message);
}

Failure Failure::type(const QString &message)
{
    return Failure(Kind::Type, errc::Other, QString(), message);
}

Failure Failure::service(const QString &message)
{
    return Failure(Kind::Service, errc::Other, QString(), message);
}

QString Failure::toString() const
{
    switch (m_kind) {
    case Kind::Service:
        return QStringLiteral("Exception: ") + m_message;
    case Kind::Type:
        return QStringLiteral("TypeError: ") + m_message;
    case Kind::Backend:
        // NOT_FOUND with "no document" gives "[NOT_FOUND] no document"; a message that already
        // begins with the code is not given it twice.
        if (m_codeText.isEmpty() || m_message.startsWith(m_codeText))
            return m_message;
        if (m_message.isEmpty())
            return m_codeText;
        return u'[' + m_codeText + QStringLiteral("] ") + m_message;
    }
    return m_message;
}

const char *Failure::what() const noexcept
{
    return m_what.constData();
}

Failure failureFrom(const std::exception_ptr &e)
{
    // Rethrowing is how the held type is found, so e must not be null. Failure is itself a
    // std::exception and has to be caught first, or its kind and code would be replaced by
    // errc::Internal.
    try {
        std::rethrow_exception(e);
    } catch (const Failure &f) {
        return f;
    } catch (const std::exception &other) {
        return Failure::backend(errc::Internal, QString::fromUtf8(other.what()));
    } catch (...) {
        return Failure::backend(errc::Internal, QStringLiteral("unknown failure"));
    }
}

// A backend failure made from the text "UNAVAILABLE" counts too, since its code was looked up when
// it was built.
bool isConnectionFailure(const Failure &failure)
{
    const errc code = failure.code();
    return failure.kind() == Failure::Kind::Backend
           && (code == errc::Unavailable || code == errc::DeadlineExceeded || code == errc::NetworkError);
}

QString screenText(const Failure &failure)
{
    if (isConnectionFailure(failure))
        return QStringLiteral("Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin.");
    return failure.toString();
}

}  // namespace velnora
