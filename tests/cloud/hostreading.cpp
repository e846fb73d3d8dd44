// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hostreading.h"

#include <QDataStream>
#include <QIODevice>
#include <QTest>
#include <QTextStream>

namespace HostReading {

namespace {

// Lines of text, past the 16 KiB that QTextStream and QIODevice read at once.
QByteArray textDocument()
{
    QByteArray text;
    // Counts UTF-8 bytes, not characters. Every line ends in a line feed, which read() relies on
    // when it puts lines back together.
    for (int line = 1; text.size() < 40000; ++line)
        text += "Opération " + QByteArray::number(line) + " ; débit ; 12,50 €\n";
    return text;
}

// Every byte value, zeros, carriage returns and line feeds among them.
QByteArray binaryDocument()
{
    // 70001 bytes make 70 blocks of 1000 and a last one of a single byte, so the block reader also
    // meets a short read.
    QByteArray bytes(70001, Qt::Uninitialized);
    // As 7 is odd, each run of 256 bytes holds every value once. Adding i / 256 shifts the next
    // run by one, so neighbouring runs differ: byte 0 is 0, byte 256 is 1.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

QTestData &newRow(const QString &tag, const char *name)
{
    if (tag.isEmpty())
        return QTest::newRow(name);
    return QTest::addRow("%s, %s", qPrintable(tag), name);
}

} // namespace

void addRows(const QStringList &tags)
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<Method>("method");

    const QByteArray text = textDocument();
    const QByteArray binary = binaryDocument();
    // Without tags, a single empty one makes the loop run once, and newRow() leaves it out of the
    // names.
    for (const QString &tag : tags.isEmpty() ? QStringList{QString()} : tags) {
        newRow(tag, "empty, readAll") << QByteArray() << ReadAll;
        newRow(tag, "empty, text lines") << QByteArray() << TextStreamLines;
        newRow(tag, "empty, data blocks") << QByteArray() << DataStreamBlocks;
        newRow(tag, "text, readAll") << text << ReadAll;
        newRow(tag, "text, text lines") << text << TextStreamLines;
        newRow(tag, "text, data blocks") << text << DataStreamBlocks;
        // Binary has no text lines row: decoding and splitting into lines would not give arbitrary
        // bytes back unchanged.
        newRow(tag, "binary, readAll") << binary << ReadAll;
        newRow(tag, "binary, data blocks") << binary << DataStreamBlocks;
    }
}

void addWriteRows(const QStringList &tags)
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("stored");

    const QByteArray binary = binaryDocument();
    for (const QString &tag : tags.isEmpty() ? QStringList{QString()} : tags) {
        newRow(tag, "empty") << QByteArray() << QByteArray("headtail");
        newRow(tag, "binary") << binary << "head" + binary + "tail";
    }
}

QByteArray read(QIODevice *device, Method method)
{
    QByteArray content;
    switch (method) {
    case ReadAll:
        content = device->readAll();
        break;
    case TextStreamLines: {
        QTextStream in(device);
        // readLine() strips the line end, so it is added again. An empty document never enters the
        // loop and stays empty.
        while (!in.atEnd())
            content += in.readLine().toUtf8() + '\n';
        break;
    }
    case DataStreamBlocks: {
        QDataStream in(device);
        char block[1000];
        while (!in.atEnd()) {
            const int count = in.readRawData(block, sizeof block);
            // Zero or -1 means that nothing more can be read; without the break, a device that
            // never reports its end would loop forever.
            if (count <= 0)
                break;
            content.append(block, count);
        }
        break;
    }
    }
    return content;
}

void verifyWholeRead(QIODevice *device, const QByteArray &document, Method method)
{
    const qint64 size = document.size();
    QCOMPARE(device->size(), size);
    QCOMPARE(device->bytesAvailable(), size);
    QCOMPARE(device->atEnd(), document.isEmpty());
    QCOMPARE(read(device, method), document);
    QVERIFY(device->atEnd());
    QCOMPARE(device->bytesAvailable(), qint64(0));
    // The size stays that of the whole document after reading, not of what is left.
    QCOMPARE(device->size(), size);
}

// With a document of 5 bytes, "tail" makes the size 9. After seek(0), "head" makes it 13 and
// leaves the position at 4, so 9 bytes are still available. Seeking to 13, the end, is allowed; 14
// is refused.
void verifySizeFollowsWrites(QIODevice *device, const QByteArray &document)
{
    const qint64 size = document.size();
    QCOMPARE(device->size(), size);
    QCOMPARE(device->pos(), size);
    QVERIFY(device->atEnd());

    QCOMPARE(device->write("tail"), qint64(4));
    QCOMPARE(device->size(), size + 4);
    QVERIFY(device->atEnd());
    QVERIFY(device->seek(0));
    QCOMPARE(device->bytesAvailable(), size + 4);
    // Writing inserts: nothing is overwritten.
    QCOMPARE(device->write("head"), qint64(4));
    QCOMPARE(device->size(), size + 8);
    QCOMPARE(device->bytesAvailable(), size + 4);
    QVERIFY(!device->seek(size + 9));
    QVERIFY(device->seek(size + 8));
    QVERIFY(device->atEnd());

    // Goes back to the start for the final read, so the device must be open for reading as well as
    // writing.
    QVERIFY(device->reset());
    QCOMPARE(device->readAll(), "head" + document + "tail");
}

} // namespace HostReading
