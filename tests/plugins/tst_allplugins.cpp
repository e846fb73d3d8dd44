// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testhost.h"

#include <QPluginLoader>
#include <QTest>

// The host loads every deliverable into one process and recognises each by
// its metadata and interface.
class TestAllPlugins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsSideBySide_data();
    void loadsSideBySide();
};

// The tag of each row repeats its name column, so a failure names the plug-in. Values follow the
// order of the addColumn() calls. A plain literal goes into a row as a QString, which is why the
// last column needs an explicit QByteArray: the types have to match the declared ones.
void TestAllPlugins::loadsSideBySide_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("iid");
    QTest::addColumn<QString>("className");
    // Kept as bytes because qt_metacast() takes a plain C string.
    QTest::addColumn<QByteArray>("interfaceIid");

    const QByteArray fileInterface = "com.tmervak.QKorvanel.FileInterface/1.0";
    const QByteArray quoteInterface = "com.tmervak.QKorvanel.QuoteDownloadInterface/1.0";
    QTest::newRow("claimport") << "claimport"
                               << "org.korvanel.xmlimport"
                               << "KorvanelImportPlugin" << QByteArray("com.tmervak.QKorvanel.FileImportInterface/1.0");
    QTest::newRow("claexport") << "claexport"
                               << "org.korvanel.korvanelwriter"
                               << "KorvanelExportPlugin" << QByteArray("com.tmervak.QKorvanel.FileExportInterface/1.0");
    QTest::newRow("gdriveapp") << "gdriveapp"
                               << "org.korvanel.googleinterface"
                               << "GoogleDriveServer" << fileInterface;
    // The same IID and class as gdriveapp: only the name, and so the file loaded, tells the two
    // rows apart. The two quote plug-ins also share a class name but differ in their IID.
    QTest::newRow("gdrivefiles") << "gdrivefiles"
                                 << "org.korvanel.googleinterface"
                                 << "GoogleDriveServer" << fileInterface;
    QTest::newRow("hubicstore") << "hubicstore"
                                << "org.korvanel.hubicinterface"
                                << "HubicServer" << fileInterface;
    QTest::newRow("localstore") << "localstore"
                                << "org.korvanel.fileinterface"
                                << "LocalServer" << fileInterface;
    QTest::newRow("quotesv7") << "quotesv7"
                              << "org.korvanel.yahoodownload"
                              << "YahooPriceUpdater" << quoteInterface;
    QTest::newRow("quotesv10") << "quotesv10"
                               << "org.korvanel.yahoodownload_new"
                               << "YahooPriceUpdater" << quoteInterface;
}

void TestAllPlugins::loadsSideBySide()
{
    QFETCH(QString, name);
    QFETCH(QString, iid);
    QFETCH(QString, className);
    QFETCH(QByteArray, interfaceIid);

    // Rows run in one process, so each plug-in loads beside the earlier ones.
    QString error;
    QObject *root = TestHost::load(name, iid, className, &error);
    QVERIFY2(root, qPrintable(error));
    // qt_metacast() finds the interface by its IID string and gives null when the class does not
    // declare it, so this test needs no interface header.
    QVERIFY(root->qt_metacast(interfaceIid.constData()));
    // The meta-object belongs to the object's most derived Q_OBJECT class, so a mere base class of
    // that name would not pass.
    QCOMPARE(QString::fromLatin1(root->metaObject()->className()), className);
    // One root object per process.
    QCOMPARE(QPluginLoader(TestHost::pluginPath(name)).instance(), root);
}

QTEST_MAIN(TestAllPlugins)
#include "tst_allplugins.moc"
