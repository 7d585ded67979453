#include "core/failure.h"

#include <QStringList>

namespace velnora {

Failure::Failure(Kind kind, QString code, QString message)
    : m_kind(kind), m_code(std::move(code)), m_message(std::move(message))
{
    m_what = toString().toUtf8();
}

Failure Failure::backend(const QString &code, const QString &message)
{
    return Failure(Kind::Backend, code, message);
}

Failure Failure::type(const QString &message)
{
    return Failure(Kind::Type, QString(), message);
}

Failure Failure::service(const QString &message)
{
    return Failure(Kind::Service, QString(), message);
}

QString Failure::toString() const
{
    switch (m_kind) {
    case Kind::Service:
        return QStringLiteral("Exception: ") + m_message;
    case Kind::Type:
        return QStringLiteral("TypeError: ") + m_message;
    case Kind::Backend:
        if (m_code.isEmpty() || m_message.startsWith(m_code))
            return m_message;
        if (m_message.isEmpty())
            return m_code;
        return u'[' + m_code + QStringLiteral("] ") + m_message;
    }
    return m_message;
}

const char *Failure::what() const noexcept
{
    return m_what.constData();
}

Failure failureFrom(const std::exception_ptr &e)
{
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

bool isConnectionFailure(const Failure &failure)
{
    static const QStringList codes{errc::Unavailable, QStringLiteral("DEADLINE_EXCEEDED"),
                                   QStringLiteral("NETWORK_ERROR")};
    return failure.kind() == Failure::Kind::Backend && codes.contains(failure.code());
}

QString screenText(const Failure &failure)
{
    if (isConnectionFailure(failure))
        return QStringLiteral("Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin.");
    return failure.toString();
}

}  // namespace velnora
