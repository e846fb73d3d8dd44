// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "simplecrypt.h"

#include "oauthlogging.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

QString toBase64Text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray fromBase64Text(const QString &text)
{
    return QByteArray::fromBase64(text.toLatin1());
}

} // namespace

SimpleCrypt::SimpleCrypt() = default;

SimpleCrypt::SimpleCrypt(quint64 key)
    : m_key(key)
{
    splitKey();
}

void SimpleCrypt::setKey(quint64 key)
{
    m_key = key;
    splitKey();
}

// Lowest byte first: key 0x0102030405060708 gives 0x08 at index 0 and 0x01 at index 7. Both
// directions index these bytes with i % 8, so another order would make stored values unreadable.
void SimpleCrypt::splitKey()
{
    m_keyBytes.clear();
    m_keyBytes.resize(8);
    for (int i = 0; i < 8; ++i)
        m_keyBytes[i] = char((m_key >> (8 * i)) & 0xff);
}

QByteArray SimpleCrypt::encryptToByteArray(const QByteArray &plain)
{
    if (m_keyBytes.isEmpty()) {
        qCWarning(lcOAuth, "No key set.");
        m_lastError = CryptNoKey;
        return QByteArray();
    }

    char flags = 0;
    QByteArray payload = plain;
    const QByteArray compressed = qCompress(plain, 9);
    // qCompress() puts a four-byte length before its data, so short values tend to grow and are
    // then kept as they are.
    if (compressed.size() < plain.size()) {
        payload = compressed;
        flags |= FlagCompressed;
    }

    // Taken over the payload after compression, so that decryption can check it before it
    // uncompresses anything.
    const quint16 checksum = qChecksum(payload, Qt::ChecksumIso3309);
    flags |= FlagCrc16;

    const char random = char(QRandomGenerator::system()->generate() & 0xff);

    QByteArray block;
    block.reserve(3 + payload.size());
    block.append(random);
    block.append(char(checksum >> 8));
    block.append(char(checksum & 0xff));
    block.append(payload);

    // Each output byte feeds the next, so the random byte alters the whole block. Key bytes 0x08,
    // 0x07 and input 0x5A, 0x01 give 0x52, then 0x07 ^ 0x01 ^ 0x52 = 0x54.
    char previous = 0;
    for (qsizetype i = 0; i < block.size(); ++i) {
        block[i] = char(m_keyBytes.at(i % 8) ^ block.at(i) ^ previous);
        previous = block.at(i);
    }

    QByteArray result;
    result.reserve(2 + block.size());
    result.append(CipherVersion);
    result.append(flags);
    result.append(block);
    m_lastError = CryptNoError;
    return result;
}

QByteArray SimpleCrypt::encryptToByteArray(const QString &plain)
{
    return encryptToByteArray(plain.toUtf8());
}

QString SimpleCrypt::encryptToString(const QString &plain)
{
    return toBase64Text(encryptToByteArray(plain.toUtf8()));
}

QString SimpleCrypt::encryptToString(const QByteArray &plain)
{
    return toBase64Text(encryptToByteArray(plain));
}

QByteArray SimpleCrypt::decryptToByteArray(const QByteArray &cipher)
{
    if (m_keyBytes.isEmpty()) {
        qCWarning(lcOAuth, "No key set.");
        m_lastError = CryptNoKey;
        return QByteArray();
    }
    if (cipher.isEmpty()) {
        m_lastError = CryptBadVersion;
        return QByteArray();
    }
    if (cipher.at(0) != CipherVersion) {
        qCWarning(lcOAuth, "Invalid version or not a cyphertext.");
        m_lastError = CryptBadVersion;
        return QByteArray();
    }

    const int flags = cipher.size() > 1 ? quint8(cipher.at(1)) : 0;

    QByteArray data = cipher.mid(2);
    char previous = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        // The cipher byte is kept before it is overwritten, since the next step needs it and not
        // the plain byte: 0x54 ^ 0x07 ^ 0x52 gives back 0x01.
        const char current = data.at(i);
        data[i] = char(m_keyBytes.at(i % 8) ^ current ^ previous);
        previous = current;
    }
    data.remove(0, 1); // the random byte

    if (flags & FlagCrc16) {
        if (data.size() < 2) {
            m_lastError = CryptCheckFailed;
            return QByteArray();
        }
        const quint16 stored = qFromBigEndian<quint16>(data.constData());
        data.remove(0, 2);
        if (qChecksum(data, Qt::ChecksumIso3309) != stored) {
            m_lastError = CryptCheckFailed;
            return QByteArray();
        }
    } else if (flags & FlagSha1) {
        // Encryption here uses the CRC; this branch reads values that carry a SHA-1 digest before
        // the payload instead.
        constexpr int digestSize = 20;
        if (data.size() < digestSize) {
            m_lastError = CryptCheckFailed;
            return QByteArray();
        }
        const QByteArray stored = data.left(digestSize);
        data.remove(0, digestSize);
        if (QCryptographicHash::hash(data, QCryptographicHash::Sha1) != stored) {
            m_lastError = CryptCheckFailed;
            return QByteArray();
        }
    }

    if (flags & FlagCompressed)
        data = qUncompress(data);

    m_lastError = CryptNoError;
    return data;
}

QByteArray SimpleCrypt::decryptToByteArray(const QString &cipherText)
{
    return decryptToByteArray(fromBase64Text(cipherText));
}

QString SimpleCrypt::decryptToString(const QString &cipherText)
{
    return QString::fromUtf8(decryptToByteArray(fromBase64Text(cipherText)));
}

QString SimpleCrypt::decryptToString(const QByteArray &cipher)
{
    return QString::fromUtf8(decryptToByteArray(cipher));
}
