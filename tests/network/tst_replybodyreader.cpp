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
    void ignoresANullReply();

private:
    FakeHttpServer m_server;
    FakeHttpResponse m_response;
};

void TestReplyBodyReader::initTestCase()
{
    QVERIFY(m_server.listen());
    m_server.on("GET", QStringLiteral("/body"), [this](const FakeHttpRequest &) { return m_response; });
}

void TestReplyBodyReader::readsTheBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("chunked");

    // Far more than the reply may hold at once.
    QByteArray large(5 * 1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i % 251);
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("short") << QByteArray("korvanel") << false;
    QTest::newRow("large, with its length") << large << false;
    QTest::newRow("large, in chunks") << large << true;
}

void TestReplyBodyReader::readsTheBody()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, chunked);
    m_response = chunked ? FakeHttpResponse::chunked(body, 70000)
                         : FakeHttpResponse::text(body, 200, "application/octet-stream");

    QNetworkAccessManager manager;
    QUrl url = m_server.baseUrl();
    url.setPath(QStringLiteral("/body"));
    const std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    ReplyBodyReader reader(body.size());
    reader.read(reply.get());
    QCOMPARE(ReplyWait::wait(reply.get()), ReplyWait::Finished);
    QCOMPARE(reply->error(), QNetworkReply::NoError);

    QCOMPARE(reply->bytesAvailable(), qint64(0));
    QCOMPARE(reader.md5Hex(), QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    QCOMPARE(reader.takeBody(), body);
    QVERIFY(reader.takeBody().isEmpty());
}

void TestReplyBodyReader::ignoresANullReply()
{
    ReplyBodyReader reader(100);
    reader.read(nullptr);
    QVERIFY(reader.takeBody().isEmpty());
    QCOMPARE(reader.md5Hex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}

QTEST_GUILESS_MAIN(TestReplyBodyReader)
#include "tst_replybodyreader.moc"
