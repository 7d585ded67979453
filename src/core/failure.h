#pragma once

#include <QException>
#include <QString>

namespace velnora {

// The codes of backend failures that the system tells apart, named as the
// hosted services name them: the document store's status codes and the
// account service's refusals. A code the services give that is not named
// here is errc::Other; the failure still carries its text.
enum class errc {
    Other,
    Cancelled,
    Unknown,
    InvalidArgument,
    DeadlineExceeded,
    NotFound,
    AlreadyExists,
    PermissionDenied,
    ResourceExhausted,
    FailedPrecondition,
    Aborted,
    OutOfRange,
    Unimplemented,
    Internal,
    Unavailable,
    DataLoss,
    Unauthenticated,
    NetworkError,
    EmailExists,
    WeakPassword,
    InvalidEmail,
    MissingPassword,
    InvalidLoginCredentials,
    TokenExpired,
    UserDisabled,
    UserNotFound,
    InvalidRefreshToken,
};

// The code's text as the services spell it ("PERMISSION_DENIED",
// "EMAIL_EXISTS"); empty for errc::Other.
QString errcText(errc code);
// The code a text names; errc::Other for any other text.
errc errcFromText(QStringView text);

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

    static Failure backend(errc code, const QString &message);
    // A code as the service gave it, named by errc or not.
    static Failure backend(const QString &code, const QString &message);
    static Failure type(const QString &message);
    static Failure service(const QString &message);

    Kind kind() const { return m_kind; }
    bool isType() const { return m_kind == Kind::Type; }
    errc code() const { return m_code; }
    // The code as the service spells it; empty for a type or service failure.
    const QString &codeText() const { return m_codeText; }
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
    Failure(Kind kind, errc code, QString codeText, QString message);

    Kind m_kind;
    errc m_code;
    QString m_codeText;
    QString m_message;
    QByteArray m_what;
};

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
