#pragma once

#include <QException>
#include <QString>

namespace velnora {

// A failure as the system passes it around: thrown through futures, carried
// by stream error events. The kind decides how the providers treat it: a
// type failure (a document that does not decode) is a programming-error kind
// of failure and is never retried; a backend failure may be transient.
class Failure : public QException {
public:
    enum class Kind {
        Backend,  // the document store or the account service refused or failed
        Type,     // a document value of the wrong kind met while decoding
        Service,  // a service's own message for the user
    };

    Failure(Kind kind, QString code, QString message);

    static Failure backend(const QString &code, const QString &message);
    static Failure type(const QString &message);
    static Failure service(const QString &message);

    Kind kind() const { return m_kind; }
    bool isType() const { return m_kind == Kind::Type; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }

    // The text form: "Exception: <message>" for a service failure,
    // "TypeError: <message>" for a type failure, and for a backend failure the
    // service's message, prefixed with its code when the message does not
    // start with it ("EMAIL_EXISTS", "[permission-denied] ...").
    QString toString() const;

    const char *what() const noexcept override;
    void raise() const override { throw *this; }
    Failure *clone() const override { return new Failure(*this); }

private:
    Kind m_kind;
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

// Error codes the backends use, named as the hosted services name them.
namespace errc {
inline const QString PermissionDenied = QStringLiteral("PERMISSION_DENIED");
inline const QString NotFound = QStringLiteral("NOT_FOUND");
inline const QString Aborted = QStringLiteral("ABORTED");
inline const QString Unavailable = QStringLiteral("UNAVAILABLE");
inline const QString InvalidArgument = QStringLiteral("INVALID_ARGUMENT");
inline const QString Internal = QStringLiteral("INTERNAL");
inline const QString EmailExists = QStringLiteral("EMAIL_EXISTS");
inline const QString WeakPassword = QStringLiteral("WEAK_PASSWORD");
inline const QString InvalidEmail = QStringLiteral("INVALID_EMAIL");
inline const QString MissingPassword = QStringLiteral("MISSING_PASSWORD");
inline const QString InvalidLoginCredentials = QStringLiteral("INVALID_LOGIN_CREDENTIALS");
}  // namespace errc

// A failure to reach the service at all (UNAVAILABLE, DEADLINE_EXCEEDED,
// NETWORK_ERROR), as opposed to an answer that refused.
bool isConnectionFailure(const Failure &failure);

// What a screen says after "Hata: ": for a connection failure a plain
// Turkish sentence (the transport's own text belongs in the log), else the
// text form.
QString screenText(const Failure &failure);

// The failure held by an exception pointer: a Failure as it is, anything else
// as a backend failure with the exception's own text.
Failure failureFrom(const std::exception_ptr &e);

}  // namespace velnora
