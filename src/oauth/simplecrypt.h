// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SIMPLECRYPT_H
#define SIMPLECRYPT_H

#include <QByteArray>
#include <QList>
#include <QString>

// Light byte cipher for stored values: a 64-bit key spread over eight key
// bytes, a random byte in front of the data, a chained XOR, optional
// compression and a CRC-16 that notices a wrong key or damaged data. It only
// hides values from casual reading; it is not strong cryptography.
//
// Cipher text: version byte, flag byte, then the chained block made of the
// random byte, the big-endian checksum and the (maybe compressed) payload.
class SimpleCrypt
{
public:
    enum CompressionMode {
        CompressionAutomatic = 0 // compress when that makes the payload shorter
    };

    enum IntegrityMode {
        IntegrityCrc16 = 1
    };

    enum Error {
        CryptNoError = 0,
        CryptNoKey = 1,
        CryptBadVersion = 2,
        CryptCheckFailed = 3
    };

    enum Flag {
        FlagCompressed = 0x01,
        FlagCrc16 = 0x02,
        FlagSha1 = 0x04
    };

    static constexpr char CipherVersion = 3;

    SimpleCrypt();
    explicit SimpleCrypt(quint64 key);

    void setKey(quint64 key);

    CompressionMode compressionMode() const { return m_compressionMode; }
    IntegrityMode integrityMode() const { return m_integrityMode; }
    Error lastError() const { return m_lastError; }

    QByteArray encryptToByteArray(const QByteArray &plain);
    QByteArray encryptToByteArray(const QString &plain);
    QString encryptToString(const QString &plain);
    QString encryptToString(const QByteArray &plain);

    QByteArray decryptToByteArray(const QByteArray &cipher);
    QByteArray decryptToByteArray(const QString &cipherText);
    QString decryptToString(const QString &cipherText);
    QString decryptToString(const QByteArray &cipher);

private:
    void splitKey();

    quint64 m_key = 0;
    QList<char> m_keyBytes; // empty: no key
    CompressionMode m_compressionMode = CompressionAutomatic;
    IntegrityMode m_integrityMode = IntegrityCrc16;
    Error m_lastError = CryptNoError;
};

#endif // SIMPLECRYPT_H
