// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "logrecorder.h"
#include "simplecrypt.h"

#include <QtTest>

namespace {

constexpr quint64 TestKey = 0x0807060504030201ULL; // key bytes 01 02 ... 08

// Undoes the chaining by hand: B[i] = K[i mod 8] ^ C[i] ^ C[i-1].
QByteArray unchain(const QByteArray &cipher, quint64 key)
{
    QByteArray block;
    // The first chained byte has no predecessor, so zero takes its place.
    char previous = 0;
    // Starts at 2, since the version and flag bytes are stored unchained.
    for (qsizetype i = 2; i < cipher.size(); ++i) {
        // The key's lowest byte comes first and the index counts from the start of the block:
        // block byte 0 uses 01, byte 7 uses 08, and byte 8 uses 01 again.
        const char keyByte = char((key >> (8 * ((i - 2) % 8))) & 0xff);
        block.append(char(keyByte ^ cipher.at(i) ^ previous));
        // The chain runs over cipher bytes, not plain ones, so each byte needs just its own cipher
        // byte and the one before it.
        previous = cipher.at(i);
    }
    return block;
}

} // namespace

// Fixes the stored format from both sides. Known cipher texts must decrypt to known texts, so
// values saved earlier stay readable. New cipher texts differ from call to call because of their
// random byte, so they are taken apart with unchain() and checked field by field.
class TestSimpleCrypt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decryptsKnownCipherTexts_data();
    void decryptsKnownCipherTexts();
    void rejectsBadInput_data();
    void rejectsBadInput();
    void encryptsInTheStoredForm_data();
    void encryptsInTheStoredForm();
    void roundTripsTexts_data();
    void roundTripsTexts();
    void drawsAFreshRandomByteEachTime();
    void wrongKeyFailsTheChecksum();
    void withoutKeyEveryOperationFails();
    void anyExplicitKeyIsValid();
};

// Cipher texts worked out by hand with the key bytes 01..08 and the random
// byte 0x5A.
void TestSimpleCrypt::decryptsKnownCipherTexts_data()
{
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<QByteArray>("plain");

    // 240 bytes of repetition, which shrink well when compressed.
    const QByteArray tokens = QByteArray("token-").repeated(40);
    // Unchained, the bytes after 03 02 are 5A (random), 9E 25 (checksum), then 61 62 63. The first
    // "a", for instance, is 04 ^ 84 ^ E1 = 61.
    QTest::newRow("checksum") << QByteArray::fromHex("03025bc7e184e386") << QByteArray("abc");
    QTest::newRow("compressed, checksum")
        << QByteArray::fromHex("03035bc1ede9ecea1d6db69f559ed51ecaeff7c4e3e7661d467f") << tokens;
    // With flags 00 the text follows the random byte directly: 02 ^ 38 ^ 5B = 61, the "a".
    QTest::newRow("no check") << QByteArray::fromHex("03005b38593e") << QByteArray("abc");
    QTest::newRow("compressed, no check")
        << QByteArray::fromHex("03015b595a5eabd5082be32e63aa7c5749705557d0a9f0c7") << tokens;
    // Flag 04 puts a 20-byte digest where the checksum would be: 2 + 1 + 20 + 3 = 26 bytes.
    QTest::newRow("sha-1 digest") << QByteArray::fromHex("03045bf06a50632223aac1794465116f38f29f01d20e96f194ff")
                                  << QByteArray("abc");
    // The checksum of no bytes is 0000, so an empty text is valid and not an error.
    QTest::newRow("empty text") << QByteArray::fromHex("03025b595a") << QByteArray();
    QTest::newRow("one byte") << QByteArray::fromHex("03025b56e29e") << QByteArray("x");
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    QTest::newRow("utf-8 with a zero byte")
        << QByteArray::fromHex("03025bf429ee424439") << QByteArray("\xc3\xa9\0z", 4);
    // Accepted as an empty text, whereas a version byte followed by flag 02 fails in
    // rejectsBadInput(), as that flag promises a checksum.
    QTest::newRow("version byte alone") << QByteArray::fromHex("03") << QByteArray();
}

void TestSimpleCrypt::decryptsKnownCipherTexts()
{
    QFETCH(QByteArray, cipher);
    QFETCH(QByteArray, plain);

    SimpleCrypt crypt(TestKey);
    QCOMPARE(crypt.decryptToByteArray(cipher), plain);
    // Needed next to the result, because an empty array can be a valid text as well as a failure.
    QCOMPARE(crypt.lastError(), SimpleCrypt::CryptNoError);

    const QString base64 = QString::fromLatin1(cipher.toBase64());
    // Strings carry base64 and byte arrays the raw cipher; both kinds of input must work with both
    // kinds of output.
    QCOMPARE(crypt.decryptToString(base64), QString::fromUtf8(plain));
    QCOMPARE(crypt.decryptToString(cipher), QString::fromUtf8(plain));
    QCOMPARE(crypt.decryptToByteArray(base64), plain);
}

void TestSimpleCrypt::rejectsBadInput_data()
{
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("warns");

    // Empty input is an error, but a silent one, unlike a first byte other than 3.
    QTest::newRow("empty") << QByteArray() << int(SimpleCrypt::CryptBadVersion) << false;
    QTest::newRow("wrong version") << QByteArray::fromHex("02025bc7e184e386") << int(SimpleCrypt::CryptBadVersion)
                                   << true;
    QTest::newRow("plain text") << QByteArray("hello") << int(SimpleCrypt::CryptBadVersion) << true;
    // The last byte 87 decodes to 62 instead of 63, giving "abb" under the checksum of "abc".
    QTest::newRow("wrong checksum") << QByteArray::fromHex("03025bc7e184e387") << int(SimpleCrypt::CryptCheckFailed)
                                    << false;
    // After the random byte only one of the two checksum bytes is left.
    QTest::newRow("checksum cut short") << QByteArray::fromHex("03025b59") << int(SimpleCrypt::CryptCheckFailed)
                                        << false;
    QTest::newRow("flags alone") << QByteArray::fromHex("0302") << int(SimpleCrypt::CryptCheckFailed) << false;
    QTest::newRow("wrong digest") << QByteArray::fromHex("03045bf06a50632223aac1794465116f38f29f01d20e96f194fe")
                                  << int(SimpleCrypt::CryptCheckFailed) << false;
    QTest::newRow("digest cut short") << QByteArray::fromHex("03045bf06a5063") << int(SimpleCrypt::CryptCheckFailed)
                                      << false;
}

void TestSimpleCrypt::rejectsBadInput()
{
    QFETCH(QByteArray, cipher);
    QFETCH(int, error);
    QFETCH(bool, warns);

    SimpleCrypt crypt(TestKey);
    // An expected message that never comes fails the test too, so both branches check the "warns"
    // column: one demands the warning, the other forbids any.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
    else
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QVERIFY(crypt.decryptToByteArray(cipher).isEmpty());
    QCOMPARE(int(crypt.lastError()), error);
}

void TestSimpleCrypt::encryptsInTheStoredForm_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("flags");
    QTest::addColumn<quint16>("checksum"); // of the stored payload, by hand

    QTest::newRow("empty") << QByteArray() << 0x02 << quint16(0x0000);
    QTest::newRow("one byte") << QByteArray("a") << 0x02 << quint16(0x82f7);
    // 0x906E is the published check value of this CRC for these nine digits.
    QTest::newRow("short text") << QByteArray("123456789") << 0x02 << quint16(0x906e);
    // The checksum column is not used for this row; the test computes the value from the
    // compressed payload. The F0 in its expected header is the length, 40 * 6 = 240.
    QTest::newRow("repetitive text") << QByteArray("token-").repeated(40) << 0x03 << quint16(0);
}

void TestSimpleCrypt::encryptsInTheStoredForm()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, flags);
    QFETCH(quint16, checksum);

    SimpleCrypt crypt(TestKey);
    const QByteArray cipher = crypt.encryptToByteArray(plain);
    QCOMPARE(crypt.lastError(), SimpleCrypt::CryptNoError);
    QCOMPARE(cipher.at(0), char(3));
    QCOMPARE(int(quint8(cipher.at(1))), flags);

    const QByteArray block = unchain(cipher, TestKey);
    // The block starts with the random byte and two checksum bytes, so the payload begins at 3.
    const QByteArray payload = block.mid(3);
    // High byte first. The casts to quint8 matter: a signed char holding 82 would be negative and
    // spoil the combined value.
    const quint16 stored = quint16((quint8(block.at(1)) << 8) | quint8(block.at(2)));
    if (flags & SimpleCrypt::FlagCompressed) {
        // Qt's compressed form at level 9: big-endian length, then zlib.
        QCOMPARE(payload.left(6), QByteArray::fromHex("000000f078da"));
        QVERIFY(payload.size() < plain.size());
        QCOMPARE(qUncompress(payload), plain);
        // The checksum covers the compressed bytes, not the text they stand for.
        QCOMPARE(stored, qChecksum(payload, Qt::ChecksumIso3309));
    } else {
        QCOMPARE(payload, plain);
        QCOMPARE(stored, checksum);
        // Five bytes are added: version, flags, random byte and two for the checksum.
        QCOMPARE(cipher.size(), plain.size() + 5);
    }

    const QString text = crypt.encryptToString(plain);
    // The decoder skips characters that are not base64, so encoding again and comparing shows that
    // there were none.
    QCOMPARE(text, QString::fromLatin1(QByteArray::fromBase64(text.toLatin1()).toBase64()));
    // Five bytes fill two base64 groups, which makes eight characters even for an empty text.
    if (plain.isEmpty())
        QCOMPARE(text.size(), 8);
}

void TestSimpleCrypt::roundTripsTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("token") << QStringLiteral("ya29.a0AfH6SMBx-_~+/=");
    QTest::newRow("accents") << QStringLiteral("clé d'accès à l'été");
    QTest::newRow("long") << QStringLiteral("1/refresh-").repeated(100);
    QTest::newRow("expiry") << QStringLiteral("1798243200");
}

void TestSimpleCrypt::roundTripsTexts()
{
    QFETCH(QString, text);
    // Zero and all ones are the extreme keys; zero must count as a key like any other.
    for (quint64 key : {quint64(0), TestKey, ~quint64(0)}) {
        SimpleCrypt crypt(key);
        const QString cipher = crypt.encryptToString(text);
        QVERIFY(!cipher.isEmpty());
        QCOMPARE(crypt.decryptToString(cipher), text);
        QCOMPARE(crypt.lastError(), SimpleCrypt::CryptNoError);
        // A second object with the same key reads the raw form, so nothing needed for decryption
        // stays behind in the object that wrote it.
        QCOMPARE(SimpleCrypt(key).decryptToString(crypt.encryptToByteArray(text)), text);
    }
}

void TestSimpleCrypt::drawsAFreshRandomByteEachTime()
{
    SimpleCrypt crypt(TestKey);
    QSet<char> randomBytes;
    QSet<QString> texts;
    for (int i = 0; i < 64; ++i) {
        const QString cipher = crypt.encryptToString(QStringLiteral("same value"));
        texts.insert(cipher);
        // Byte 0 of the unchained block is the random byte.
        randomBytes.insert(unchain(QByteArray::fromBase64(cipher.toLatin1()), TestKey).at(0));
        QCOMPARE(crypt.decryptToString(cipher), QStringLiteral("same value"));
    }
    // 64 draws of a uniform byte give at most a few repeats.
    QVERIFY2(randomBytes.size() > 40, qPrintable(QString::number(randomBytes.size())));
    // Text and key are the same in each round, so two results are equal exactly when their random
    // bytes are. About 57 different values can be expected from 64 draws, well above the limit of
    // 40.
    QCOMPARE(texts.size(), randomBytes.size());
}

void TestSimpleCrypt::wrongKeyFailsTheChecksum()
{
    SimpleCrypt writer(TestKey);
    // Changes key byte 0 alone, from 01 to 11. That spoils block bytes 0, 8 and 16: the random
    // byte and payload bytes 5 and 13, so the checksum no longer fits the text.
    SimpleCrypt reader(TestKey ^ 0x10);
    int failures = 0;
    for (int i = 0; i < 20; ++i) {
        const QString cipher = writer.encryptToString(QStringLiteral("access token %1").arg(i));
        if (reader.decryptToString(cipher).isEmpty() && reader.lastError() == SimpleCrypt::CryptCheckFailed)
            ++failures;
    }
    // Leaves room for one wrong text whose 16-bit checksum happens to fit.
    QVERIFY(failures >= 19);
}

void TestSimpleCrypt::withoutKeyEveryOperationFails()
{
    SimpleCrypt crypt;
    LogRecorder log;
    // Each call covers one message, so it is repeated before every operation.
    QTest::ignoreMessage(QtWarningMsg, "No key set.");
    QVERIFY(crypt.encryptToString(QStringLiteral("x")).isEmpty());
    QCOMPARE(crypt.lastError(), SimpleCrypt::CryptNoKey);

    QTest::ignoreMessage(QtWarningMsg, "No key set.");
    QVERIFY(crypt.decryptToByteArray(QByteArray::fromHex("03025b56e29e")).isEmpty());
    QCOMPARE(crypt.lastError(), SimpleCrypt::CryptNoKey);

    QTest::ignoreMessage(QtWarningMsg, "No key set.");
    // Empty input would give CryptBadVersion if a key were set; the missing key is reported first.
    QVERIFY(crypt.decryptToString(QString()).isEmpty());
    QCOMPARE(crypt.lastError(), SimpleCrypt::CryptNoKey);

    QCOMPARE(log.entries().size(), 3);
    for (const LogRecorder::Entry &entry : log.entries())
        QCOMPARE(entry.category, QStringLiteral("korvanel.oauth"));
}

void TestSimpleCrypt::anyExplicitKeyIsValid()
{
    SimpleCrypt crypt;
    // An explicit 0 differs from having no key. Only the chaining is left then: C4 ^ 5A = 9E is
    // the first checksum byte, the same as with the other key.
    crypt.setKey(0);
    QCOMPARE(crypt.decryptToByteArray(QByteArray::fromHex("03025ac4e180e281")), QByteArray("abc"));
    QCOMPARE(crypt.lastError(), SimpleCrypt::CryptNoError);
    // The key can be replaced on a live object, and the next call uses the new one.
    crypt.setKey(TestKey);
    QCOMPARE(crypt.decryptToByteArray(QByteArray::fromHex("03025bc7e184e386")), QByteArray("abc"));
}

// Nothing here needs an event loop or an application object.
QTEST_APPLESS_MAIN(TestSimpleCrypt)
#include "tst_simplecrypt.moc"
