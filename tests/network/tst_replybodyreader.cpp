// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakehttpserver.h"
#include "replybodyreader.h"
#include "replywait.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

class TestReplyBodyReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsTheBody_data();
    void readsTheBody();
    void headLengthIsNoBody();
    void ignoresANullReply();

private:
    QNetworkRequest bodyRequest() const;

    FakeHttpServer m_server;
    FakeHttpResponse m_response;
};

void TestReplyBodyReader::initTestCase()
{
    QVERIFY(m_server.listen());
    // The handler returns m_response as it stands when the request arrives, so a test has to set
    // it before sending the request.
    m_server.on("GET", QStringLiteral("/body"), [this](const FakeHttpRequest &) { return m_response; });
}

void TestReplyBodyReader::readsTheBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<qint64>("limit");

    // Far more than the reply may hold at once.
    QByteArray large(5 * 1024 * 1024 + 3, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, which divides neither 1024 nor the chunk size of 70000.
    // A lost or swapped block therefore changes the content.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i % 251);
    QTest::newRow("empty") << QByteArray() << false << qint64(0);
    QTest::newRow("short") << QByteArray("korvanel") << false << qint64(8);
    QTest::newRow("large, with its length") << large << false << large.size();
    QTest::newRow("large, in chunks") << large << true << large.size();
    // One byte over: whether the length says so ahead or the data do on
    // the way, the reply is aborted and nothing is kept.
    QTest::newRow("over the limit, with its length") << large << false << large.size() - 1;
    QTest::newRow("over the limit, in chunks") << large << true << large.size() - 1;
}

void TestReplyBodyReader::readsTheBody()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, chunked);
    QFETCH(qint64, limit);
    m_response = chunked ? FakeHttpResponse::chunked(body, 70000)
                         : FakeHttpResponse::text(body, 200, "application/octet-stream");

    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is destroyed first.
    const std::unique_ptr<QNetworkReply> reply(manager.get(bodyRequest()));
    ReplyBodyReader reader(limit);
    // Attached before the wait, so the reader is in place while the data arrive.
    reader.read(reply.get());
    QCOMPARE(ReplyWait::wait(reply.get()), ReplyWait::Finished);
    // The limit is inclusive: 8 bytes pass with a limit of 8, while 5242883 bytes with a limit of
    // 5242882 are cancelled.
    if (limit < body.size()) {
        QVERIFY(reader.exceededLimit());
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QVERIFY(reader.takeBody().isEmpty());
        return;
    }
    QVERIFY(!reader.exceededLimit());
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->bytesAvailable(), qint64(0));
    QCOMPARE(reader.md5Hex(), QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    QCOMPARE(reader.takeBody(), body);
    // The first takeBody() hands the body over, so a second one finds nothing.
    QVERIFY(reader.takeBody().isEmpty());
}

// A HEAD answer gives the length of a body that does not come.
void TestReplyBodyReader::headLengthIsNoBody()
{
    m_server.on("HEAD", QStringLiteral("/body"),
                [](const FakeHttpRequest &) { return FakeHttpResponse::text(QByteArray(1000, 'x')); });
    QNetworkAccessManager manager;
    const std::unique_ptr<QNetworkReply> reply(manager.head(bodyRequest()));
    ReplyBodyReader reader(10);
    reader.read(reply.get());
    QCOMPARE(ReplyWait::wait(reply.get()), ReplyWait::Finished);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(!reader.exceededLimit());
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(1000));
}

QNetworkRequest TestReplyBodyReader::bodyRequest() const
{
    QUrl url = m_server.baseUrl();
    url.setPath(QStringLiteral("/body"));
    return QNetworkRequest(url);
}

void TestReplyBodyReader::ignoresANullReply()
{
    ReplyBodyReader reader(100);
    reader.read(nullptr);
    QVERIFY(reader.takeBody().isEmpty());
    // Without any data the digest is the MD5 of empty input, not an empty string.
    QCOMPARE(reader.md5Hex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}

QTEST_GUILESS_MAIN(TestReplyBodyReader)
#include "tst_replybodyreader.moc"
