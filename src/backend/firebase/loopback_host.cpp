/*
 * Takes the text apart by its form, bracketed or not, and checks the port before the host; no name
 * is looked up over the network.
 */
#include "backend/firebase/loopback_host.h"

#include <QHostAddress>

namespace velnora::firebase {

bool isLoopbackHostAndPort(const QString &hostAndPort)
{
    QString host;
    QString port;
    if (hostAndPort.startsWith(u'[')) {
        const qsizetype close = hostAndPort.indexOf(QStringLiteral("]:"));
        if (close < 0)
            return false;
        host = hostAndPort.mid(1, close - 1);
        port = hostAndPort.mid(close + 2);
    } else {
        const qsizetype colon = hostAndPort.lastIndexOf(u':');
        if (colon < 0)
            return false;
        host = hostAndPort.left(colon);
        port = hostAndPort.mid(colon + 1);
        if (host.contains(u':'))
            return false;  // an IPv6 address needs its brackets
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // toUInt() accepts a leading plus, so "+80" would pass as 80 without the last test.
    if (!ok || number < 1 || number > 65535 || port.startsWith(u'+'))
        return false;
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // setAddress() only parses literal addresses, so a name other than localhost ends as false.
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

}  // namespace velnora::firebase
