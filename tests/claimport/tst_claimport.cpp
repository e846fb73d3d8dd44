// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileimportinterface.h"
#include "legacydocument.h"
#include "modalanswerer.h"
#include "recordcompare.h"
#include "testhost.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {

// Writes binary documents to a temporary folder, has the import plug-in read them, and compares
// what the plug-in then holds with what was written. The plug-in is loaded once, and its one
// instance serves all the tests. It gathers records from import to import, so finish() empties its
// lists before each test. Documents come whole from LegacyFiles or are put together field by field
// with a ByteBuilder when a test needs a particular defect. They go through writeFile() and
// import(), which answers the plug-in's message box and returns it as an Outcome, so that failures
// can be judged by title and text.
const char ImportIid[] = "org.korvanel.xmlimport";
const char ImportClass[] = "KorvanelImportPlugin";
const QString FixedTitle = QStringLiteral("Erreur durant la lecture du fichier");
const QString Truncated = QStringLiteral("Le fichier est incomplet : ses données s'arrêtent avant la fin du document");

// The offscreen platform warns about every message box it shows.
QtMessageHandler previousHandler = nullptr;
// Drops the warnings that contain "propagateSizeHints" and passes everything else on to the
// handler that was there before, so other warnings still reach the test log. previousHandler is
// null until initTestCase() has installed this function.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")))
        previousHandler(type, context, message);
}

// What one call of import() produced: the return value of fileImport() and the message box, if one
// came up. The two are kept apart so that a test can require both a false result and a box.
struct Outcome
{
    bool result = false;
    bool boxShown = false;
    SeenMessageBox box;
};

// One transaction entry of the list, in record schema 2, with neither split
// nor check number.
ByteBuilder &mouv(ByteBuilder &b, quint16 account, quint16 instrument, const char *name)
{
    // The record holds the means of payment before the name and the account after it, while the
    // parameters come in the order account, instrument. mouv(b, 1, 7, "x") thus writes 7 first and
    // 1 later.
    b.setSchema("CMouv", 2).tag("CMouv").tag("CMouv").dateBody(18000).dateBody(18001).doubleBody(5.0);
    return b.u16(instrument).u32(0).text("EUR").text(name).u16(1).text("").u16(account).u16(0).u16(0);
}

// An account of record schema 1 with the given means of payment.
ByteBuilder &account(ByteBuilder &b, quint16 id, const QList<QPair<quint16, bool>> &instruments)
{
    // The count of accounts has to be in the builder already, and the count of transactions
    // follows the last account. Both are left to the caller, as in account(first, 1, {{0,
    // false}}).u16(1), where the 1 announces one transaction.
    b.setSchema("CAccountDoc", 1).tag("CAccountDoc").u16(id).text("Compte").text("").doubleBody(0).valeurBody(0, 0);
    b.u16(quint16(instruments.size()));
    for (const auto &instrument : instruments) {
        // One means of payment: its number, then the object itself. The flag written after the
        // name is what later decides isCredit() for the transactions that use this pair of account
        // and means: 1 for a credit, 0 for a debit.
        b.u16(instrument.first)
            .objectTag("CTitre")
            .tag("CTitre")
            .text("Moyen")
            .u16(instrument.second ? 1 : 0)
            .u16(0)
            .text("")
            .u16(0)
            .u32(0)
            .valeurBody(0, 0);
    }
    return b.u16(0).filterBody().filterBody();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, init() before each test
// function and again before each data row. A slot whose name ends in _data fills the table for the
// slot of the same name without the ending.
class TestClaImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void loadsThroughTheHost();
    void readsDocuments_data();
    void readsDocuments();
    void failures_data();
    void failures();
    void missingPaths();
    void everyPrefixFails();
    void failedImportLeavesListsAsTheyWere();
    void importsAppendUntilFinish();
    void frequentUsesOfEveryAccount_data();
    void frequentUsesOfEveryAccount();
    void creditKeysKeepPairsApart();
    void deeplyNestedFileFailsCleanly();

private:
    QString writeFile(const QByteArray &bytes);
    Outcome import(QString path);
    void compareLists(const LegacyDocument &expected);

    // Null until initTestCase() has loaded the plug-in. The pointer is shared by all tests and is
    // not deleted here.
    FileImportInterface *m_import = nullptr;
    QTemporaryDir m_dir;
    // Numbers the files of writeFile(), so that each document gets a path of its own and a test
    // can tell by the path in a box title which import failed.
    int m_files = 0;
};

void TestClaImport::initTestCase()
{
    // Local time is fixed to UTC before the plug-in is loaded, so that dates converted through the
    // C library come out the same on machines in different time zones. tzset() makes the library
    // take up the changed variable.
    qputenv("TZ", "UTC");
    tzset();
    previousHandler = qInstallMessageHandler(quietHandler);
    QVERIFY(m_dir.isValid());
    QString error;
    m_import = TestHost::loadAs<FileImportInterface>(QStringLiteral("claimport"), QLatin1String(ImportIid),
                                                     QLatin1String(ImportClass), &error);
    // Once initTestCase() has failed, Qt Test runs no test function. That is why init() and the
    // tests can use m_import without checking it.
    QVERIFY2(m_import, qPrintable(error));
}

void TestClaImport::init()
{
    // Empties the lists but leaves the two currency codes of the test before. A test that looks at
    // the codes has to import a document that sets them first.
    m_import->finish();
}

// Writes the bytes to a new file and returns its path. The file is flushed and closed when the
// QFile goes out of scope, thus before a caller can hand the path to the plug-in.
QString TestClaImport::writeFile(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("document%1.cla").arg(++m_files));
    QFile file(path);
    // A failed or short write ends the whole run, because a document cut by accident would look
    // like one of the truncated files the tests make on purpose. QVERIFY is no choice here: it
    // returns without a value, and this function has to return one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

Outcome TestClaImport::import(QString path)
{
    ModalAnswerer answerer;
    // The answer is arranged before the import starts, since a modal box holds up fileImport()
    // until it is closed and nobody is there to press the button.
    answerer.answerMessageBox(QMessageBox::Ok);
    Outcome outcome;
    outcome.result = m_import->fileImport(path);
    outcome.boxShown = answerer.done();
    outcome.box = answerer.seen();
    return outcome;
}

// Compares the codes and all five lists with the expected document, element by element and in
// order. A failed check leaves only this function, so a caller with more to do afterwards has to
// ask QTest::currentTestFailed() first.
void TestClaImport::compareLists(const LegacyDocument &expected)
{
    QCOMPARE(m_import->defaultCurrency(), expected.defaultCurrency);
    QCOMPARE(m_import->alternateCurrency(), expected.alternateCurrency);
    // The sizes are compared before the elements: a difference ends the function here, so the
    // index of the loop stays within both lists. The other lists follow the same pattern.
    QCOMPARE(m_import->securities().size(), expected.securities.size());
    for (int i = 0; i < expected.securities.size(); ++i)
        QVERIFY(RecordCompare::security(m_import->securities().at(i), expected.securities.at(i)));
    QCOMPARE(m_import->costCenters().size(), expected.costCenters.size());
    for (int i = 0; i < expected.costCenters.size(); ++i)
        QVERIFY(RecordCompare::costCenter(m_import->costCenters().at(i), expected.costCenters.at(i)));
    QCOMPARE(m_import->frequentUses().size(), expected.frequentUses.size());
    for (int i = 0; i < expected.frequentUses.size(); ++i)
        QVERIFY(RecordCompare::frequentUse(m_import->frequentUses().at(i), expected.frequentUses.at(i)));
    QCOMPARE(m_import->accounts().size(), expected.accounts.size());
    for (int i = 0; i < expected.accounts.size(); ++i)
        QVERIFY(RecordCompare::account(m_import->accounts().at(i), expected.accounts.at(i)));
    QCOMPARE(m_import->transactions().size(), expected.transactions.size());
    for (int i = 0; i < expected.transactions.size(); ++i)
        QVERIFY(RecordCompare::transaction(m_import->transactions().at(i), expected.transactions.at(i)));
}

void TestClaImport::loadsThroughTheHost()
{
    // A second load of the same plug-in has to give the same root object as in initTestCase(),
    // which the comparison with m_import below confirms.
    QObject *root = TestHost::load(QStringLiteral("claimport"), QLatin1String(ImportIid), QLatin1String(ImportClass));
    QVERIFY(root);
    QCOMPARE(root->metaObject()->className(), ImportClass);
    QCOMPARE(qobject_cast<FileImportInterface *>(root), m_import);
    // qt_metacast() returns a void pointer, so the static_cast is right only if the plug-in has
    // already adjusted the address to its interface part. The interface has to be found by its
    // class name as well as by its identifier, and the plug-in's own class name has to give the
    // object itself.
    QCOMPARE(static_cast<FileImportInterface *>(root->qt_metacast("FileImportInterface")), m_import);
    QCOMPARE(static_cast<FileImportInterface *>(root->qt_metacast(FileImportInterface_iid)), m_import);
    QCOMPARE(root->qt_metacast(ImportClass), static_cast<void *>(root));
    QCOMPARE(m_import->format(), QStringLiteral("Fichier korvanel (*.cla)"));
}

// The file version and the document schema are separate fields and need not match: version 4 is
// read with schema 7, and the last row pairs version 7 with schema 6.
void TestClaImport::readsDocuments_data()
{
    QTest::addColumn<quint16>("version");
    QTest::addColumn<quint16>("schema");
    QTest::addColumn<QByteArray>("trailing");

    QTest::newRow("version 5, schema 5") << quint16(0x0500) << quint16(5) << QByteArray();
    QTest::newRow("version 6, schema 6") << quint16(0x0600) << quint16(6) << QByteArray();
    QTest::newRow("version 7, schema 7") << quint16(0x0700) << quint16(7) << QByteArray();
    QTest::newRow("version 4, schema 7") << quint16(0x0400) << quint16(7) << QByteArray();
    // The reader has to stop after the announced number of transactions and ignore the rest. The
    // length 9 is seven letters and two bytes that are not text.
    QTest::newRow("bytes after the last transaction")
        << quint16(0x0700) << quint16(6) << QByteArray("garbage\xff\x7f", 9);
}

void TestClaImport::readsDocuments()
{
    QFETCH(quint16, version);
    QFETCH(quint16, schema);
    QFETCH(QByteArray, trailing);

    const LegacyDocument doc = LegacyFiles::oneOfEverything(version, schema);
    const Outcome outcome = import(writeFile(doc.bytes + trailing));
    // Checked before the result, so that an unexpected failure puts the plug-in's own title and
    // message in the test log.
    QVERIFY2(!outcome.boxShown, qPrintable(outcome.box.title + QLatin1Char(' ') + outcome.box.text));
    QVERIFY(outcome.result);
    compareLists(doc);
    if (QTest::currentTestFailed())
        return;

    // finish() empties the lists and keeps the codes.
    m_import->finish();
    QVERIFY(m_import->securities().isEmpty());
    QVERIFY(m_import->costCenters().isEmpty());
    QVERIFY(m_import->frequentUses().isEmpty());
    QVERIFY(m_import->accounts().isEmpty());
    QVERIFY(m_import->transactions().isEmpty());
    QCOMPARE(m_import->defaultCurrency(), QStringLiteral("EUR"));
    QCOMPARE(m_import->alternateCurrency(), QStringLiteral("USD"));
}

void TestClaImport::failures_data()
{
    // Each row gives the bytes, the kind of title and the exact text of the box. With fileTitle
    // true the title names the path of the file; with false it is FixedTitle, without a path.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fileTitle");
    QTest::addColumn<QString>("text");

    const QString badVersion = QStringLiteral("Version de fichier non supportée");
    const QString badSchema = QStringLiteral("Schema de document invalide ou non supporté");
    const QString badClass = QStringLiteral("Classe invalide dane le ficher");

    QTest::newRow("empty file") << QByteArray() << true << QStringLiteral("Format de fichier invalide");
    QTest::newRow("one byte") << QByteArray("K") << true << QStringLiteral("Format de fichier invalide");
    // The number 0x574B is written here with its high byte first, 57 then 4B.
    QTest::newRow("wrong magic") << QByteArray::fromHex("574B0007") << true
                                 << QStringLiteral("Format de fichier invalide");
    // Apart from the version these documents are complete and empty, so nothing else can be the
    // cause of the refusal. 0x0300 and 0x0800 lie on either side of the accepted 0x0400 to 0x0700;
    // 0x0401, 0x0501 and 0x0601 differ from accepted versions only in the low byte.
    for (quint16 version : {0x0000, 0x0401, 0x0501, 0x0601, 0x0800, 0x0300}) {
        ByteBuilder b;
        LegacyFiles::header(b, version, 7);
        LegacyFiles::emptyLists(b);
        QTest::addRow("version 0x%04x", version) << b.data() << true << badVersion;
    }
    // 4 and 8 are the direct neighbours of the accepted schemas 5 to 7, 0 and 0xFFFF the ends of
    // the 16-bit range.
    for (quint16 schema : {0, 4, 8, 0xFFFF}) {
        ByteBuilder b;
        LegacyFiles::header(b, 0x0700, schema);
        LegacyFiles::emptyLists(b);
        QTest::addRow("document schema %d", schema) << b.data() << true << badSchema;
    }
    {
        // Read to its end, then refused: nothing of it stays.
        QTest::newRow("full document of schema 8")
            << LegacyFiles::oneOfEverything(0x0700, 8).bytes << true << badSchema;
    }
    {
        ByteBuilder b;
        // After the header come the count of securities, the two currency codes, the count of cost
        // centers, the count of accounts and the count of transactions. Here there is no account
        // at all, so the pair of account 0 and means 0 cannot be found.
        LegacyFiles::header(b, 0x0500, 5).u16(0).text("").text("").u16(0).u16(0).u16(1);
        mouv(b, 0, 0, "orpheline");
        QTest::newRow("transaction without a means of payment")
            << b.data() << true << QStringLiteral("Erreur dans la structure du fichier d'entrée");
    }
    {
        ByteBuilder b;
        // The list announces one security but holds an object of class CDouble. The rest of the
        // document is complete, so only the class can be at fault.
        LegacyFiles::header(b, 0x0700, 7).u16(1).text("EUR").objectTag("CDouble").doubleBody(1.0);
        b.text("EUR").text("").u16(0).u16(0).u16(0);
        QTest::newRow("security of another class") << b.data() << false << badClass;
    }
    {
        ByteBuilder b;
        b.u16(0x574B).u16(0x0500).newClass("CDossier", 7);
        QTest::newRow("unknown document class") << b.data() << false << badClass;
    }
    {
        ByteBuilder b;
        LegacyFiles::header(b, 0x0700, 7).u16(0).text("").text("").u16(0).u16(0).u16(1);
        // The same beginning as in mouv(), but with record schema 4 in place of 2.
        b.setSchema("CMouv", 4).tag("CMouv").tag("CMouv").dateBody(1).dateBody(1).doubleBody(1.0).u16(0).u16(0);
        QTest::newRow("transaction of record schema 4")
            << b.data() << false << QStringLiteral("Bad schema in CMouv::Serialize\n");
    }
    {
        ByteBuilder b;
        LegacyFiles::header(b, 0x0700, 7).u16(0).text("").text("").u16(0).u16(1);
        b.setSchema("CAccountDoc", 1)
            .tag("CAccountDoc")
            .u16(1)
            .text("A")
            .text("B")
            .doubleBody(0)
            .valeurBody(0, 0)
            .u16(1);
        // The record ends before the valeurBody() that account() writes at this place. The
        // expected text is still the one about the schema, so the schema has to be refused before
        // the missing data is noticed.
        b.u16(0)
            .setSchema("CTitre", 1)
            .objectTag("CTitre")
            .tag("CTitre")
            .text("Carte")
            .u16(0)
            .u16(0)
            .text("")
            .u16(0)
            .u32(0);
        QTest::newRow("means of payment of record schema 1")
            << b.data() << false << QStringLiteral("Bad schema in CTitre::Serialize\n");
    }
    {
        ByteBuilder b;
        // One transaction is announced, but zeros stand where mouv() writes its class tags.
        LegacyFiles::header(b, 0x0700, 7).u16(0).text("").text("").u16(0).u16(0).u16(1).u16(0).u16(0);
        QTest::newRow("object index where a class tag belongs")
            << b.data() << false << QStringLiteral("Index invalide dans le ficher");
    }
    {
        const QByteArray whole = LegacyFiles::oneOfEverything(0x0700, 7).bytes;
        // All three cuts leave the magic number and the version whole, so the reader gets past the
        // checks of the file format and has to notice the missing data itself.
        QTest::newRow("cut inside the last transaction") << whole.left(whole.size() - 3) << true << Truncated;
        QTest::newRow("cut inside the identifier") << whole.left(10) << true << Truncated;
        QTest::newRow("cut in a short string") << whole.left(26 + 6 + 10 + 5) << true << Truncated;
    }
    {
        // A file whose transaction count is missing would otherwise read as
        // a document without transactions.
        ByteBuilder b;
        LegacyFiles::header(b, 0x0700, 7).u16(0).text("").text("").u16(0).u16(0);
        QTest::newRow("cut before the transaction count") << b.data() << true << Truncated;
    }
}

void TestClaImport::failures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fileTitle);
    QFETCH(QString, text);

    // What an earlier import left stays as it was.
    const LegacyDocument earlier = LegacyFiles::oneOfEverything(0x0700, 7);
    // Fills the lists first. With empty lists the comparison at the end could not tell lists left
    // alone from lists that the failed import had cleared.
    QVERIFY(import(writeFile(earlier.bytes)).result);

    const QString path = writeFile(bytes);
    const Outcome outcome = import(path);
    QVERIFY(!outcome.result);
    QVERIFY(outcome.boxShown);
    QCOMPARE(outcome.box.title,
             fileTitle ? QStringLiteral("Erreur durant la lecture du fichier '%1'").arg(path) : FixedTitle);
    QCOMPARE(outcome.box.text, text);
    QCOMPARE(outcome.box.icon, QMessageBox::Critical);
    QCOMPARE(outcome.box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // The codes keep whatever the failed import read last.
    LegacyDocument expected = earlier;
    // Both codes are taken from the plug-in itself, so compareLists() cannot fail on them and
    // checks only the lists. How far a row is read differs: the empty file ends before any code,
    // while the full document of schema 8 has its codes read.
    expected.defaultCurrency = m_import->defaultCurrency();
    expected.alternateCurrency = m_import->alternateCurrency();
    compareLists(expected);
}

void TestClaImport::missingPaths()
{
    const QString missing = m_dir.filePath(QStringLiteral("absent.cla"));
    Outcome outcome = import(missing);
    QVERIFY(!outcome.result);
    QCOMPARE(outcome.box.title, QStringLiteral("Erreur durant la lecture du fichier '%1'").arg(missing));
    QCOMPARE(outcome.box.text, QStringLiteral("Le fichier n'a pas été trouvé"));

    // A folder exists but cannot be opened as a file, so it has to give another text than the
    // missing path above.
    const QString folder = m_dir.path();
    outcome = import(folder);
    QVERIFY(!outcome.result);
    QCOMPARE(outcome.box.title, QStringLiteral("Erreur durant la lecture du fichier '%1'").arg(folder));
    QCOMPARE(outcome.box.text, QStringLiteral("Le fichier n'a pas pu être ouvert"));
}

// Cuts one document at each possible length, from 0 to one byte less than the whole, so that a
// missing check for the end of the data shows up wherever it is. The length is the message of the
// first checks, to tell which cut failed.
void TestClaImport::everyPrefixFails()
{
    const QByteArray whole = LegacyFiles::oneOfEverything(0x0600, 6).bytes;
    const QString path = m_dir.filePath(QStringLiteral("prefix.cla"));
    for (int length = 0; length < whole.size(); ++length) {
        QFile file(path);
        // One file is written over and over. Truncate removes the previous prefix, and close()
        // brings the bytes to the disk before the plug-in opens the file.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole.left(length));
        file.close();
        const Outcome outcome = import(path);
        QVERIFY2(!outcome.result, qPrintable(QString::number(length)));
        QVERIFY2(outcome.boxShown, qPrintable(QString::number(length)));
        // The first four bytes are the magic number and the version, two bytes each. Shorter files
        // can be refused for their format instead, as the empty file and the single byte in
        // failures_data() are.
        if (length >= 4)
            QCOMPARE(outcome.box.text, Truncated);
        // init() emptied the lists and no import here succeeds, so one record left by any prefix
        // would still be found here.
        QVERIFY(m_import->transactions().isEmpty());
        QVERIFY(m_import->accounts().isEmpty());
        QVERIFY(m_import->securities().isEmpty());
    }
}

void TestClaImport::failedImportLeavesListsAsTheyWere()
{
    // The first document: account 1 pays with means 0, a debit.
    ByteBuilder first;
    LegacyFiles::header(first, 0x0500, 5).u16(0).text("EUR").text("").u16(1).text("Loyer").u16(1);
    account(first, 1, {{0, false}}).u16(1);
    mouv(first, 1, 0, "premier");
    QVERIFY(import(writeFile(first.data())).result);
    QVERIFY(!m_import->transactions().first().isCredit());

    // The second makes that pair a credit, then fails its fix-up on a
    // transaction whose means of payment does not exist.
    ByteBuilder second;
    LegacyFiles::header(second, 0x0500, 5).u16(0).text("USD").text("").u16(1).text("Courses").u16(1);
    account(second, 1, {{0, true}}).u16(2);
    mouv(second, 1, 0, "second");
    // Account 1 has only means 0, so this pair has no entry. It comes after a valid transaction,
    // so the import fails when part of its work is already done.
    mouv(second, 1, 7, "orpheline");
    const Outcome outcome = import(writeFile(second.data()));
    QVERIFY(!outcome.result);
    QCOMPARE(outcome.box.text, QStringLiteral("Erreur dans la structure du fichier d'entrée"));

    QCOMPARE(m_import->transactions().size(), 1);
    QCOMPARE(m_import->transactions().first().name, QStringLiteral("premier"));
    // Both documents use the pair of account 1 and means 0, with opposite flags. If the failed
    // import changed entries already in the list, "premier" would now be a credit.
    QVERIFY(!m_import->transactions().first().isCredit());
    QCOMPARE(m_import->accounts().size(), 1);
    QCOMPARE(m_import->costCenters().size(), 1);
    QCOMPARE(m_import->costCenters().first().name, QStringLiteral("Loyer"));
    // The codes are the ones the failed import read.
    QCOMPARE(m_import->defaultCurrency(), QStringLiteral("USD"));
}

void TestClaImport::importsAppendUntilFinish()
{
    const LegacyDocument doc = LegacyFiles::oneOfEverything(0x0700, 7);
    QVERIFY(import(writeFile(doc.bytes)).result);
    QVERIFY(import(writeFile(doc.bytes)).result);
    // The document holds three transactions, so entries 3 to 5 come from the second import. Their
    // numbers start again at 1: they are unique within one import, not within the list.
    QCOMPARE(m_import->transactions().size(), 6);
    QCOMPARE(m_import->transactions().at(3).getUuid(), 1);
    QCOMPARE(m_import->transactions().at(5).getUuid(), 3);
    QCOMPARE(m_import->costCenters().size(), 4);
    // The two cost centers of the document have the numbers 0 and 2, and the second import repeats
    // them at the positions 2 and 3.
    QCOMPARE(m_import->costCenters().at(2).getId(), 0u);
    QCOMPARE(m_import->costCenters().at(3).getId(), 2u);
    QCOMPARE(m_import->frequentUses().size(), 4);

    // After finish(), the codes stay until an import reads its own.
    m_import->finish();
    // Four bytes are too few to hold a currency code, so this import fails before it can replace
    // the codes of the earlier one.
    QVERIFY(!import(writeFile(QByteArray::fromHex("4B570105"))).result);
    QCOMPARE(m_import->defaultCurrency(), QStringLiteral("EUR"));
    QCOMPARE(m_import->alternateCurrency(), QStringLiteral("USD"));
    QVERIFY(m_import->transactions().isEmpty());
}

void TestClaImport::frequentUsesOfEveryAccount_data()
{
    QTest::addColumn<quint16>("accountSchema");

    QTest::newRow("names, schema 3") << quint16(3);
    QTest::newRow("names and a byte, schema 5") << quint16(5);
    QTest::newRow("items, schema 6") << quint16(6);
}

void TestClaImport::frequentUsesOfEveryAccount()
{
    QFETCH(quint16, accountSchema);

    // Builds an expected entry and leaves the other fields at their defaults. fromUtf8() is needed
    // for the euro sign, which takes several bytes in the source but is one character in the
    // QString.
    auto use = [](const char *name, const char *text, int int2) {
        FrequentUse entry;
        entry.name = QString::fromUtf8(name);
        entry.text = QString::fromUtf8(text);
        entry.int2 = int2;
        return entry;
    };
    // Short names and texts that repeat, within an account and across
    // accounts, among empty and longer ones; an account without any.
    const LegacyDocument doc = LegacyFiles::frequentUses(
        accountSchema, {{use("a", "", 0), use("b", "t", 1), use("a", "a", 65535), use("", "", 2), use("€", "Pain", 3)},
                        {},
                        {use("ab", "ab", 4), use("a", "xyz", 5), use("Boulangerie", "€", 0), use("ab", "", 6)}});
    const QString path = writeFile(doc.bytes);
    QVERIFY(import(path).result);
    // A second import appends its entries after the first one's.
    QVERIFY(import(path).result);

    // Nine entries for each import, five of the first account and four of the third, so the second
    // import starts at index 9. The account without entries still counts: three accounts read
    // twice make the six checked below.
    const QList<FrequentUse> expected = doc.frequentUses + doc.frequentUses;
    const QList<FrequentUse> &read = m_import->frequentUses();
    QCOMPARE(m_import->accounts().size(), 6);
    QCOMPARE(read.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(RecordCompare::frequentUse(read.at(i), expected.at(i)), qPrintable(QString::number(i)));
    // Each short name is held once for all the entries of an import.
    QVERIFY(read.at(0).name.isSharedWith(read.at(2).name));
    // Equal text is not enough for isSharedWith(): both strings have to use the same data. Index 6
    // belongs to the third account, so "a" is shared across accounts; the next check does the same
    // for the two letters of "ab".
    QVERIFY(read.at(0).name.isSharedWith(read.at(6).name));
    QVERIFY(read.at(5).name.isSharedWith(read.at(8).name));
}

void TestClaImport::creditKeysKeepPairsApart()
{
    // Account 1 with means 0 and account 0 with means 16 once shared a key.
    ByteBuilder b;
    LegacyFiles::header(b, 0x0600, 6).u16(0).text("").text("").u16(0).u16(3);
    // The first two accounts carry opposite flags, so confusing (1, 0) with (0, 16) would turn one
    // of the two results round. The third takes both numbers to the upper end of their 16 bits.
    account(b, 1, {{0, true}});
    account(b, 0, {{16, false}});
    account(b, 0xFFFF, {{0xFFFF, true}});
    b.u16(3);
    mouv(b, 1, 0, "crédit");
    mouv(b, 0, 16, "débit");
    mouv(b, 0xFFFF, 0xFFFF, "bornes");
    const Outcome outcome = import(writeFile(b.data()));
    QVERIFY2(outcome.result, qPrintable(outcome.box.text));
    QCOMPARE(m_import->transactions().size(), 3);
    QVERIFY(m_import->transactions().at(0).isCredit());
    QVERIFY(!m_import->transactions().at(1).isCredit());
    QVERIFY(m_import->transactions().at(2).isCredit());

    // Without transactions, schema 5 needs no means of payment at all.
    m_import->finish();
    ByteBuilder empty;
    LegacyFiles::header(empty, 0x0500, 5).u16(0).text("").text("").u16(0).u16(1);
    // Account 3 has an empty list of means and the document no transactions, so there is no pair
    // to look up and the import succeeds. The transaction test in failures_data() fails for the
    // same lack of means because it has one transaction.
    account(empty, 3, {}).u16(0);
    QVERIFY(import(writeFile(empty.data())).result);
}

void TestClaImport::deeplyNestedFileFailsCleanly()
{
    // Means of payment that claim to be accounts, each holding the next.
    ByteBuilder b;
    LegacyFiles::header(b, 0x0700, 7).u16(0).text("").text("").u16(0).u16(1);
    b.setSchema("CAccountDoc", 1).tag("CAccountDoc");
    for (int i = 0; i < 150000; ++i) {
        // The fields of an account up to its first means of payment: a count of 1 and the number
        // 0. The object that follows is tagged as another account, where account() would write a
        // CTitre.
        b.u16(1).text("A").text("B").doubleBody(0).valeurBody(0, 0).u16(1).u16(0);
        b.objectTag("CAccountDoc").tag("CAccountDoc");
    }
    // Makes sure that the nesting is really in the file: 150000 levels of about 27 bytes come to
    // more than four million. A reader that went down one call per level could use up its stack.
    QVERIFY(b.size() > 4 * 1000 * 1000);
    const Outcome outcome = import(writeFile(b.data()));
    QVERIFY(!outcome.result);
    QCOMPARE(outcome.box.title, FixedTitle);
    // The text shows that the wrong class is refused, which is possible at the first level. The
    // file also ends inside its last object, but that must not be what is reported.
    QCOMPARE(outcome.box.text, QStringLiteral("Classe invalide dane le ficher"));
    QVERIFY(m_import->accounts().isEmpty());
}

QTEST_MAIN(TestClaImport)
#include "tst_claimport.moc"
