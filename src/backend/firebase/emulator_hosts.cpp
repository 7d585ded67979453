/*
 * Checks that the two emulator variables, where set, point at this machine, by splitting each
 * value into host and port and judging the host from its text alone, without a DNS lookup.
 */
#include "backend/firebase/emulator_hosts.h"

#include <QHostAddress>

namespace velnora::firebase {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // Only the usual dotted and colon forms: no "127.1", no zone ids.
    if (host.contains(QLatin1Char('%')) || !address.setAddress(host))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return host.count(QLatin1Char('.')) == 3 && address.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8);
    return address == QHostAddress(QHostAddress::LocalHostIPv6);
}

}  // namespace

bool isLoopbackHostAndPort(const QString &hostAndPort)
{
    QString host;
    QString port;
    if (hostAndPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostAndPort.indexOf(QLatin1String("]:"));
        if (close < 0)
            return false;
        // For "[::1]:8080" close is 4, so the host is the 3 characters from index 1, "::1", and
        // the port starts at index 6.
        host = hostAndPort.mid(1, close - 1);
        port = hostAndPort.mid(close + 2);
        if (!host.contains(QLatin1Char(':')))
            return false;  // brackets are for IPv6 addresses only
    } else {
        const qsizetype colon = hostAndPort.lastIndexOf(QLatin1Char(':'));
        // Refuses both a missing colon (-1) and an empty host, as in ":8080" (0).
        if (colon <= 0)
            return false;
        host = hostAndPort.left(colon);
        port = hostAndPort.mid(colon + 1);
        if (host.contains(QLatin1Char(':')))
            return false;  // an IPv6 address needs its brackets
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // The length limit refuses zero-padded ports such as "008080", and the sign check refuses
    // "+8080", both of which toUInt would accept.
    if (!ok || number < 1 || number > 65535 || port.size() > 5 || port.startsWith(QLatin1Char('+')))
        return false;
    return isLoopbackHost(host);
}

QString emulatorHostsProblem(const QProcessEnvironment &env)
{
    for (const char *name : {"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST"}) {
        const QString variable = QString::fromLatin1(name);
        const QString value = env.value(variable).trimmed();
        // A value of blanks counts as unset. The first refused variable ends the loop, so the
        // message names just one.
        if (value.isEmpty() || isLoopbackHostAndPort(value))
            continue;
        return QStringLiteral("%1=\"%2\" kabul edilmedi: emülatör yalnızca bu bilgisayarda olabilir "
                              "(127.0.0.0/8, [::1] veya localhost ve bir port, örneğin 127.0.0.1:8080), "
                              "çünkü emülatöre parola ve API anahtarı şifrelenmeden gider.")
            .arg(variable, value);
    }
    return {};
}

}  // namespace velnora::firebase
