// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "concatenatedbuffer.h"

#include <QTest>

class TestConcatenatedBuffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsPartsInOrder_data();
    void readsPartsInOrder();
    void readsReadOnly();
};

void TestConcatenatedBuffer::readsPartsInOrder_data()
{
    QTest::addColumn<QByteArrayList>("parts");
    QTest::addColumn<int>("block");

    QTest::newRow("nothing") << QByteArrayList{} << 4;
    QTest::newRow("empty parts") << QByteArrayList{"", ""} << 4;
    QTest::newRow("one part") << QByteArrayList{"abcdef"} << 4;
    QTest::newRow("parts, byte by byte") << QByteArrayList{"ab", "", "cde", "f"} << 1;
    // From position 0, a block of 3 covers "ab", the empty part and the "c" of the next one.
    QTest::newRow("parts, across them") << QByteArrayList{"ab", "", "cde", "f"} << 3;
    QTest::newRow("parts, at once") << QByteArrayList{"ab", "", "cde", "f"} << 100;
}

// A read of any size from any position gives what the joined parts hold.
void TestConcatenatedBuffer::readsPartsInOrder()
{
    QFETCH(QByteArrayList, parts);
    QFETCH(int, block);
    const QByteArray joined = parts.join();
    ConcatenatedBuffer buffer(parts);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(buffer.size(), qint64(joined.size()));

    // Includes the position just past the last byte, where atEnd() must hold at once and nothing
    // is read.
    for (qint64 start = 0; start <= joined.size(); ++start) {
        QVERIFY(buffer.seek(start));
        QByteArray read;
        while (!buffer.atEnd()) {
            const QByteArray piece = buffer.read(block);
            // An empty piece before the end would keep this loop running forever.
            QVERIFY(!piece.isEmpty());
            read += piece;
        }
        QCOMPARE(read, joined.mid(start));
        QVERIFY(buffer.read(block).isEmpty());
    }
    QVERIFY(buffer.reset());
    QCOMPARE(buffer.readAll(), joined);
}

void TestConcatenatedBuffer::readsReadOnly()
{
    ConcatenatedBuffer buffer({"ab"});
    QVERIFY(!buffer.open(QIODevice::WriteOnly));
    QVERIFY(!buffer.open(QIODevice::ReadWrite));
    // A refused mode must leave the device closed, so that it can still be opened for reading.
    QVERIFY(!buffer.isOpen());
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (ConcatenatedBuffer): ReadOnly device");
    QCOMPARE(buffer.write("x"), qint64(-1));
    QCOMPARE(buffer.readAll(), QByteArray("ab"));
}

QTEST_GUILESS_MAIN(TestConcatenatedBuffer)
#include "tst_concatenatedbuffer.moc"
