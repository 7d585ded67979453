// Failure codes and their texts, and the text forms of failures.

#include "core/failure.h"
#include "support/test_support.h"

#include <QTest>

using namespace velnora;

// Qt Test runs a slot such as codeTexts once for each row made by the slot of the same name ending
// in _data, and QFETCH picks that row's values by column name and type. Adding a case therefore
// means adding a row, whose values must follow the order of the addColumn calls. The slots share
// no state, so they can run alone or in any order.
class TestFailure : public QObject {
    Q_OBJECT

private slots:
    void codeTexts_data();
    void codeTexts();
    void unnamedCodesKeepTheirText_data();
    void unnamedCodesKeepTheirText();
    void textForms_data();
    void textForms();
    void connectionFailures_data();
    void connectionFailures();
};

// Pairs named codes with their texts, to be checked in both directions. errc::Other has no row
// because it stands for texts that match no named code, so no single text belongs to it.
void TestFailure::codeTexts_data()
{
    QTest::addColumn<errc>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("cancelled") << errc::Cancelled << "CANCELLED";
    QTest::newRow("unknown") << errc::Unknown << "UNKNOWN";
    QTest::newRow("invalid argument") << errc::InvalidArgument << "INVALID_ARGUMENT";
    QTest::newRow("deadline exceeded") << errc::DeadlineExceeded << "DEADLINE_EXCEEDED";
    QTest::newRow("not found") << errc::NotFound << "NOT_FOUND";
    QTest::newRow("already exists") << errc::AlreadyExists << "ALREADY_EXISTS";
    QTest::newRow("permission denied") << errc::PermissionDenied << "PERMISSION_DENIED";
    QTest::newRow("resource exhausted") << errc::ResourceExhausted << "RESOURCE_EXHAUSTED";
    QTest::newRow("failed precondition") << errc::FailedPrecondition << "FAILED_PRECONDITION";
    QTest::newRow("aborted") << errc::Aborted << "ABORTED";
    QTest::newRow("out of range") << errc::OutOfRange << "OUT_OF_RANGE";
    QTest::newRow("unimplemented") << errc::Unimplemented << "UNIMPLEMENTED";
    QTest::newRow("internal") << errc::Internal << "INTERNAL";
    QTest::newRow("unavailable") << errc::Unavailable << "UNAVAILABLE";
    QTest::newRow("data loss") << errc::DataLoss << "DATA_LOSS";
    QTest::newRow("unauthenticated") << errc::Unauthenticated << "UNAUTHENTICATED";
    QTest::newRow("network error") << errc::NetworkError << "NETWORK_ERROR";
    QTest::newRow("email exists") << errc::EmailExists << "EMAIL_EXISTS";
    QTest::newRow("weak password") << errc::WeakPassword << "WEAK_PASSWORD";
    QTest::newRow("invalid email") << errc::InvalidEmail << "INVALID_EMAIL";
    QTest::newRow("missing password") << errc::MissingPassword << "MISSING_PASSWORD";
    QTest::newRow("invalid login credentials") << errc::InvalidLoginCredentials << "INVALID_LOGIN_CREDENTIALS";
    QTest::newRow("token expired") << errc::TokenExpired << "TOKEN_EXPIRED";
    QTest::newRow("user disabled") << errc::UserDisabled << "USER_DISABLED";
    QTest::newRow("user not found") << errc::UserNotFound << "USER_NOT_FOUND";
    QTest::newRow("invalid refresh token") << errc::InvalidRefreshToken << "INVALID_REFRESH_TOKEN";
}

void TestFailure::codeTexts()
{
    QFETCH(errc, code);
    QFETCH(QString, text);

    // The two lookups are checked against each other: NotFound must give NOT_FOUND, and NOT_FOUND
    // must lead back to NotFound. A spelling changed in only one direction fails here.
    QCOMPARE(errcText(code), text);
    QCOMPARE(errcFromText(text), code);

    // Made from the code or from the service's text, a failure is the same.
    const Failure fromCode = Failure::backend(code, QStringLiteral("refused"));
    // This overload gets only the text and has to find the code itself, while the one above gets
    // the code and has to find the text.
    const Failure fromText = Failure::backend(text, QStringLiteral("refused"));
    for (const Failure &failure : {fromCode, fromText}) {
        QCOMPARE(failure.kind(), Failure::Kind::Backend);
        QCOMPARE(failure.code(), code);
        QCOMPARE(failure.codeText(), text);
        // The text form is the code in brackets, a space and the message, for example "[NOT_FOUND]
        // refused".
        QCOMPARE(failure.toString(), u'[' + text + QStringLiteral("] refused"));
    }
}

// Texts that match no named code. The shown column is the whole text form, since an empty code
// changes its shape and it can't be built from the text in one way for all rows.
void TestFailure::unnamedCodesKeepTheirText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("a code of the account service") << "TOO_MANY_ATTEMPTS_TRY_LATER"
                                                   << "[TOO_MANY_ATTEMPTS_TRY_LATER] refused";
    QTest::newRow("another spelling") << "permission-denied" << "[permission-denied] refused";
    // The lookup is case-sensitive: NOT_FOUND is a named code, but not_found is not.
    QTest::newRow("lower case of a named code") << "not_found" << "[not_found] refused";
    // With an empty code the brackets are left out too, so the result is "refused" and not "[]
    // refused".
    QTest::newRow("none") << "" << "refused";
}

void TestFailure::unnamedCodesKeepTheirText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);

    // Other alone would lose what the service sent, so the failure has to keep the original text
    // beside the code; codeText() and toString() below both depend on that.
    QCOMPARE(errcFromText(text), errc::Other);
    const Failure failure = Failure::backend(text, QStringLiteral("refused"));
    QCOMPARE(failure.code(), errc::Other);
    QCOMPARE(failure.codeText(), text);
    QCOMPARE(failure.toString(), shown);
    // what() returns bytes, which are read as UTF-8 here and must give the same text as
    // toString().
    QCOMPARE(QString::fromUtf8(failure.what()), shown);
}

void TestFailure::textForms_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("text");

    QTest::newRow("code and message")
        << Failure::backend(errc::PermissionDenied, QStringLiteral("Missing or insufficient permissions."))
        << "[PERMISSION_DENIED] Missing or insufficient permissions.";
    // A message that already begins with its code gets no bracketed prefix, which would show
    // WEAK_PASSWORD twice.
    QTest::newRow("message that starts with its code")
        << Failure::backend(errc::WeakPassword,
                            QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"))
        << "WEAK_PASSWORD : Password should be at least 6 characters";
    // With no message the code stands alone, without brackets or a trailing space.
    QTest::newRow("code alone") << Failure::backend(errc::EmailExists, QString()) << "EMAIL_EXISTS";
    // The Turkish letters also make this row a check of the encoding: what() must carry them as
    // UTF-8. The code inside the message is plain text here and gets no brackets.
    QTest::newRow("service") << Failure::service(QStringLiteral("Kayıt oluşturulamadı: EMAIL_EXISTS"))
                             << "Exception: Kayıt oluşturulamadı: EMAIL_EXISTS";
    QTest::newRow("type") << Failure::type(QStringLiteral("isStarted holds a String"))
                          << "TypeError: isStarted holds a String";
}

void TestFailure::textForms()
{
    QFETCH(Failure, failure);
    QFETCH(QString, text);

    QCOMPARE(failure.toString(), text);
    QCOMPARE(QString::fromUtf8(failure.what()), text);
}

// The rows share one message that speaks of a failed connection, so the different answers can only
// come from the kind and the code, not from the wording.
void TestFailure::connectionFailures_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<bool>("connection");

    const QString message = QStringLiteral("failed to connect to all addresses");
    QTest::newRow("unavailable") << Failure::backend(errc::Unavailable, message) << true;
    // Made from the text instead of the code, to show that the code found by lookup counts just as
    // one passed in directly.
    QTest::newRow("deadline exceeded") << Failure::backend(QStringLiteral("DEADLINE_EXCEEDED"), message) << true;
    QTest::newRow("network error") << Failure::backend(errc::NetworkError, message) << true;
    QTest::newRow("permission denied") << Failure::backend(errc::PermissionDenied, message) << false;
    // TIMEOUT is not a named code, so it becomes Other and is not taken for a connection failure,
    // whatever its name suggests.
    QTest::newRow("unnamed code") << Failure::backend(QStringLiteral("TIMEOUT"), message) << false;
    QTest::newRow("service") << Failure::service(message) << false;
    QTest::newRow("type") << Failure::type(message) << false;
}

void TestFailure::connectionFailures()
{
    QFETCH(Failure, failure);
    QFETCH(bool, connection);

    QCOMPARE(isConnectionFailure(failure), connection);
    const QString unreachable = QStringLiteral("Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin.");
    // Only connection failures get the fixed sentence. The others show their own text form, so a
    // denied permission reads "[PERMISSION_DENIED] failed to connect to all addresses".
    QCOMPARE(screenText(failure), connection ? unreachable : failure.toString());
}

// No test here needs a window, so a QCoreApplication is enough. The moc file is included after the
// class because Q_OBJECT is used in a .cpp file and the generated code needs the full class
// definition.
QTEST_GUILESS_MAIN(TestFailure)
#include "tst_failure.moc"
