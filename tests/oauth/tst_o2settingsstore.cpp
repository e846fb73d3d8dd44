// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "filewritewatch.h"
#include "o2settingsstore.h"
#include "simplecrypt.h"
#include "testsettings.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

namespace {
// The tests share this key text. It keys the cipher with 0, as keyTextOfAlmostAnyTextGivesKeyZero
// shows, which is why adoptsGivenSettings can decrypt an entry with SimpleCrypt(0).
const QString KeyText = QStringLiteral("K27R41T08W63");
}

// Checks that tokens written through O2SettingsStore end up encrypted in a settings file that only
// its owner can read, and that they can be read back. Qt Test runs the slots in order, and a slot
// whose name ends in _data supplies the rows its partner fetches by column name. Most tests write
// through the store and then look at the same entry from outside, with a default-constructed
// QSettings, a SimpleCrypt or the raw file. That works because a TestSettings object, created
// before any store or QSettings, decides which file they use. adoptsGivenSettings passes its own
// QSettings instead and needs no sandbox.
class TestO2SettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void absentEntryGivesTheDefault_data();
    void absentEntryGivesTheDefault();
    void valuesAreStoredEncrypted_data();
    void valuesAreStoredEncrypted();
    void undecryptableEntryReadsEmpty_data();
    void undecryptableEntryReadsEmpty();
    void keyTextOfAlmostAnyTextGivesKeyZero();
    void groupKeyPrefixesKeys();
    void valuesSurviveANewStore();
    void adoptsGivenSettings();
    void settingsFileIsOwnerOnly_data();
    void settingsFileIsOwnerOnly();
    void unsafePlaceKeepsNoToken_data();
    void unsafePlaceKeepsNoToken();
};

void TestO2SettingsStore::absentEntryGivesTheDefault_data()
{
    QTest::addColumn<QString>("defaultValue");
    QTest::newRow("empty") << QString();
    QTest::newRow("text") << QStringLiteral("fallback");
}

void TestO2SettingsStore::absentEntryGivesTheDefault()
{
    QFETCH(QString, defaultValue);
    TestSettings sandbox;
    O2SettingsStore store(KeyText);
    QCOMPARE(store.value(QStringLiteral("gdapp/token"), defaultValue), defaultValue);
    // Reading must not save the default, or a later call with another default would get the old
    // one.
    QVERIFY(!QSettings().contains(QStringLiteral("gdapp/token")));
}

void TestO2SettingsStore::valuesAreStoredEncrypted_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << QString();
    QTest::newRow("token") << QStringLiteral("ya29.secret-access-token");
    QTest::newRow("accents") << QStringLiteral("jeton d'accès");
}

void TestO2SettingsStore::valuesAreStoredEncrypted()
{
    QFETCH(QString, value);
    TestSettings sandbox;
    {
        O2SettingsStore store(KeyText);
        store.setValue(QStringLiteral("gdapp/token"), value);
        // The default differs from the values in the rows, so the empty row shows that a stored
        // empty string is returned as such and is not taken for a missing entry.
        QCOMPARE(store.value(QStringLiteral("gdapp/token"), QStringLiteral("default")), value);
    }
    const QString stored = QSettings().value(QStringLiteral("gdapp/token")).toString();
    QVERIFY(!stored.isEmpty());
    // Every string contains the empty string, so this check would fail for the empty row.
    if (!value.isEmpty())
        QVERIFY(!stored.contains(value));
    // An empty value is encrypted too and does not leave a blank entry. Base64 turns three bytes
    // into four characters, so 8 characters stand for a cipher text of four to six bytes.
    if (value.isEmpty())
        QCOMPARE(stored.size(), 8);

    const QByteArray cipher = QByteArray::fromBase64(stored.toLatin1());
    // The first two bytes are a readable header: the format version, then the flags naming the
    // checksum. Changing either changes the stored format.
    QCOMPARE(cipher.at(0), char(3));
    QCOMPARE(cipher.at(1), char(SimpleCrypt::FlagCrc16));

    QFile file(sandbox.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    // Searching for the text anywhere in the file still works if QSettings puts quotes around a
    // value that contains an equals sign.
    QVERIFY(contents.contains(stored.toLatin1()));
    if (!value.isEmpty())
        QVERIFY(!contents.contains(value.toUtf8()));
}

void TestO2SettingsStore::undecryptableEntryReadsEmpty_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("warning");

    SimpleCrypt otherKey(0x1122334455667788ULL);
    // The entry is well formed but made with a key other than 0, so the store's key cannot decrypt
    // it.
    QTest::newRow("other key") << otherKey.encryptToString(QStringLiteral("token")) << QString();
    QTest::newRow("plain text") << QStringLiteral("hello") << QStringLiteral("Invalid version or not a cyphertext.");
    // This is the entry for "abc" from keyTextOfAlmostAnyTextGivesKeyZero with its next-to-last
    // character replaced by padding, which costs the cipher text its last byte.
    QTest::newRow("damaged") << QStringLiteral("AwJaxOGA4o==") << QString();
}

void TestO2SettingsStore::undecryptableEntryReadsEmpty()
{
    QFETCH(QString, stored);
    QFETCH(QString, warning);
    TestSettings sandbox;
    QSettings().setValue(QStringLiteral("gdrive/refreshtoken"), stored);

    O2SettingsStore store(KeyText);
    // The message has to be announced before the call that logs it. An announced message that does
    // not arrive fails the test.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // The entry exists, so the default is not used: a failed decryption gives an empty string,
    // while a missing entry gives the default.
    QCOMPARE(store.value(QStringLiteral("gdrive/refreshtoken"), QStringLiteral("default")), QString());
}

// The stored format depends on it: the SHA-1 digest read as a decimal number
// is 0, so the built-in key text (like almost any) keys the cipher with 0.
void TestO2SettingsStore::keyTextOfAlmostAnyTextGivesKeyZero()
{
    TestSettings sandbox;
    SimpleCrypt keyZero(0);
    // A fixed cipher text stands for an entry saved earlier. If the key were derived differently,
    // this entry would no longer read as "abc".
    QSettings().setValue(QStringLiteral("hubic/token"), QStringLiteral("AwJaxOGA4oE=")); // "abc"
    {
        O2SettingsStore store(KeyText);
        QCOMPARE(store.value(QStringLiteral("hubic/token")), QStringLiteral("abc"));
        store.setValue(QStringLiteral("hubic/expires"), QStringLiteral("1798243200"));
    }
    // This checks the other direction: what the store writes can be decrypted with key 0 without
    // the store.
    QCOMPARE(keyZero.decryptToString(QSettings().value(QStringLiteral("hubic/expires")).toString()),
             QStringLiteral("1798243200"));

    O2SettingsStore otherText(QStringLiteral("another key text"));
    QCOMPARE(otherText.value(QStringLiteral("hubic/token")), QStringLiteral("abc"));
}

void TestO2SettingsStore::groupKeyPrefixesKeys()
{
    TestSettings sandbox;
    O2SettingsStore store(KeyText);
    QSignalSpy changed(&store, &O2SettingsStore::groupKeyChanged);
    QCOMPARE(store.groupKey(), QString());

    store.setValue(QStringLiteral("k"), QStringLiteral("ungrouped"));
    store.setGroupKey(QStringLiteral("g"));
    // The signal reports a change, not a call, so setting "g" a second time leaves the count at 1.
    QCOMPARE(changed.count(), 1);
    store.setGroupKey(QStringLiteral("g"));
    QCOMPARE(changed.count(), 1);
    // The group key must also be reachable by name as a Qt property; without one, property() would
    // give an invalid value and so an empty string.
    QCOMPARE(store.property("groupKey").toString(), QStringLiteral("g"));

    store.setValue(QStringLiteral("k"), QStringLiteral("grouped"));
    QCOMPARE(store.value(QStringLiteral("k")), QStringLiteral("grouped"));

    QSettings settings;
    // The same key "k" names two separate entries, "g/k" with the group and "k" without it.
    // Writing the grouped one must not replace the other, which is read back once the group key is
    // empty again.
    QVERIFY(settings.contains(QStringLiteral("g/k")));
    QVERIFY(settings.contains(QStringLiteral("k")));
    store.setGroupKey(QString());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(store.value(QStringLiteral("k")), QStringLiteral("ungrouped"));
}

void TestO2SettingsStore::valuesSurviveANewStore()
{
    TestSettings sandbox;
    QString firstCipher;
    {
        O2SettingsStore store(KeyText);
        store.setValue(QStringLiteral("gdapp/refreshtoken"), QStringLiteral("1//refresh"));
        firstCipher = QSettings().value(QStringLiteral("gdapp/refreshtoken")).toString();
    }
    // The cipher text was noted while the store was alive, so this shows that destroying the store
    // does not rewrite or drop the entry.
    QCOMPARE(QSettings().value(QStringLiteral("gdapp/refreshtoken")).toString(), firstCipher);
    O2SettingsStore again(KeyText);
    QCOMPARE(again.value(QStringLiteral("gdapp/refreshtoken")), QStringLiteral("1//refresh"));
}

void TestO2SettingsStore::adoptsGivenSettings()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("tokens.ini"));
    // The settings object has no parent here, so the store has to take ownership. The QPointer
    // turns null when the object is deleted, which makes that visible below.
    QPointer<QSettings> settings = new QSettings(fileName, QSettings::IniFormat);
    {
        O2SettingsStore store(settings, KeyText);
        QCOMPARE(settings->parent(), &store);
        store.setValue(QStringLiteral("gdrive/token"), QStringLiteral("t"));
    }
    QVERIFY(settings.isNull());
    // The file is opened afresh after the adopted object is gone, so the token must have been
    // saved by then.
    QSettings check(fileName, QSettings::IniFormat);
    QCOMPARE(SimpleCrypt(0).decryptToString(check.value(QStringLiteral("gdrive/token")).toString()),
             QStringLiteral("t"));
}

void TestO2SettingsStore::settingsFileIsOwnerOnly_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("existingMode"); // 0: no file yet

    // A file created with 0666 under umask 022 gets mode 0644, and with nothing masked it stays
    // 0666. Both are too wide, so the store cannot rely on the umask.
    QTest::newRow("new file") << 022 << 0;
    QTest::newRow("new file, nothing masked") << 0 << 0;
    QTest::newRow("existing readable file") << 022 << 0644;
    QTest::newRow("existing file open to all") << 022 << 0666;
    QTest::newRow("existing owner-only file") << 022 << 0600;
}

// The token must never be in a file that others can read, not even for a
// moment while the settings are written.
void TestO2SettingsStore::settingsFileIsOwnerOnly()
{
    QFETCH(int, umask);
    QFETCH(int, existingMode);
    TestSettings sandbox;
    const QString fileName = sandbox.fileName();
    // The fetched variable hides the function of the same name, hence the global qualifier.
    const mode_t previousMask = ::umask(mode_t(umask));
    // The umask belongs to the whole process, and a failed check returns early, so the guard puts
    // it back on every way out.
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    if (existingMode) {
        {
            // The inner scope destroys the QSettings, which saves the file, so that it exists
            // before its mode is changed.
            QSettings host;
            host.setValue(QStringLiteral("window/width"), 800);
        }
        QVERIFY(QFile::exists(fileName));
        QVERIFY(::chmod(QFile::encodeName(fileName).constData(), mode_t(existingMode)) == 0);
    }

    {
        // The watch has to exist before the store writes, or it would miss the moment when the
        // file is created.
        const FileWriteWatch watch(sandbox.path());
        O2SettingsStore store(KeyText);
        store.setValue(QStringLiteral("gdapp/token"), QStringLiteral("secret"));
        QVERIFY(QFile::exists(fileName));
        QCOMPARE(FileWriteWatch::modeOf(fileName), 0600u);
        // Without this check, the next one would also pass if the watch had seen no write of the
        // token at all.
        QVERIFY(!watch.writesHolding("token=").isEmpty());
        QCOMPARE(watch.writesOpenToOthers("token="), QStringList());
    }
    QCOMPARE(FileWriteWatch::modeOf(fileName), 0600u);

    // A later save by the host keeps the narrowed permissions.
    {
        QSettings host;
        host.setValue(QStringLiteral("window/height"), 600);
    }
    QCOMPARE(FileWriteWatch::modeOf(fileName), 0600u);
    QCOMPARE(QSettings().value(QStringLiteral("window/height")).toInt(), 600);
    // The width was saved before the store touched the file, so finding 800 shows that narrowing
    // the mode lost none of the host's entries.
    if (existingMode)
        QCOMPARE(QSettings().value(QStringLiteral("window/width")).toInt(), 800);
}

void TestO2SettingsStore::unsafePlaceKeepsNoToken_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("why");
    QTest::newRow("settings file is a link") << "link"
                                             << "is a link";
    QTest::newRow("folder writable by others") << "folder"
                                               << "others can write in the folder";
    QTest::newRow("folder writable by its group") << "group"
                                                  << "others can write in the folder";
    QTest::newRow("folder above writable by others") << "above"
                                                     << "others can write in the folder";
}

// As ssh with a home that others may write: no token is stored there, nor
// read from there (one planted by another user would sign in to their
// account), and a link is not followed.
void TestO2SettingsStore::unsafePlaceKeepsNoToken()
{
    QFETCH(QString, place);
    QFETCH(QString, why);
    TestSettings sandbox;
    const QString fileName = sandbox.fileName();
    const QString folder = QFileInfo(fileName).path();
    {
        // The entry is written while the place is still acceptable. It therefore really exists,
        // and getting the default later means that the store refused to read it.
        O2SettingsStore store(KeyText);
        store.setValue(QStringLiteral("gdapp/refreshtoken"), QStringLiteral("planted"));
    }
    const QString own = sandbox.path() + QLatin1String("/own.conf");
    if (place == QLatin1String("link")) {
        // The rename frees the settings file's name for the link, so it must come first.
        QVERIFY(QFile::rename(fileName, own));
        // Mode 0644 is a marker: if the store followed the link and narrowed its target, the last
        // check would find 0600.
        QVERIFY(::chmod(QFile::encodeName(own).constData(), 0644) == 0);
        QVERIFY(QFile::link(own, fileName));
    } else {
        // The settings file's folder lies below the sandbox path. For "above" only that upper
        // folder is opened, so checking the direct parent alone would not be enough.
        const QString open = place == QLatin1String("above") ? sandbox.path() : folder;
        QVERIFY(::chmod(QFile::encodeName(open).constData(), place == QLatin1String("group") ? 0770 : 0777) == 0);
    }
    // Declared after the sandbox, the guard runs before the sandbox is destroyed, also when a
    // check fails.
    const auto restore = qScopeGuard([&] { ::chmod(QFile::encodeName(sandbox.path()).constData(), 0700); });

    O2SettingsStore store(KeyText);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^A stored sign-in token was not read: .*")
                                                          + QRegularExpression::escape(why)));
    // A refused read gives the default, unlike an entry that cannot be decrypted, which reads as
    // empty.
    QCOMPARE(store.value(QStringLiteral("gdapp/refreshtoken"), QStringLiteral("none")), QStringLiteral("none"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^A sign-in token was not stored: .*")
                                                          + QRegularExpression::escape(why)));
    store.setValue(QStringLiteral("gdapp/token"), QStringLiteral("secret"));
    // This looks for a key other than the one written at the start, so only the refused write
    // could have created it.
    QVERIFY(!QSettings().contains(QStringLiteral("gdapp/token")));
    if (place == QLatin1String("link")) {
        QVERIFY(QFileInfo(fileName).isSymLink());
        QCOMPARE(FileWriteWatch::modeOf(own), 0644u);
    }
}

// No test needs a window, so a QCoreApplication is enough. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestO2SettingsStore)
#include "tst_o2settingsstore.moc"
