// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "korvanelobjects.h"
#include "testhost.h"

#include <QLibrary>
#include <QTest>

namespace {

// The records in list order; stops at a length no sound list reaches, so a
// list that runs in a circle still ends.
QList<const ClassInfo *> records()
{
    QList<const ClassInfo *> list;
    for (const ClassInfo *info = ClassInfo::sm_first; info && list.size() < 100; info = info->m_next)
        list.append(info);
    return list;
}

} // namespace

// This executable stands for a host that has archive classes of its own and
// exports them to the libraries it loads.
class TestHostClasses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pluginKeepsItsOwnRecords_data();
    void pluginKeepsItsOwnRecords();
};

void TestHostClasses::pluginKeepsItsOwnRecords_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::newRow("claimport") << QStringLiteral("claimport");
    QTest::newRow("claexport") << QStringLiteral("claexport");
}

void TestHostClasses::pluginKeepsItsOwnRecords()
{
    QFETCH(QString, plugin);

    const QList<const ClassInfo *> before = records();
    QCOMPARE(before.size(), 12);

    QLibrary library(TestHost::pluginPath(plugin));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    // The plug-in exports no archive symbol, so neither side binds to the
    // other's records: loading and unloading leave the host's list and
    // registry as they were.
    QCOMPARE(records(), before);
    QVERIFY(!library.resolve("_ZN9ClassInfo8sm_firstE"));
    QVERIFY(!library.resolve("_ZN5CMouv11ms_classInfoE"));
    QVERIFY(library.unload());
    QCOMPARE(records(), before);
    QVERIFY(ClassInfo::sm_classTable);
    QCOMPARE(ClassInfo::sm_classTable->size(), 12);
    QCOMPARE(ClassInfo::FindClass(QStringLiteral("CMouv")), &CMouv::ms_classInfo);
    QCOMPARE(CMouv::ms_classInfo.m_name, QStringLiteral("CMouv"));
}

QTEST_GUILESS_MAIN(TestHostClasses)
#include "tst_hostclasses.moc"
