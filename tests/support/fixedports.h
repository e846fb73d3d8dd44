// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FIXEDPORTS_H
#define FIXEDPORTS_H

#include <QFlags>
#include <QString>
#include <QTest>

// The loopback ports of the sign-ins' redirect receivers, which the services'
// registered redirect URIs fix: a test that signs in in the browser needs
// them free, and ends at once when another program holds one.
class FixedPorts
{
public:
    enum Receiver {
        Google = 0x1, // 127.0.0.1:5479
        Hubic = 0x2,  // 127.0.0.1:8080 and, where the machine has IPv6, [::1]:8080
    };
    Q_DECLARE_FLAGS(Receivers, Receiver)

    // Empty when the receivers can listen; otherwise a line for each address
    // taken, naming the program that holds it where the system tells.
    static QString taken(Receivers receivers);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FixedPorts::Receivers)

// In initTestCase(): fails the whole program when a port is taken.
#define KORVANEL_REQUIRE_FREE_PORTS(receivers) \
    do { \
        const QString taken_ = FixedPorts::taken(receivers); \
        if (!taken_.isEmpty()) \
            QFAIL(qPrintable(taken_)); \
    } while (false)

#endif // FIXEDPORTS_H
