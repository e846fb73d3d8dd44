// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileexportinterface.h"
#include "fileimportinterface.h"
#include "modalanswerer.h"
#include "recordcompare.h"
#include "testhost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// The interface identifier and class name that the host's loader is given for the exporter;
// loadsThroughTheHost() also compares the class name with the one in the meta-object.
const char ExportIid[] = "org.korvanel.korvanelwriter";
const char ExportClass[] = "KorvanelExportPlugin";

QtMessageHandler previousHandler = nullptr;
// Drops the messages that mention propagateSizeHints, which some Qt platform plug-ins print
// whenever a window is shown, and passes the others to the handler installed before.
// initTestCase() must store that handler, as it is called without a test for null.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")))
        previousHandler(type, context, message);
}

// The records a host hands over.
struct HostRecords
{
    QList<Security> securities;
    QList<CostCenter> costCenters;
    QList<FrequentUse> frequentUses;
    QList<Account> accounts;
    QList<Transaction> transactions;
    QString defaultCurrency;
    QString alternateCurrency;
};

// What one export gave: the return value of fileExport() and whether a message box came up. The
// contents of box mean something only when boxShown is true.
struct Outcome
{
    bool result = false;
    bool boxShown = false;
    SeenMessageBox box;
};

using Change = std::function<void(HostRecords &)>;

// Spaces between the literals at the call sites only group the digits, since the compiler joins
// them. Zero bytes have to be written this way: a plain literal appended as a C string would end
// at the first one.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails without a
// separate check.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small valid document: one of each record.
HostRecords smallDocument()
{
    HostRecords r;
    Security eur;
    eur.code = QStringLiteral("EUR");
    eur.symbol = QStringLiteral("EUR");
    eur.region = QStringLiteral("Europe");
    eur.name = QStringLiteral("Euro");
    // 1.5 has an exact binary form, 3FF8000000000000, which makes its eight bytes in the file
    // predictable.
    eur.rate = 1.5;
    // Handed over but not stored: after a round trip the tests expect the current date in its
    // place.
    eur.rateDate = QDate(2020, 1, 1);
    r.securities = {eur};
    r.defaultCurrency = QStringLiteral("EUR");
    r.alternateCurrency = QStringLiteral("USD");
    // With id 1 the cost centre leaves position 0 unused, so the expected bytes also cover the
    // filler entry for a gap.
    CostCenter rent{1};
    rent.name = QStringLiteral("Loyer");
    r.costCenters = {rent};
    Account account(7);
    account.text1 = QStringLiteral("A");
    Instrument card(0u);
    card.name = QStringLiteral("Carte");
    account.instruments = {card};
    r.accounts = {account};
    FrequentUse use;
    use.accountId = 7;
    use.name = QStringLiteral("Pain");
    r.frequentUses = {use};
    Transaction t;
    // The file does not keep this number; transactions are numbered from 1 when they are read
    // back.
    t.uuid = 99;
    t.accountId = 7;
    t.name = QStringLiteral("Pain");
    t.transactionDate = QDate(2020, 1, 15);
    t.valueDate = QDate(2020, 1, 16);
    t.amount = 42.5;
    t.costCenters = {CostCenterUse{1, 42.5}};
    r.transactions = {t};
    return r;
}

// The bytes that smallDocument() exports to.
QByteArray smallDocumentBytes()
{
    // Numbers are little-endian and a text is one length byte followed by its characters. The
    // first use of a class writes FFFF, a number, the length of the name and the name. Later uses
    // write 8000 plus its index, so class 2 appears as 0280. Classes and objects share one count,
    // which is why an added record shifts the indices after it.
    QByteArray expected;
    // One literal a field: the formatter would give each a line of its own.
    // clang-format off
    // Header and document class (index 1), banner, second text.
    expected += hex("4B57" "0007" "00000000000000000000000000000000" "FFFF07000A00") + "CFolderDoc";
    // 2F is 47, the length of the banner. The 00 after it is the second text, which is empty.
    expected += hex("2F") + "QKorvanel - document exporte au format korvanel" + hex("00");
    // One security: its code, then an object record of CDevise (class 2,
    // object 3) whose body holds a CDouble (class 4).
    expected += hex("0100" "03") + "EUR" + hex("FFFF04000700") + "CDevise";
    // The bytes 000000000000F83F are the rate 1.5. The 0200 after them is the security's int1, at
    // offset 127, which hostWords() refers to.
    expected += hex("0280" "FFFF01000700") + "CDouble" + hex("000000000000F83F" "0200");
    expected += hex("03") + "EUR" + hex("06") + "Europe" + hex("04") + "Euro" + hex("0000" "00");
    // The two currency codes.
    expected += hex("03") + "EUR" + hex("03") + "USD";
    // Cost centres: a nameless entry at position 0, then id 1 (class 5).
    expected += hex("0200" "FFFF01000F00") + "CImputationItem" + hex("00" "01000000");
    // Class 5 is known by now, so 0580 stands in for its name. The list has a count of 2 for one
    // named cost centre, because an entry's position is its id.
    expected += hex("0580" "05") + "Loyer" + hex("01000000");
    // One account (class 6) with id 7 and its fields.
    expected += hex("0100" "FFFF06000B00") + "CAccountDoc" + hex("0700" "0141" "00" "00" "00" "01000000");
    // The line starts at offset 226 with int3, and int4 follows at 228. The real number near its
    // end uses the CDouble class already seen, as 0480.
    expected += hex("0000" "0000" "00" "0000" "0480" "0000000000000000");
    expected += hex("FFFF01000700") + "CValeur" + hex("0000" "0000");
    // Its means of payment: id 0, an object record of CTitre (class 8, object 9).
    expected += hex("0100" "0000" "FFFF03000600") + "CTitre" + hex("0880" "05") + "Carte";
    // 0780 refers back to CValeur, which the account brought in, for the value-date rule of this
    // means of payment.
    expected += hex("0000" "0000" "00" "0000" "01000000" "0780" "0000" "0000");
    // Its frequent use (class 10).
    expected += hex("0100" "FFFF02000C00") + "CHistoryItem" + hex("04") + "Pain" + hex("00" "0000" "00");
    // Two empty filters; the first date brings CDate in (class 11).
    expected += hex("0000000000000000000000000000" "FFFF01000500") + "CDate"
                + hex("0000" "0B800000" "0B800000" "0B800000" "0000" "0000");
    // The second filter names no class: CDate is index 11 by now, so its dates start with 0B80.
    expected += hex("0000000000000000000000000000" "0B800000" "0B800000" "0B800000" "0B800000" "0000" "0000");
    // One transaction: the list's CMouv tag (class 12), the body's own.
    expected += hex("0100" "FFFF03000500") + "CMouv" + hex("0C80" "0B806447" "0B806547" "0480" "0000000000404540");
    expected += hex("0000" "0000" "00000000" "03") + "EUR" + hex("04") + "Pain";
    // The transaction belongs to account 7 and has a split of one entry, cost centre 1 with 42.5,
    // whose bytes are 0000000000404540. Dates are day numbers from 1970-01-01: 6447 on the first
    // line is 0x4764 or 18276, which is 15 January 2020.
    expected += hex("0100" "00" "0700" "0000" "0100" "0100" "0480" "0480" "0000000000404540");
    // clang-format on
    return expected;
}

// A 16-bit number of the small document that only the host interprets.
using WordAccess = std::function<int &(HostRecords &)>;
// Ties a field of the records to its place in the golden bytes. The accessor returns a reference,
// so the same function sets the field before an export and reads it after an import.
struct HostWord
{
    const char *name;
    WordAccess access;
    qsizetype offset; // of its two bytes in smallDocumentBytes()
    QString item;     // the record and field a refusal names
    QString field;
};

// The offsets hold only for smallDocument() as it stands. The first is 85 bytes up to the end of
// the second text, then 2 for the count, 4 for the code, 13 for the CDevise class, 2 for its tag,
// 13 for CDouble and 8 for the rate: 127. A longer name in the document moves the offsets behind
// it.
QList<HostWord> hostWords()
{
    const QString security = QStringLiteral("Devise ou titre « EUR »");
    const QString account = QStringLiteral("Compte « A »");
    const QString integer = QStringLiteral("la valeur entière");
    return {
        {"security integer", [](HostRecords &r) -> int & { return r.securities.first().int1; }, 127, security, integer},
        {"security kind", [](HostRecords &r) -> int & { return r.securities.first().kind; }, 145, security,
         QStringLiteral("la nature")},
        {"account int3", [](HostRecords &r) -> int & { return r.accounts.first().int3; }, 226, account, integer},
        {"account int4", [](HostRecords &r) -> int & { return r.accounts.first().int4; }, 228, account, integer},
        {"frequent use integer", [](HostRecords &r) -> int & { return r.frequentUses.first().int2; }, 327,
         QStringLiteral("Libellé fréquent « Pain » du compte « A »"), integer},
    };
}

// The C library caches the zone, so a changed TZ counts only after tzset(). The setting holds for
// the whole process, which is why cleanup() puts UTC back.
void setTimeZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

} // namespace

// Test data columns need a metatype for what they hold, here the functions that alter or access
// the records.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(WordAccess)

class TestClaExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void loadsThroughTheHost();
    void emptyDocumentGoldenBytes();
    void smallDocumentGoldenBytes();
    void roundTripOfBoundaryValues();
    void roundTripInZones_data();
    void roundTripInZones();
    void hostWordsKeepTheirSixteenBits_data();
    void hostWordsKeepTheirSixteenBits();
    void roundTripOfNegativeHostWords();
    void frequentUsesGoToTheirAccounts();
    void refusesWhatTheLayoutCannotHold_data();
    void refusesWhatTheLayoutCannotHold();
    void openFailure();
    void replacesAnExistingFile();
    void writeErrorKeepsTheOldFile();
    void devicesAreWrittenInPlace();

private:
    void hand(const HostRecords &records);
    Outcome exportTo(QString path);
    HostRecords importFrom(QString path);

    // Both plug-ins are loaded once and shared by the tests, so currency codes set in one test
    // stay in the exporter for the next.
    FileExportInterface *m_export = nullptr;
    FileImportInterface *m_import = nullptr;
    QTemporaryDir m_dir;
};

void TestClaExport::initTestCase()
{
    // Comes before anything else that could work with local time, so that the machine's own zone
    // plays no part.
    setTimeZone("UTC");
    previousHandler = qInstallMessageHandler(quietHandler);
    QVERIFY(m_dir.isValid());
    QString error;
    m_export = TestHost::loadAs<FileExportInterface>(QStringLiteral("claexport"), QLatin1String(ExportIid),
                                                     QLatin1String(ExportClass), &error);
    QVERIFY2(m_export, qPrintable(error));
    m_import = TestHost::loadAs<FileImportInterface>(QStringLiteral("claimport"),
                                                     QStringLiteral("org.korvanel.xmlimport"),
                                                     QStringLiteral("KorvanelImportPlugin"), &error);
    // A failure here makes Qt Test skip the test functions, so they may use both pointers without
    // checking them.
    QVERIFY2(m_import, qPrintable(error));
}

// Qt Test calls this after each test function and data row, also after a failed one, so a zone set
// by roundTripInZones() does not reach the next row.
void TestClaExport::cleanup()
{
    setTimeZone("UTC");
}

// Has to be called before each export that should contain records: an export empties the
// exporter's lists, whether it succeeds or is refused, and leaves only the two currency codes.
void TestClaExport::hand(const HostRecords &records)
{
    m_export->setDefaultCurrency(records.defaultCurrency);
    m_export->setAlternateCurrency(records.alternateCurrency);
    m_export->setSecurities(records.securities);
    m_export->setCostCenters(records.costCenters);
    m_export->setFrequentUses(records.frequentUses);
    m_export->setAccounts(records.accounts);
    m_export->setTransactions(records.transactions);
}

// Runs one export and records the message box it may raise.
Outcome TestClaExport::exportTo(QString path)
{
    // The answer must be arranged before fileExport() runs: an error box is modal and would
    // otherwise hold up the test.
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Ok);
    Outcome outcome;
    outcome.result = m_export->fileExport(path);
    outcome.boxShown = answerer.done();
    outcome.box = answerer.seen();
    return outcome;
}

// Reads a file back through the import plug-in and copies its lists.
HostRecords TestClaExport::importFrom(QString path)
{
    m_import->finish();
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Ok);
    HostRecords r;
    // A failed import logs the text of the box and returns empty records, so the test fails at the
    // caller's first check of the contents. This path leaves without the closing finish(); the
    // next import begins with one.
    if (!m_import->fileImport(path)) {
        qWarning("import failed: %s", qPrintable(answerer.seen().text));
        return r;
    }
    r.securities = m_import->securities();
    r.costCenters = m_import->costCenters();
    r.frequentUses = m_import->frequentUses();
    r.accounts = m_import->accounts();
    r.transactions = m_import->transactions();
    r.defaultCurrency = m_import->defaultCurrency();
    r.alternateCurrency = m_import->alternateCurrency();
    m_import->finish();
    return r;
}

void TestClaExport::loadsThroughTheHost()
{
    QObject *root = TestHost::load(QStringLiteral("claexport"), QLatin1String(ExportIid), QLatin1String(ExportClass));
    QVERIFY(root);
    QCOMPARE(root->metaObject()->className(), ExportClass);
    // The interface must be found under its C++ name and under its identifier, and be the same
    // object that initTestCase() got. An unknown name would give null and fail the comparison.
    QCOMPARE(static_cast<FileExportInterface *>(root->qt_metacast("FileExportInterface")), m_export);
    QCOMPARE(static_cast<FileExportInterface *>(root->qt_metacast(FileExportInterface_iid)), m_export);
    QCOMPARE(m_export->format(), QStringLiteral("Fichier korvanel (*.cla)"));
}

// Fixes the layout without records. The other tests build on its length: 20 bytes of header, 16
// for the document class, 49 for the two texts, then 10 for empty counts and codes, 95 together.
void TestClaExport::emptyDocumentGoldenBytes()
{
    const QString path = m_dir.filePath(QStringLiteral("empty.cla"));
    hand(HostRecords());
    const Outcome outcome = exportTo(path);
    QVERIFY(outcome.result);
    QVERIFY(!outcome.boxShown);

    // clang-format off
    const QByteArray expected = hex("4B57" "0007" "00000000000000000000000000000000")
                                + hex("FFFF" "0700" "0A00") + "CFolderDoc"
                                + hex("2F") + "QKorvanel - document exporte au format korvanel"
                                + hex("00")
                                + hex("0000" "00" "00" "0000" "0000" "0000");
    // clang-format on
    QCOMPARE(expected.size(), 95);
    // Compared as hexadecimal text, so that a mismatch prints readable bytes.
    QCOMPARE(readAll(path).toHex(), expected.toHex());

    const HostRecords back = importFrom(path);
    QVERIFY(back.securities.isEmpty() && back.accounts.isEmpty() && back.transactions.isEmpty());
    QVERIFY(back.defaultCurrency.isEmpty());
}

void TestClaExport::smallDocumentGoldenBytes()
{
    hand(smallDocument());
    const QString path = m_dir.filePath(QStringLiteral("small.cla"));
    QVERIFY(exportTo(path).result);
    // Comparing the whole file pins the class indices and the order of the fields too, which a
    // round trip alone could not show.
    QCOMPARE(readAll(path).toHex(), smallDocumentBytes().toHex());
}

// Sends the largest and smallest values through export and import. Expected records are built anew
// from the fields the file is to keep, so a field that came back although it is not stored would
// stand out against its default.
void TestClaExport::roundTripOfBoundaryValues()
{
    // The euro sign is a single byte in Windows-1252, so 255 of them just fit the length byte; in
    // UTF-8 they would take 765 bytes.
    const QString longText(255, QChar(0x20AC));
    HostRecords host;
    host.defaultCurrency = QStringLiteral("€é");
    host.alternateCurrency = longText;

    Security s;
    s.code = QStringLiteral("€é");
    s.symbol = longText;
    s.region = QStringLiteral("Région");
    s.name = QStringLiteral("Nom");
    s.kind = 65535;
    s.text = QStringLiteral("texte");
    s.int1 = 65535;
    // A tiny negative number, which survives only if the eight bytes are copied and not rounded
    // through text.
    s.rate = -1e-300;
    host.securities = {s, Security()};

    // Out of order on purpose, as the file sorts them by position. 65534 is the highest id: the
    // list then counts 65535 entries, the most that 16 bits hold.
    for (quint32 id : {65534u, 0u, 5u}) {
        CostCenter c{id};
        c.name = QStringLiteral("Centre %1").arg(id);
        c.flags = id == 5 ? 0 : 1;
        host.costCenters.append(c);
    }

    Account a(65535);
    a.text1 = longText;
    a.text2 = QStringLiteral("T2");
    a.text5 = QStringLiteral("T5é");
    a.text6 = QStringLiteral("T6");
    a.text7 = QStringLiteral("T7");
    // The smallest int. Written this way because 2147483648 does not fit an int before the minus
    // sign applies.
    a.int2 = -2147483647 - 1;
    a.int3 = 65535;
    a.int4 = 0;
    a.costCenterId1 = 65534;
    a.real10 = 123.25;
    a.rule.setMethod(Valeur::PLUS_ONE_YEAR);
    // The lowest signed 16-bit value: the day of a rule keeps its sign, unlike the words in
    // hostWords(), which come back unsigned.
    a.rule.setDay(-32768);
    Instrument first(0u);
    first.name = QStringLiteral("Chèque");
    first.credit = true;
    first.checkNumbering = true;
    first.lookupFlag = true;
    first.text = longText;
    first.nextCheckNumber = 999999999;
    first.rule.setMethod(Valeur::NEXT_DAY_N);
    first.rule.setDay(31);
    Instrument last(65535u);
    last.name = QStringLiteral("Virement");
    last.nextCheckNumber = 0;
    a.instruments = {first, last};
    // Id 0 is an ordinary account id, and t2 below refers to it.
    Account zero(0);
    zero.text1 = QStringLiteral("Zéro");
    host.accounts = {a, zero};

    FrequentUse use;
    use.accountId = 65535;
    use.name = longText;
    use.text = QStringLiteral("é");
    use.int2 = 65535;
    host.frequentUses = {use};

    Transaction t1;
    t1.uuid = 12;
    t1.accountId = 65535;
    t1.instrumentId = 65535;
    t1.credit = true;
    // The largest check number the file holds, 32 bits; one more is refused in the table of
    // errors.
    t1.checkNumber = 0xFFFFFFFFull;
    t1.transactionDate = QDate(1970, 1, 1);
    // Day 65535 from 1970-01-01, the last one that 16 bits can count. The other transaction has
    // the two dates swapped, so nothing may depend on the value date coming second.
    t1.valueDate = QDate(2149, 6, 6);
    t1.amount = 0.01;
    t1.currency = QStringLiteral("€é");
    t1.name = longText;
    // Not meant as a named type: the field must pass through as a plain 16-bit number.
    t1.type = Transaction::TRANSACTIONTYPE(65535);
    t1.costCenters = {CostCenterUse{65534, 0.005}, CostCenterUse{0, 0.005}};
    Transaction t2;
    t2.uuid = 3;
    t2.accountId = 0;
    t2.name = QStringLiteral("Débit");
    t2.transactionDate = QDate(2149, 6, 6);
    t2.valueDate = QDate(1970, 1, 1);
    t2.amount = 1e9;
    host.transactions = {t1, t2};

    hand(host);
    const QString path = m_dir.filePath(QStringLiteral("bounds.cla"));
    const Outcome outcome = exportTo(path);
    QVERIFY2(outcome.result, qPrintable(outcome.box.text));
    const HostRecords back = importFrom(path);

    QCOMPARE(back.defaultCurrency, host.defaultCurrency);
    QCOMPARE(back.alternateCurrency, host.alternateCurrency);
    QCOMPARE(back.securities.size(), 2);
    for (int i = 0; i < 2; ++i) {
        Security expected = host.securities.at(i);
        // The file has no field for the date of a rate, and the imported one is expected to be
        // today's.
        expected.rateDate = QDate::currentDate();
        QVERIFY(RecordCompare::security(back.securities.at(i), expected));
    }
    QCOMPARE(back.costCenters.size(), 3);
    // Ascending, not in the order they were handed over: the import walks the positions of the
    // list and leaves out the nameless fillers.
    const quint32 ids[] = {0, 5, 65534};
    for (int i = 0; i < 3; ++i) {
        CostCenter expected{ids[i]};
        expected.name = QStringLiteral("Centre %1").arg(ids[i]);
        expected.flags = ids[i] == 5 ? 0 : 1;
        QVERIFY(RecordCompare::costCenter(back.costCenters.at(i), expected));
    }
    QCOMPARE(back.accounts.size(), 2);
    Account expectedAccount(65535);
    // Only these texts are copied from the sent account; the rest of the expected record keeps its
    // defaults unless set below.
    for (auto field : {&Account::text1, &Account::text2, &Account::text5, &Account::text6, &Account::text7})
        expectedAccount.*field = a.*field;
    expectedAccount.int2 = a.int2;
    expectedAccount.int3 = a.int3;
    expectedAccount.int4 = a.int4;
    expectedAccount.costCenterId1 = a.costCenterId1;
    expectedAccount.real10 = a.real10;
    expectedAccount.rule = a.rule;
    expectedAccount.instruments = a.instruments;
    QVERIFY(RecordCompare::account(back.accounts.at(0), expectedAccount));
    Account expectedZero(0);
    expectedZero.text1 = zero.text1;
    QVERIFY(RecordCompare::account(back.accounts.at(1), expectedZero));
    QCOMPARE(back.frequentUses.size(), 1);
    FrequentUse expectedUse = use;
    QVERIFY(RecordCompare::frequentUse(back.frequentUses.first(), expectedUse));

    QCOMPARE(back.transactions.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const Transaction &sent = host.transactions.at(i);
        Transaction expected;
        // Numbers are given by position in the file: the transactions sent as 12 and 3 return as 1
        // and 2, in the same order.
        expected.uuid = i + 1;
        expected.accountId = sent.accountId;
        expected.name = sent.name;
        expected.instrumentId = sent.instrumentId;
        expected.credit = sent.credit;
        expected.checkNumber = sent.checkNumber;
        expected.transactionDate = sent.transactionDate;
        expected.valueDate = sent.valueDate;
        expected.amount = sent.amount;
        expected.currency = sent.currency;
        expected.type = sent.type;
        expected.costCenters = sent.costCenters;
        QVERIFY(RecordCompare::transaction(back.transactions.at(i), expected));
    }

    // The host's own lists are untouched by the export.
    QCOMPARE(host.transactions.size(), 2);
    QCOMPARE(host.transactions.first().uuid, 12);
}

void TestClaExport::roundTripInZones_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");

    // The last name is a POSIX zone, whose sign runs the other way: -3:30 means three and a half
    // hours ahead of UTC. Two full years take in each change of the clocks the zones have in them.
    for (const char *zone : {"UTC", "Europe/Paris", "America/New_York", "Pacific/Kiritimati", "America/Sao_Paulo",
                             "Australia/Lord_Howe", "<+0330>-3:30"})
        QTest::newRow(zone) << QByteArray(zone) << QDate(2020, 1, 1) << QDate(2021, 12, 31);
    // Local midnight comes twice there each autumn. In spring it never
    // comes, and no day number reads back as that day.
    QTest::newRow("Atlantic/Azores") << QByteArrayLiteral("Atlantic/Azores") << QDate(2020, 4, 1) << QDate(2021, 3, 27);
}

// Every date of a span, with its changes of the clocks, and the ends of what
// the file holds, written and read in one zone.
void TestClaExport::roundTripInZones()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, first);
    QFETCH(QDate, last);

    setTimeZone(zone);
    // One day inside each limit. The value date is a day earlier, so the first transaction also
    // reaches day 0, 1 January 1970.
    QList<QDate> dates{QDate(1970, 1, 2), QDate(2149, 6, 5)};
    for (QDate date = first; date <= last; date = date.addDays(1))
        dates.append(date);
    HostRecords host;
    for (const QDate &date : std::as_const(dates)) {
        Transaction t;
        t.transactionDate = date;
        // A day apart, so that an export which mixed up the two dates would show.
        t.valueDate = date.addDays(-1);
        host.transactions.append(t);
    }
    hand(host);
    const QString path = m_dir.filePath(QStringLiteral("zones.cla"));
    const Outcome outcome = exportTo(path);
    QVERIFY2(outcome.result, qPrintable(outcome.box.text));

    const HostRecords back = importFrom(path);
    // Checked before the loop, which would read past the end of a shorter list.
    QCOMPARE(back.transactions.size(), dates.size());
    for (qsizetype i = 0; i < dates.size(); ++i) {
        QCOMPARE(back.transactions.at(i).transactionDate, dates.at(i));
        QCOMPARE(back.transactions.at(i).valueDate, dates.at(i).addDays(-1));
    }
}

void TestClaExport::hostWordsKeepTheirSixteenBits_data()
{
    QTest::addColumn<WordAccess>("access");
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<int>("value");

    for (const HostWord &word : hostWords()) {
        // The two ends of the accepted range, -1 and 0. Since -1 and 65535 give the same two
        // bytes, both must return as 65535.
        for (int value : {-32768, -1, 0, 65535})
            QTest::addRow("%s %d", word.name, value) << word.access << word.offset << value;
    }
}

// Changes one field and expects exactly its two bytes to differ from the golden document.
void TestClaExport::hostWordsKeepTheirSixteenBits()
{
    QFETCH(WordAccess, access);
    QFETCH(qsizetype, offset);
    QFETCH(int, value);

    HostRecords host = smallDocument();
    access(host) = value;
    hand(host);
    const QString path = m_dir.filePath(QStringLiteral("word.cla"));
    const Outcome outcome = exportTo(path);
    QVERIFY2(outcome.result, qPrintable(outcome.box.text));

    // The conversion wraps modulo 65536: -32768 becomes 32768, stored as 00 80, and -1 becomes FF
    // FF.
    const quint16 bits = quint16(value);
    QByteArray expected = smallDocumentBytes();
    // Low byte first, like the other numbers in the file.
    expected[offset] = char(bits & 0xFF);
    expected[offset + 1] = char(bits >> 8);
    QCOMPARE(readAll(path).toHex(), expected.toHex());

    HostRecords back = importFrom(path);
    // The sign is lost on the way: the field reads back as a number from 0 to 65535.
    QCOMPARE(access(back), int(bits));
}

// Sets the five words to -1 at once and compares whole records, to show that their neighbours stay
// as they were.
void TestClaExport::roundTripOfNegativeHostWords()
{
    HostRecords host = smallDocument();
    HostRecords expected = smallDocument();
    for (const HostWord &word : hostWords()) {
        word.access(host) = -1;
        word.access(expected) = 65535;
    }
    expected.securities.first().rateDate = QDate::currentDate();
    hand(host);
    const QString path = m_dir.filePath(QStringLiteral("negative.cla"));
    const Outcome outcome = exportTo(path);
    QVERIFY2(outcome.result, qPrintable(outcome.box.text));

    const HostRecords back = importFrom(path);
    QCOMPARE(back.securities.size(), 1);
    QVERIFY(RecordCompare::security(back.securities.first(), expected.securities.first()));
    QCOMPARE(back.accounts.size(), 1);
    QVERIFY(RecordCompare::account(back.accounts.first(), expected.accounts.first()));
    QCOMPARE(back.frequentUses.size(), 1);
    QVERIFY(RecordCompare::frequentUse(back.frequentUses.first(), expected.frequentUses.first()));
}

// Frequent uses arrive as one flat list but are stored inside their accounts. The test covers the
// grouping, a use whose account does not exist, and the numbering of transactions.
void TestClaExport::frequentUsesGoToTheirAccounts()
{
    HostRecords host;
    host.accounts = {Account(1), Account(2)};
    // The uses of account 1 are not adjacent, and account 9 is not in the list.
    for (const auto &[account, name] : QList<QPair<int, QString>>{{1, QStringLiteral("a")},
                                                                  {2, QStringLiteral("b")},
                                                                  {9, QStringLiteral("orphan")},
                                                                  {1, QStringLiteral("d")}}) {
        FrequentUse use;
        use.accountId = account;
        use.name = name;
        host.frequentUses.append(use);
    }
    for (int uuid : {7, 3, 12}) {
        Transaction t;
        t.uuid = uuid;
        t.accountId = 1;
        // The name repeats the number, so the original order can be checked after the numbers
        // themselves have been replaced.
        t.name = QString::number(uuid);
        host.transactions.append(t);
    }
    hand(host);
    const QString path = m_dir.filePath(QStringLiteral("uses.cla"));
    QVERIFY(exportTo(path).result);
    const HostRecords back = importFrom(path);
    QStringList names;
    for (const FrequentUse &use : back.frequentUses)
        names.append(QStringLiteral("%1:%2").arg(use.accountId).arg(use.name));
    // Grouped by account, in the order given within one account. The orphan is left out and does
    // not make the export fail.
    QCOMPARE(names, QStringList({QStringLiteral("1:a"), QStringLiteral("1:d"), QStringLiteral("2:b")}));
    QCOMPARE(back.transactions.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(back.transactions.at(i).name, host.transactions.at(i).name);
        QCOMPARE(back.transactions.at(i).uuid, i + 1);
    }

    // The lists were emptied; the codes stay for the next export.
    m_export->setDefaultCurrency(QStringLiteral("CHF"));
    // Exported twice without handing over records: the first run must find the lists empty, and
    // the second must still find the code that the first one used.
    QVERIFY(exportTo(path).result);
    QVERIFY(exportTo(path).result);
    const QByteArray bytes = readAll(path);
    // An empty document plus the three letters of CHF. The length byte is already among the 95,
    // where it is 0.
    QCOMPARE(bytes.size(), 95 + 3);
    QCOMPARE(importFrom(path).defaultCurrency, QStringLiteral("CHF"));
}

// One row for each limit of the layout: a change that breaks the small document, and the exact
// message expected for it.
void TestClaExport::refusesWhatTheLayoutCannotHold_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("message");

    const QString range = QStringLiteral("%1 : %2 vaut %3 ; le fichier ne contient que des valeurs de 0 à %4.");
    const QString text = QStringLiteral("%1 : le texte « %2 » ne tient pas dans le fichier (au plus 255 caractères, "
                                        "tous connus du jeu Windows-1252).");
    const QString dates = QStringLiteral("%1 : la date du %2 est hors de la période que le fichier peut contenir "
                                         "(du 01/01/1970 au 06/06/2149).");
    const QString list = QStringLiteral(
        "La liste des %1 compte %2 éléments ; le fichier n'en contient pas plus de 65535.");
    const QString transaction = QStringLiteral("Opération « Pain » du 15/01/2020");

    // One more than a 16-bit count can express.
    QTest::newRow("too many securities") << Change([](HostRecords &r) { r.securities = QList<Security>(65536); })
                                         << list.arg(QStringLiteral("devises et titres")).arg(65536);
    QTest::newRow("too many transactions")
        << Change([](HostRecords &r) { r.transactions = QList<Transaction>(65536, r.transactions.first()); })
        << list.arg(QStringLiteral("opérations")).arg(65536);
    // The copies share id 1 as well, yet the message is about the count, so the length of a list
    // must be checked before duplicate ids.
    QTest::newRow("too many accounts") << Change([](HostRecords &r) { r.accounts = QList<Account>(65536, Account(1)); })
                                       << list.arg(QStringLiteral("comptes")).arg(65536);
    QTest::newRow("too many means of payment")
        << Change([](HostRecords &r) { r.accounts.first().instruments = QList<Instrument>(65536, Instrument(1u)); })
        << list.arg(QStringLiteral("moyens de paiement du compte « A »")).arg(65536);
    // The copies all belong to account 7, so the limit is reached within one account; the file
    // holds a list for each account.
    QTest::newRow("too many frequent uses")
        << Change([](HostRecords &r) { r.frequentUses = QList<FrequentUse>(65536, r.frequentUses.first()); })
        << list.arg(QStringLiteral("libellés fréquents du compte « A »")).arg(65536);
    QTest::newRow("too long a split") << Change([](HostRecords &r) {
        r.transactions.first().costCenters = QList<CostCenterUse>(65536);
    }) << list.arg(QStringLiteral("répartitions de l'opération « Pain »")).arg(65536);
    // The identifier is reported although the transaction and the frequent use now point to an
    // account that is gone.
    QTest::newRow("account id 65536") << Change([](HostRecords &r) {
        r.accounts.first().id = 65536;
    }) << range.arg(QStringLiteral("Compte « A »"), QStringLiteral("l'identifiant")).arg(65536).arg(65535);
    QTest::newRow("negative account id") << Change([](HostRecords &r) {
        r.accounts.first().id = -1;
    }) << range.arg(QStringLiteral("Compte « A »"), QStringLiteral("l'identifiant")).arg(-1).arg(65535);
    // References keep to 0..65535 even though the host's field is signed.
    QTest::newRow("account cost centre -1")
        << Change([](HostRecords &r) { r.accounts.first().costCenterId1 = -1; })
        << range.arg(QStringLiteral("Compte « A »"), QStringLiteral("le centre de coût")).arg(-1).arg(65535);
    QTest::newRow("transaction means of payment -1")
        << Change([](HostRecords &r) { r.transactions.first().instrumentId = -1; })
        << range.arg(transaction, QStringLiteral("le moyen de paiement")).arg(-1).arg(65535);
    QTest::newRow("means of payment id 70000")
        << Change([](HostRecords &r) { r.accounts.first().instruments.first().id = 70000; })
        << range.arg(QStringLiteral("Moyen de paiement « Carte » du compte « A »"), QStringLiteral("l'identifiant"))
               .arg(70000)
               .arg(65535);
    QTest::newRow("transaction type 65536")
        << Change([](HostRecords &r) { r.transactions.first().type = Transaction::TRANSACTIONTYPE(65536); })
        << range.arg(transaction, QStringLiteral("le type")).arg(65536).arg(65535);
    QTest::newRow("transaction account 65536")
        << Change([](HostRecords &r) { r.transactions.first().accountId = 65536; })
        << range.arg(transaction, QStringLiteral("le compte")).arg(65536).arg(65535);
    // 1 shifted by 32 is 4294967296, the first value that needs a 33rd bit.
    QTest::newRow("check number 2^32") << Change([](HostRecords &r) {
        r.transactions.first().checkNumber = 1ull << 32;
    }) << range.arg(transaction, QStringLiteral("le numéro de chèque")).arg(4294967296ll).arg(4294967295ll);
    QTest::newRow("split cost centre 65536")
        << Change([](HostRecords &r) { r.transactions.first().costCenters.first().costCenterId = 65536; })
        << range.arg(transaction, QStringLiteral("le centre de coût")).arg(65536).arg(65535);
    // Day 65536, one past the last that fits.
    QTest::newRow("date after 2149-06-06")
        << Change([](HostRecords &r) { r.transactions.first().valueDate = QDate(2149, 6, 7); })
        << dates.arg(transaction, QStringLiteral("07/06/2149"));
    // Day -1. The message shows the date twice, since the transaction is also named by it.
    QTest::newRow("date before 1970") << Change([](HostRecords &r) {
        r.transactions.first().transactionDate = QDate(1969, 12, 31);
    }) << dates.arg(QStringLiteral("Opération « Pain » du 31/12/1969"), QStringLiteral("31/12/1969"));
    // One character more than the length byte can count.
    const QString tooLong(256, QLatin1Char('x'));
    QTest::newRow("text of 256 bytes") << Change([tooLong](HostRecords &r) {
        r.transactions.first().name = tooLong;
    }) << text.arg(QStringLiteral("Opération « %1 » du 15/01/2020").arg(tooLong), tooLong);
    // The character is not in Windows-1252; the message has to show it unchanged, not as a
    // replacement sign.
    QTest::newRow("character Windows-1252 lacks")
        << Change([](HostRecords &r) { r.securities.first().name = QStringLiteral("Yuan 元"); })
        << text.arg(QStringLiteral("Devise ou titre « EUR »"), QStringLiteral("Yuan 元"));
    QTest::newRow("currency code too long") << Change([tooLong](HostRecords &r) { r.defaultCurrency = tooLong; })
                                            << text.arg(QStringLiteral("Devise par défaut"), tooLong);
    QTest::newRow("two cost centres with one id")
        << Change([](HostRecords &r) { r.costCenters.append(r.costCenters.first()); })
        << QStringLiteral("Deux centres de coût ont l'identifiant 1.");
    // An empty name marks an unused position in the file, so a nameless cost centre could not be
    // told from a gap.
    QTest::newRow("nameless cost centre")
        << Change([](HostRecords &r) { r.costCenters.first().name.clear(); })
        << QStringLiteral("Le centre de coût 1 n'a pas de nom ; le fichier ne garde que les centres de coût nommés.");
    // The upper bound is 65534 here: id 65535 would need a list of 65536 entries, counting
    // position 0.
    QTest::newRow("cost centre id 65535")
        << Change([](HostRecords &r) { r.costCenters.first().id = 65535; })
        << range.arg(QStringLiteral("Centre de coût « Loyer »"), QStringLiteral("l'identifiant")).arg(65535).arg(65534);
    const QString hostRange = QStringLiteral(
        "%1 : %2 vaut %3 ; le fichier ne contient que des valeurs de -32768 à 65535.");
    for (const HostWord &word : hostWords()) {
        for (int value : {-32769, 65536}) {
            // Copied for the lambda, which runs in the test function, when the temporary list
            // behind word no longer exists.
            const WordAccess access = word.access;
            QTest::addRow("%s %d", word.name, value) << Change([access, value](HostRecords &r) { access(r) = value; })
                                                     << hostRange.arg(word.item, word.field, QString::number(value));
        }
    }
    QTest::newRow("two accounts with one id") << Change([](HostRecords &r) {
        Account second(7);
        // A text that contains %1 itself. Filling in a message one arg() after another would
        // replace it with the next value.
        second.text1 = QStringLiteral("%1 bis");
        r.accounts.append(second);
    }) << QStringLiteral("Deux comptes ont l'identifiant 7 : « A » et « %1 bis ».");
    // Texts of the host that look like placeholders stay as they are.
    QTest::newRow("list of an account named like a placeholder") << Change([](HostRecords &r) {
        r.accounts.first().text1 = QStringLiteral("A%1");
        // This row and the next pass their values to a single arg() call, which replaces the
        // markers in one pass and leaves the %1 in the name alone. Chained calls would spoil the
        // expected text.
        r.accounts.first().instruments = QList<Instrument>(65536, Instrument(1u));
    }) << list.arg(QStringLiteral("moyens de paiement du compte « A%1 »"), QStringLiteral("65536"));
    QTest::newRow("range of an account named like a placeholder")
        << Change([](HostRecords &r) {
               r.accounts.first().text1 = QStringLiteral("%1 courant");
               r.accounts.first().id = 65536;
           })
        << range.arg(QStringLiteral("Compte « %1 courant »"), QStringLiteral("l'identifiant"), QStringLiteral("65536"),
                     QStringLiteral("65535"));
    QTest::newRow("text that looks like a placeholder")
        << Change([](HostRecords &r) { r.securities.first().name = QStringLiteral("Yuan %2 元"); })
        << text.arg(QStringLiteral("Devise ou titre « EUR »"), QStringLiteral("Yuan %2 元"));
    QTest::newRow("value-date method 70000")
        << Change([](HostRecords &r) { r.accounts.first().rule.setMethod(Valeur::VALEURMETHOD(70000)); })
        << range.arg(QStringLiteral("Compte « A »"), QStringLiteral("la méthode de date de valeur"))
               .arg(70000)
               .arg(65535);
}

// Exports a changed document over an existing file and checks the message, that the old contents
// are still there, and that the exporter can be used again.
void TestClaExport::refusesWhatTheLayoutCannotHold()
{
    QFETCH(Change, change);
    QFETCH(QString, message);

    HostRecords host = smallDocument();
    change(host);
    hand(host);
    const QString path = m_dir.filePath(QStringLiteral("refused.cla"));
    const QByteArray old("the previous document");
    {
        // The inner block closes the file, and so flushes it, before the export opens the same
        // path. Truncation matters because the rows share this file name.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(old);
    }
    const Outcome outcome = exportTo(path);
    QVERIFY(!outcome.result);
    QVERIFY(outcome.boxShown);
    QCOMPARE(outcome.box.title, QStringLiteral("Erreur lors de l'écriture du fichier '%1'").arg(path));
    QCOMPARE(outcome.box.text, message);
    QCOMPARE(outcome.box.icon, QMessageBox::Critical);
    QCOMPARE(readAll(path), old);

    // The lists are emptied all the same.
    m_export->setDefaultCurrency(QStringLiteral("EUR"));
    // Both codes are set again, as one row leaves a code of 256 characters behind that would be
    // refused once more.
    m_export->setAlternateCurrency(QStringLiteral("USD"));
    QVERIFY(exportTo(path).result);
    // 95 bytes plus the letters of EUR and USD, 101: nothing of the refused records is left.
    QCOMPARE(readAll(path).size(), 95 + 3 + 3);
}

void TestClaExport::openFailure()
{
    hand(smallDocument());
    // The parent folders do not exist, so there is nowhere to create the file.
    const QString path = m_dir.filePath(QStringLiteral("missing/folder/file.cla"));
    const Outcome outcome = exportTo(path);
    QVERIFY(!outcome.result);
    QCOMPARE(outcome.box.title, QStringLiteral("Erreur lors de l'écriture du fichier '%1'").arg(path));
    QCOMPARE(outcome.box.text, QStringLiteral("Le fichier n'a pas pu être ouvert pour l'écriture"));
    QCOMPARE(outcome.box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    const QString folder = m_dir.path();
    // A folder as the target has to fail as well, and must not be replaced by a file.
    QVERIFY(!exportTo(folder).result);
    QVERIFY(QFileInfo(folder).isDir());
}

void TestClaExport::replacesAnExistingFile()
{
    const QString path = m_dir.filePath(QStringLiteral("replaced.cla"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Far longer than the 95 bytes of the new document, so a file that was overwritten without
        // being cut short would show by its size.
        file.write(QByteArray(10000, 'o'));
    }
    hand(HostRecords());
    QVERIFY(exportTo(path).result);
    QCOMPARE(readAll(path).size(), 95);
}

// Makes a write fail midway and expects the previous file back untouched, with no partial file
// beside it.
void TestClaExport::writeErrorKeepsTheOldFile()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.cla"));
    const QByteArray old("the previous document");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }

    // The disk fills up: no file of this process may grow past 100 bytes.
    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a file passes the limit. Ignored, it lets the
    // write return an error, which is the case to be tested.
    auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft limit
    // again. The small document is longer than 100 bytes.
    small.rlim_cur = 100;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    hand(smallDocument());
    const Outcome outcome = exportTo(path);
    // Undone before the checks, because a failed check returns from the function at once and would
    // leave the limit in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);

    QVERIFY(!outcome.result);
    QCOMPARE(outcome.box.title, QStringLiteral("Erreur lors de l'écriture du fichier '%1'").arg(path));
    QCOMPARE(outcome.box.text, QStringLiteral("Le fichier n'a pas pu être écrit entièrement"));
    QCOMPARE(readAll(path), old);
    // The pattern also matches names that merely begin with kept.cla, so a temporary file left
    // next to the target would be listed.
    QCOMPARE(QDir(m_dir.path()).entryList(QStringList{QStringLiteral("kept.cla*")}, QDir::Files),
             QStringList{QStringLiteral("kept.cla")});
}

void TestClaExport::devicesAreWrittenInPlace()
{
    // Private copies of the full and null devices, so that nothing can ever
    // replace the system's own.
    const QString full = m_dir.filePath(QStringLiteral("full"));
    const QString null = m_dir.filePath(QStringLiteral("null"));
    // On Linux, device 1,7 fails writes as if the disk were full, and 1,3 discards what it gets.
    // Making such nodes needs privileges that a test run often lacks, hence the skip.
    if (mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0
        || mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("device nodes cannot be made here");

    hand(smallDocument());
    const Outcome outcome = exportTo(full);
    QVERIFY(!outcome.result);
    QCOMPARE(outcome.box.text, QStringLiteral("Le fichier n'a pas pu être écrit entièrement"));
    struct stat info;
    QCOMPARE(stat(QFile::encodeName(full).constData(), &info), 0);
    // Still a character device: the export wrote into it and did not put a regular file in its
    // place.
    QVERIFY(S_ISCHR(info.st_mode));

    // Handed over again because the failed export emptied the lists.
    hand(smallDocument());
    QVERIFY(exportTo(null).result);
    QCOMPARE(stat(QFile::encodeName(null).constData(), &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
}

// Provides the application object and the event loop support that the message boxes need, then
// runs the test functions.
QTEST_MAIN(TestClaExport)
#include "tst_claexport.moc"
