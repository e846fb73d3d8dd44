// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fixedports.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mode bits of a path, as ls shows them.
int mode(const QString &path)
{
    struct stat status = {};
    // On failure the result is -1, which no real mode equals, so a comparison with 0700 fails.
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The mask keeps the set-ID and sticky bits as well: a folder at 01700 does not pass for 0700.
    return int(status.st_mode & 07777);
}

QString userName()
{
    const passwd *user = getpwuid(getuid());
    // A user ID without an entry in the user database gives an empty name.
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

} // namespace

// ctest runs this program in a hostile environment (see the CMakeLists):
// logging rules that turn everything off, a scaled screen, no platform.
class TestEnvironment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void privateFolders_data();
    void privateFolders();
    void userSettingsIgnored();

    void takenPortNamed_data();
    void takenPortNamed();
};

void TestEnvironment::initTestCase()
{
    // takenPortNamed() listens on these ports itself, so a foreign holder would spoil its rows; a
    // failure here keeps the other tests from running.
    KORVANEL_REQUIRE_FREE_PORTS(FixedPorts::Google | FixedPorts::Hubic);
}

void TestEnvironment::privateFolders_data()
{
    QTest::addColumn<QString>("path");
    const auto location = [](QStandardPaths::StandardLocation type) { return QStandardPaths::writableLocation(type); };
    QTest::newRow("home") << location(QStandardPaths::HomeLocation);
    QTest::newRow("configuration") << location(QStandardPaths::GenericConfigLocation);
    QTest::newRow("cache") << location(QStandardPaths::GenericCacheLocation);
    QTest::newRow("data") << location(QStandardPaths::GenericDataLocation);
    QTest::newRow("runtime") << location(QStandardPaths::RuntimeLocation);
    // The temporary folder follows TMPDIR, the others HOME or their XDG variables.
    QTest::newRow("temporary") << location(QStandardPaths::TempLocation);
    // Where the file dialog keeps its history.
    QTest::newRow("Qt's own settings") << QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
}

// Each lies in one folder that only this user may enter, made for this run.
void TestEnvironment::privateFolders()
{
    QFETCH(QString, path);
    const QFileInfo home(qEnvironmentVariable("HOME"));
    // HOME is a direct child of the private folder, so its parent is the root that the rows are
    // compared with: from /tmp/korvanel-tst_testenvironment-Ab12Cd/home comes the part before
    // /home.
    const QFileInfo root(home.absolutePath());
    // The middle of the name is the program's own, so this holds only while the executable is
    // called tst_testenvironment.
    QVERIFY2(root.fileName().startsWith(QLatin1String("korvanel-tst_testenvironment-")),
             qPrintable(root.absoluteFilePath()));
    QCOMPARE(root.ownerId(), uint(getuid()));
    QCOMPARE(mode(root.absoluteFilePath()), 0700);
    // The added slash keeps out a sibling folder whose name merely begins with the root's name.
    QVERIFY2(path.startsWith(root.absoluteFilePath() + QLatin1Char('/')), qPrintable(path));
}

void TestEnvironment::userSettingsIgnored()
{
    // A new category passes through the logging rules in force, so rules left over from the
    // environment would show here as disabled levels.
    const QLoggingCategory category("korvanel.environment");
    QVERIFY(category.isDebugEnabled());
    QVERIFY(category.isWarningEnabled());
    QVERIFY(QLoggingCategory::defaultCategory()->isDebugEnabled());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // A leftover scale factor would make this ratio differ from 1.
    QCOMPARE(qApp->devicePixelRatio(), 1.0);
    QCOMPARE(mode(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)), 0700);
}

void TestEnvironment::takenPortNamed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<int>("receivers");
    QTest::addColumn<QString>("named");

    // Held as int to match the type of the "receivers" column; the test turns them back into
    // flags.
    const int google = FixedPorts::Google;
    const int hubic = FixedPorts::Hubic;
    const QString v4 = QStringLiteral("127.0.0.1");
    const QString v6 = QStringLiteral("::1");
    // Each row gives the address and port to occupy, the receivers to ask about and the address
    // the answer must name.
    QTest::newRow("Google") << v4 << quint16(5479) << google << QStringLiteral("127.0.0.1:5479");
    QTest::newRow("hubiC, IPv4") << v4 << quint16(8080) << hubic << QStringLiteral("127.0.0.1:8080");
    QTest::newRow("hubiC, IPv6") << v6 << quint16(8080) << hubic << QStringLiteral("[::1]:8080");
    // An empty name means that no complaint is expected: 5479 is held, but only the 8080 receiver
    // is asked about.
    QTest::newRow("the other's port") << v4 << quint16(5479) << hubic << QString();
    // The Google receiver uses IPv4 only, so a holder on [::1]:5479 is not in its way.
    QTest::newRow("IPv6, unused by Google") << v6 << quint16(5479) << google << QString();
}

// The check fails while a port is held, and names who holds it.
void TestEnvironment::takenPortNamed()
{
    QFETCH(QString, address);
    QFETCH(quint16, port);
    QFETCH(int, receivers);
    QFETCH(QString, named);

    // Holds the port until close() or the end of the scope, so the early return frees it for the
    // next row too.
    QTcpServer holder;
    if (!holder.listen(QHostAddress(address), port)) {
        // Only an address the machine lacks leads to the skip; any other error, such as a port in
        // use, fails the test.
        QVERIFY2(holder.serverError() == QAbstractSocket::SocketAddressNotAvailableError,
                 qPrintable(holder.errorString()));
        QSKIP("This machine has no IPv6 loopback.");
    }
    const QString taken = FixedPorts::taken(FixedPorts::Receivers(receivers));
    if (named.isEmpty()) {
        QVERIFY2(taken.isEmpty(), qPrintable(taken));
        return;
    }
    // The kernel cuts this name to 15 characters, so tst_testenvironment reads as tst_testenviron;
    // taking the expected name from here avoids a mismatch with the full one.
    QFile comm(QStringLiteral("/proc/self/comm"));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    const QString program = QString::fromLocal8Bit(comm.readAll().trimmed());
    const QString expected = QStringLiteral("%1 is taken by %2 (process %3) of user %4")
                                 .arg(named, program)
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(userName());
    // Only the start is compared, which leaves open what may follow the user name.
    QVERIFY2(taken.startsWith(expected), qPrintable(taken));

    holder.close();
    // With the holder gone the same question must get an empty answer, which shows that the result
    // follows the port's present state and that the first check did not keep the port itself.
    QCOMPARE(FixedPorts::taken(FixedPorts::Receivers(receivers)), QString());
}

QTEST_MAIN(TestEnvironment)
#include "tst_testenvironment.moc"
