// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fixedports.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QtEndian>

#include <algorithm>
#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr quint16 GooglePort = 5479;
constexpr quint16 HubicPort = 8080;
constexpr int ListenState = 0x0A;

// A socket of the system's table (/proc/net/tcp, /proc/net/tcp6).
struct SystemSocket
{
    QHostAddress address;
    quint16 port = 0;
    int state = 0;
    uint uid = 0;
    QByteArray inode;
};

// The table prints an address as 32-bit words in the machine's byte order.
QHostAddress tableAddress(const QByteArray &hex)
{
    QByteArray bytes;
    for (qsizetype i = 0; i + 8 <= hex.size(); i += 8) {
        const quint32 word = hex.mid(i, 8).toUInt(nullptr, 16);
        bytes.append(reinterpret_cast<const char *>(&word), sizeof word);
    }
    if (bytes.size() == 4)
        return QHostAddress(qFromBigEndian<quint32>(bytes.constData()));
    if (bytes.size() == 16)
        return QHostAddress(reinterpret_cast<const quint8 *>(bytes.constData()));
    // Text that makes neither 4 nor 16 bytes gives a null address.
    return QHostAddress();
}

QList<SystemSocket> socketsOnPort(quint16 port)
{
    QList<SystemSocket> sockets;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        // A table may be absent, as where the kernel has no IPv6; the other one still counts.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            // simplified() turns runs of blanks into one, so that the column numbers below hold.
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 10)
                continue;
            // Address and port are both hexadecimal: "0100007F:1F90" is port 8080.
            const QList<QByteArray> local = fields.at(1).split(':');
            SystemSocket socket;
            socket.address = tableAddress(local.value(0));
            socket.port = local.value(1).toUShort(nullptr, 16);
            socket.state = fields.at(3).toInt(nullptr, 16);
            socket.uid = fields.at(7).toUInt();
            socket.inode = fields.at(9);
            if (socket.port == port)
                sockets.append(socket);
        }
    }
    return sockets;
}

bool blocks(const SystemSocket &socket, const QHostAddress &address)
{
    // An IPv4 address in its IPv6-mapped form equals the plain one, and a socket on all addresses
    // also covers this one. This serves only to name a holder; whether the address is taken is
    // settled in whyTaken().
    return socket.address.isEqual(address, QHostAddress::ConvertV4MappedToIPv4)
           || socket.address == QHostAddress(QHostAddress::AnyIPv4)
           || socket.address == QHostAddress(QHostAddress::AnyIPv6);
}

// The process with the socket among its open files, where this user may
// look at them.
QString processHolding(const QByteArray &inode)
{
    const QByteArray target = "socket:[" + inode + ']';
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toUInt(&numeric);
        if (!numeric)
            continue;
        const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
        // The link of a socket points to no real path, so QDir sees it as broken and lists it only
        // with QDir::System. For a process this user may not look into, the list is empty.
        const QStringList fds = QDir(fdFolder).entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            char link[64] = {};
            const QByteArray path = QFile::encodeName(fdFolder + QLatin1Char('/') + fd);
            // readlink() adds no terminating NUL; the zeroed array and the byte held back provide
            // it for the comparison.
            if (readlink(path.constData(), link, sizeof link - 1) <= 0 || target != link)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            // The process may have ended in the meantime, so its name can be missing while its
            // number is known.
            const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed())
                                                                : QStringLiteral("a program");
            return QStringLiteral("%1 (process %2)").arg(name, pid);
        }
    }
    return QString();
}

QString userName(uint uid)
{
    const passwd *user = getpwuid(uid);
    // A uid without an entry in the user database, as can occur in a container, is shown as its
    // number.
    return user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("uid %1").arg(uid);
}

// Who holds the address, as far as the system tells.
QString holder(const QHostAddress &address, quint16 port)
{
    QList<SystemSocket> sockets = socketsOnPort(port);
    // Connections that use the port are in the table too. Listeners go first, as the likeliest
    // holders, and the others are considered only after them.
    std::stable_partition(sockets.begin(), sockets.end(),
                          [](const SystemSocket &socket) { return socket.state == ListenState; });
    for (const SystemSocket &socket : std::as_const(sockets)) {
        if (!blocks(socket, address))
            continue;
        const QString process = processHolding(socket.inode);
        // The table gives the owner of a socket even where its process cannot be found, so the
        // user can be named in both cases.
        return process.isEmpty() ? QStringLiteral("a program of user %1").arg(userName(socket.uid))
                                 : QStringLiteral("%1 of user %2").arg(process, userName(socket.uid));
    }
    return QString();
}

QString displayed(const QHostAddress &address, quint16 port)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QStringLiteral("[%1]:%2").arg(address.toString()).arg(port)
               : QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

// Empty when a server can listen there (or the machine has no such address).
QString whyTaken(const QHostAddress &address, quint16 port)
{
    QTcpServer probe;
    // The sure test is to listen for real. The probe lets go of the port when the function
    // returns, so the tests can have it afterwards.
    if (probe.listen(address, port))
        return QString();
    const QAbstractSocket::SocketError error = probe.serverError();
    // A machine without IPv6 fails here for ::1. No program holds the port then, so this is no
    // reason to report.
    if (error == QAbstractSocket::SocketAddressNotAvailableError
        || error == QAbstractSocket::UnsupportedSocketOperationError)
        return QString();
    // Without a holder in the tables, the message gives the socket's own error text instead.
    const QString by = holder(address, port);
    return by.isEmpty() ? QStringLiteral("%1 is taken (%2)").arg(displayed(address, port), probe.errorString())
                        : QStringLiteral("%1 is taken by %2").arg(displayed(address, port), by);
}

} // namespace

QString FixedPorts::taken(Receivers receivers)
{
    QList<QPair<QHostAddress, quint16>> needed;
    if (receivers & Google)
        needed.append({QHostAddress(QHostAddress::LocalHost), GooglePort});
    if (receivers & Hubic) {
        needed.append({QHostAddress(QHostAddress::LocalHost), HubicPort});
        // This receiver needs both loopback addresses, and another program may hold just one of
        // them, so each is probed by itself.
        needed.append({QHostAddress(QHostAddress::LocalHostIPv6), HubicPort});
    }
    QStringList reasons;
    // All needed addresses are tried, without stopping at the first one taken, so that one message
    // names everything to be freed.
    for (const auto &[address, port] : std::as_const(needed)) {
        const QString reason = whyTaken(address, port);
        if (!reason.isEmpty())
            reasons.append(reason);
    }
    if (reasons.isEmpty())
        return QString();
    // Counts the addresses taken, not the programs: one program on both loopback addresses gives
    // two reasons and "them".
    const char *needs = reasons.size() == 1 ? "it" : "them";
    return reasons.join(QLatin1String("; "))
           + QStringLiteral(". The browser sign-in needs %1 free: stop that program, or run the "
                            "tests where loopback is private, as scripts/test.sh does.")
                 .arg(QLatin1String(needs));
}
