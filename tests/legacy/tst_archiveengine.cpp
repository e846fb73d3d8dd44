// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "archivefixture.h"
#include "bytebuilder.h"
#include "korvanelobjects.h"

#include <QTest>

#include <iterator>

namespace {

// A registered class whose name has the longest length a class record takes.
const QString LongestName = QStringLiteral("C") + QString(MaxClassNameLength - 1, QLatin1Char('x'));
// Factory shared by the two test records below. It builds a plain CObject, which is enough because
// the tests use these records for class tags and never read an object record of them.
CObject *createLongest()
{
    return new CObject;
}
// The constructor enters the record in the registry during static initialization. It must stand
// below LongestName in this file, since objects of one translation unit are built in order and the
// name is read here.
ClassInfo longestClass(LongestName, &CObject::ms_classInfo, int(sizeof(CObject)), &createLongest, 9);

// A class whose schema is the reserved number.
ClassInfo reservedClass(QStringLiteral("CReserved"), &CObject::ms_classInfo, int(sizeof(CObject)), &createLongest,
                        0xFFFF);

// The entry point that a row of readTag_data() drives. Only the first passes a tag out-argument,
// which makes a null tag or an object index an ordinary result. The other two modes raise cause 2
// for the same bytes.
enum ReadMode {
    ReadClassWithTag,
    SerializeClass,
    ReadObject
};

// Takes the bytes in file order, so a little-endian number appears with its low byte first: "FE7F"
// is the 16-bit tag 0x7FFE.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// The macro specializes a Qt template and so must stand at global scope, outside the unnamed
// namespace. It lets the "mode" column of readTag_data() carry the enum.
Q_DECLARE_METATYPE(ReadMode)

class TestArchiveEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classRecords();
    // Takes CMouv out of the registry for a while and puts it back. The tests after it look CMouv
    // up by name and depend on that.
    void registry();

    // Qt Test calls a slot ending in _data to fill the table for the slot of the same name, then
    // runs that slot once for each row.
    void readTag_data();
    void readTag();
    void schemaOverride();
    void writeTag_data();
    void writeTag();
    void reservedSchema();

    void objectRecordGoldenBytes();
    void objectRecords();
    void refusesUnexpectedClass();
    void mapCountLimit();

    void shortStrings_data();
    void shortStrings();
    void readShortStrings_data();
    void readShortStrings();

    void exceptionMessages_data();
    void exceptionMessages();
};

void TestArchiveEngine::classRecords()
{
    struct Expected
    {
        const ClassInfo *record;
        const char *name;
        int schema;
    };
    // Newest first: the document classes were built before CObject's record.
    const Expected expected[] = {
        {&CObject::ms_classInfo, "CObject", 0},
        {&CAccountDoc::ms_classInfo, "CAccountDoc", 6},
        {&CHistoryItem::ms_classInfo, "CHistoryItem", 2},
        {&CTitre::ms_classInfo, "CTitre", 3},
        {&CMouv::ms_classInfo, "CMouv", 3},
        {&CMouvFilter::ms_classInfo, "CMouvFilter", 1},
        {&CImputationItem::ms_classInfo, "CImputationItem", 1},
        {&CDevise::ms_classInfo, "CDevise", 4},
        {&CValeur::ms_classInfo, "CValeur", 1},
        {&CDate::ms_classInfo, "CDate", 1},
        {&CDouble::ms_classInfo, "CDouble", 1},
        {&CFolderDoc::ms_classInfo, "CFolderDoc", 7},
    };

    // The list runs from the newest record to the oldest; the test's own
    // records stand somewhere in it, depending on the link order.
    QList<const ClassInfo *> library;
    for (const ClassInfo *info = ClassInfo::sm_first; info; info = info->m_next) {
        if (info != &longestClass && info != &reservedClass)
            library.append(info);
    }
    // QCOMPARE leaves the function when it fails, so the loop below cannot index past the end of
    // the expected table.
    QCOMPARE(library.size(), int(std::size(expected)));
    for (int i = 0; i < library.size(); ++i) {
        const Expected &e = expected[i];
        const ClassInfo *info = library.at(i);
        QCOMPARE(info, e.record);
        QCOMPARE(info->m_name, QString::fromLatin1(e.name));
        QCOMPARE(int(info->m_schema), e.schema);
        // The list and the lookup by name must lead to the same record.
        QCOMPARE(ClassInfo::FindClass(info->m_name), e.record);
        // CObject is the root and has neither a base nor a factory. That is why an object record
        // naming it is refused with cause 1 in readTag_data().
        if (info == &CObject::ms_classInfo) {
            QVERIFY(!info->m_createObject);
            QVERIFY(!info->m_baseClass);
        } else {
            QCOMPARE(info->m_baseClass, &CObject::ms_classInfo);
            // An object fresh from the factory must report the record it came from. This catches a
            // record wired to the factory of another class.
            const std::unique_ptr<CObject> object(info->m_createObject());
            QCOMPARE(object->GetClassInfo(), e.record);
        }
    }
    QCOMPARE(CDate::ms_classInfo.m_objectSize, int(sizeof(CDate)));
    QCOMPARE(CAccountDoc::ms_classInfo.m_objectSize, int(sizeof(CAccountDoc)));
}

// Works on the live static registry, so each block has to leave it usable for the next one and for
// the later tests.
void TestArchiveEngine::registry()
{
    // Names are matched with case, here through the table and further down through the list.
    QVERIFY(!ClassInfo::FindClass(QStringLiteral("cmouv")));
    QVERIFY(!ClassInfo::FindClass(QStringLiteral("CUnknown")));

    {
        // A second record under a name takes it over; removing it removes the name.
        ClassInfo second(QStringLiteral("CMouv"), &CObject::ms_classInfo, 0, &CMouv::CreateObject, 3);
        QCOMPARE(ClassInfo::FindClass(QStringLiteral("CMouv")), &second);
        QCOMPARE(ClassInfo::sm_first, &second);
    }
    // The name is not handed back to the library's own CMouv record when the second one goes, so
    // the lookup finds nothing until Register() is called again.
    QVERIFY(!ClassInfo::FindClass(QStringLiteral("CMouv")));
    QVERIFY(ClassInfo::sm_first != nullptr);
    CMouv::ms_classInfo.Register();

    {
        // A record that is not the newest leaves the list from after its
        // predecessor.
        auto older = std::make_unique<ClassInfo>(QStringLiteral("COlder"), nullptr, 0, nullptr, 1);
        // The older record lives on the heap so that it can be destroyed while this newer one
        // still exists. Two locals would go in the opposite order and never remove a record from
        // the middle of the list.
        ClassInfo newer(QStringLiteral("CNewer"), nullptr, 0, nullptr, 1);
        QCOMPARE(newer.m_next, older.get());
        // Read before the reset, because the older record's link is gone once it is destroyed.
        ClassInfo *const beyond = older->m_next;
        older.reset();
        QCOMPARE(ClassInfo::sm_first, &newer);
        QCOMPARE(newer.m_next, beyond);
        QVERIFY(!ClassInfo::FindClass(QStringLiteral("COlder")));
        QCOMPARE(ClassInfo::FindClass(QStringLiteral("CNewer")), &newer);
    }
    QCOMPARE(ClassInfo::FindClass(QStringLiteral("CMouv")), &CMouv::ms_classInfo);
    QCOMPARE(ClassInfo::FindClass(QStringLiteral("CMouv")), &CMouv::ms_classInfo);

    // Without a registry the list is searched; without records nothing is found.
    QHash<QString, ClassInfo *> *table = ClassInfo::sm_classTable;
    // The table and the list head are parked in locals, so that the fallback search and the empty
    // registry can be tried without destroying the real records.
    ClassInfo *first = ClassInfo::sm_first;
    ClassInfo::sm_classTable = nullptr;
    QCOMPARE(ClassInfo::FindClass(QStringLiteral("CDate")), &CDate::ms_classInfo);
    QVERIFY(!ClassInfo::FindClass(QStringLiteral("cdate")));
    ClassInfo::sm_first = nullptr;
    QVERIFY(!ClassInfo::FindClass(QStringLiteral("CDate")));
    {
        // The first registration creates the registry, the last removal deletes it.
        ClassInfo lone(QStringLiteral("CLone"), nullptr, 0, nullptr, 1);
        // Both statics were null just before, so the table seen here was made by the constructor
        // of this one record.
        QVERIFY(ClassInfo::sm_classTable);
        QCOMPARE(ClassInfo::sm_classTable->size(), 1);
        QCOMPARE(ClassInfo::FindClass(QStringLiteral("CLone")), &lone);
    }
    QVERIFY(!ClassInfo::sm_classTable);
    QVERIFY(!ClassInfo::sm_first);
    // Both pointers go back together. With the table alone the list would stay empty, and with the
    // head alone each lookup would search the list.
    ClassInfo::sm_classTable = table;
    ClassInfo::sm_first = first;
}

// Each row gives bytes to read first, the bytes under test and the outcome. In rows with a cause
// other than -1 just the cause and the position are compared, so their name, tag and schema are
// placeholders.
void TestArchiveEngine::readTag_data()
{
    // The index the first class of the setup takes. Zero leaves the stream's own numbering, which
    // starts at 1.
    QTest::addColumn<quint32>("preset");
    // Records read before the bytes under test, so that there are classes or objects for an index
    // to refer to.
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<bool>("setupIsRecord");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ReadMode>("mode");
    QTest::addColumn<QString>("className");
    // The expected tag out-argument: zero for a null tag, the bare number for an object index, the
    // index with the top bit set for a known class, and 0x80007FFF for a new class record.
    QTest::addColumn<quint32>("tag");
    QTest::addColumn<uint>("schema");
    QTest::addColumn<int>("cause");
    // Bytes consumed after the setup, checked on failure as well, which shows how far the reader
    // got before it gave up.
    QTest::addColumn<qint64>("position");

    const QByteArray mouv = ByteBuilder().newClass("CMouv", 3).data();
    // A CDouble object record: the class takes index 1, the object index 2.
    const QByteArray doubleRecord = ByteBuilder().objectTag("CDouble").doubleBody(1.5).data();
    const QString none;
    const quint32 classFlag = 0x80000000u;

    QTest::newRow("null tag, with tag out-argument") << 0u << QByteArray() << false << hex("0000") << ReadClassWithTag
                                                     << none << 0u << 0xFFFFFFFFu << -1 << qint64(2);
    QTest::newRow("null tag in serializeClass")
        << 0u << QByteArray() << false << hex("0000") << SerializeClass << none << 0u << 0u << 2 << qint64(2);
    QTest::newRow("null tag in readObject")
        << 0u << QByteArray() << false << hex("0000") << ReadObject << none << 0u << 0u << 2 << qint64(2);
    // Index 1 belongs to a class here, yet the bare number comes back without complaint: with a
    // tag out-argument, what the index stands for is left to the caller.
    QTest::newRow("back-reference 1, with tag out-argument")
        << 0u << mouv << false << hex("0100") << ReadClassWithTag << none << 1u << 0xFFFFFFFFu << -1 << qint64(2);
    QTest::newRow("back-reference 0x7FFE in serializeClass")
        << 0u << mouv << false << hex("FE7F") << SerializeClass << none << 0u << 0u << 2 << qint64(2);
    QTest::newRow("back-reference 1 in readObject")
        << 0u << mouv << false << hex("0100") << ReadObject << none << 0u << 0u << 2 << qint64(2);
    // The 16-bit value 0x7FFF announces a 32-bit tag, so the wide form takes 2 + 4 = 6 bytes.
    QTest::newRow("wide null tag") << 0u << QByteArray() << false << hex("FF7F00000000") << ReadClassWithTag << none
                                   << 0u << 0xFFFFFFFFu << -1 << qint64(6);
    QTest::newRow("wide object index") << 0u << mouv << false << hex("FF7F01000000") << ReadClassWithTag << none << 1u
                                       << 0xFFFFFFFFu << -1 << qint64(6);
    QTest::newRow("wide class index 0") << 0u << QByteArray() << false << hex("FF7F00000080") << ReadClassWithTag
                                        << none << 0u << 0u << 2 << qint64(6);
    QTest::newRow("class index 0") << 0u << QByteArray() << false << hex("0080") << ReadClassWithTag << none << 0u << 0u
                                   << 2 << qint64(2);
    // The setup holds one class, at index 1, so 0x8002 asks for index 2, which is still the next
    // free one.
    QTest::newRow("class index not handed out yet")
        << 0u << mouv << false << hex("0280") << SerializeClass << none << 0u << 0u << 2 << qint64(2);
    QTest::newRow("class index of a known class") << 0u << mouv << false << hex("0180") << SerializeClass
                                                  << QStringLiteral("CMouv") << 0x80000001u << 3u << -1 << qint64(2);
    QTest::newRow("wide class index of a known class")
        << 0u << mouv << false << hex("FF7F01000080") << ReadClassWithTag << QStringLiteral("CMouv") << 0x80000001u
        << 3u << -1 << qint64(6);
    // After the setup, index 1 is the CDouble class and index 2 the object. Tag 0x8002 claims that
    // index 2 is a class and is refused.
    QTest::newRow("index that names an object")
        << 0u << doubleRecord << true << hex("0280") << ReadClassWithTag << none << 0u << 0u << 2 << qint64(2);
    // The last index with a short form: 0x8000 | 0x7FFE is 0xFFFE, stored as FE FF.
    QTest::newRow("class at index 0x7FFE, short form")
        << 0x7FFEu << ByteBuilder().newClass("CDate", 1).data() << false << hex("FEFF") << ReadClassWithTag
        << QStringLiteral("CDate") << (classFlag | 0x7FFE) << 1u << -1 << qint64(2);
    // A short form for index 0x7FFF would be 0xFFFF, which already marks a new class. The tag is
    // therefore 0x7FFF followed by 0x80007FFF.
    QTest::newRow("class at index 0x7FFF, wide form")
        << 0x7FFFu << ByteBuilder().newClass("CDate", 1).data() << false << hex("FF7FFF7F0080") << ReadClassWithTag
        << QStringLiteral("CDate") << (classFlag | 0x7FFF) << 1u << -1 << qint64(6);
    QTest::newRow("class at index 0xFFFE, wide form")
        << 0xFFFEu << ByteBuilder().newClass("CDate", 1).data() << false << hex("FF7FFEFF0080") << ReadClassWithTag
        << QStringLiteral("CDate") << (classFlag | 0xFFFE) << 1u << -1 << qint64(6);
    // The six bytes before the name are the new-class marker, the schema and the name length, two
    // bytes each.
    QTest::newRow("name length 63") << 0u << QByteArray() << false
                                    << ByteBuilder().newClass(LongestName.toLatin1(), 9).data() << ReadClassWithTag
                                    << LongestName << 0x80007FFFu << 9u << -1 << qint64(6 + 63);
    // One above the limit. The length is refused before the name is read, so the position stays at
    // 6.
    QTest::newRow("name length 64, name left unread")
        << 0u << QByteArray() << false << ByteBuilder().newClass(QByteArray(64, 'C'), 1).data() << ReadClassWithTag
        << none << 0u << 0u << 3 << qint64(6);
    // The name ends at its first zero byte for the lookup, but all nine bytes announced by the
    // length are consumed, which keeps the stream in step.
    QTest::newRow("zero byte inside the name")
        << 0u << QByteArray() << false << ByteBuilder().newClass(QByteArray("CMouv\0abc", 9), 3).data()
        << ReadClassWithTag << QStringLiteral("CMouv") << 0x80007FFFu << 3u << -1 << qint64(6 + 9);
    QTest::newRow("lower-case name") << 0u << QByteArray() << false << ByteBuilder().newClass("cmouv", 3).data()
                                     << SerializeClass << none << 0u << 0u << 3 << qint64(6 + 5);
    QTest::newRow("unregistered name") << 0u << QByteArray() << false << ByteBuilder().newClass("CCompte", 3).data()
                                       << SerializeClass << none << 0u << 0u << 3 << qint64(6 + 7);
    QTest::newRow("object record of CObject, no factory")
        << 0u << QByteArray() << false << ByteBuilder().newClass("CObject", 0).data() << ReadObject << none << 0u << 0u
        << 1 << qint64(6 + 7);
    // The caller asks for CMouv and the record says CDate. No error is raised and the schema is
    // that of CDate, so serializeClass() does not enforce the class, unlike readObject() in
    // refusesUnexpectedClass().
    QTest::newRow("class tag of another class than expected")
        << 0u << QByteArray() << false << ByteBuilder().newClass("CDate", 1).data() << SerializeClass
        << QStringLiteral("CDate") << 0u << 1u << -1 << qint64(6 + 5);
    // QDataStream yields zero when it reads past the end, and that is the null tag, hence cause 2
    // with nothing consumed.
    QTest::newRow("end of data reads as the null tag")
        << 0u << QByteArray() << false << QByteArray() << SerializeClass << none << 0u << 0u << 2 << qint64(0);
}

void TestArchiveEngine::readTag()
{
    QFETCH(quint32, preset);
    QFETCH(QByteArray, setup);
    QFETCH(bool, setupIsRecord);
    QFETCH(QByteArray, bytes);
    QFETCH(ReadMode, mode);
    QFETCH(QString, className);
    QFETCH(quint32, tag);
    QFETCH(uint, schema);
    QFETCH(int, cause);
    QFETCH(qint64, position);

    TestInputStream in(setup + bytes);
    // Must come before the setup is read, so that the setup's class takes the preset index and not
    // index 1.
    if (preset)
        in.presetCount(preset);
    // An object record has to go through readObject() so that the object takes its index too. The
    // caller owns the result, and only the numbering is of interest here.
    if (setupIsRecord)
        delete in.readObject(nullptr);
    while (in.position() < setup.size())
        in.readClass(nullptr, nullptr, nullptr);
    QCOMPARE(in.position(), qint64(setup.size()));
    // Reading the schema also resets it. Without this call the rows that expect 0xFFFFFFFF would
    // see the schema left by the setup.
    in.getObjectSchema();
    const quint32 countBefore = in.mapCount();

    ClassInfo *found = nullptr;
    unsigned int tagRead = 0;
    // A value no row expects, which shows below whether readClass() wrote to the out-argument at
    // all.
    unsigned int schemaRead = 0xDEAD;
    const int raised = archiveCause([&] {
        switch (mode) {
        case ReadClassWithTag:
            found = in.readClass(nullptr, &schemaRead, &tagRead);
            break;
        case SerializeClass:
            in.serializeClass(&CMouv::ms_classInfo);
            break;
        case ReadObject:
            delete in.readObject(nullptr);
            break;
        }
    });
    QCOMPARE(raised, cause);
    QCOMPARE(in.position() - setup.size(), position);
    if (cause != -1)
        return;
    if (mode == ReadClassWithTag) {
        QCOMPARE(found ? found->m_name : QString(), className);
        QCOMPARE(tagRead, tag);
        // A null tag or an object index leaves the schema out-argument alone.
        QCOMPARE(schemaRead, found ? schema : 0xDEADu);
    }
    // The first call hands out the schema of the last tag, the second finds it already reset.
    QCOMPARE(in.getObjectSchema(), schema);
    QCOMPARE(in.getObjectSchema(), 0xFFFFFFFFu);
    // Only a class record that is spelled out takes a new index. Null tags and references leave
    // the count alone.
    const bool newClass = bytes.startsWith(hex("FFFF"));
    QCOMPARE(in.mapCount(), countBefore + (newClass ? 1 : 0));
}

void TestArchiveEngine::schemaOverride()
{
    // The braces matter: with empty parentheses the line would declare a function instead of a
    // stream.
    TestInputStream fresh(QByteArray{});
    QCOMPARE(fresh.getObjectSchema(), 0xFFFFFFFFu);
    QCOMPARE(fresh.getObjectSchema(), 0xFFFFFFFFu);

    const QByteArray bytes = ByteBuilder().newClass("CMouv", 2).newClass("CDate", 1).classIndex(1).classIndex(2).data();
    TestInputStream in(bytes);
    unsigned int schema = 0;
    QCOMPARE(in.readClass(nullptr, &schema, nullptr), &CMouv::ms_classInfo);
    QCOMPARE(schema, 2u);
    QCOMPARE(in.readClass(nullptr, &schema, nullptr), &CDate::ms_classInfo);
    QCOMPARE(schema, 1u);
    // This is the reference to index 1. It gives schema 2 from the file's record, not the 3 CMouv
    // is registered with.
    QCOMPARE(in.readClass(nullptr, &schema, nullptr), &CMouv::ms_classInfo);
    QCOMPARE(schema, 2u);
    // The fourth tag refers to index 2, which is CDate, so the schema that follows is 1 although
    // CMouv was passed in.
    in.serializeClass(&CMouv::ms_classInfo);
    QCOMPARE(in.getObjectSchema(), 1u);
    // An override is kept only where the file differs from the registry: CMouv has 2 against 3,
    // CDate has 1 in both.
    QVERIFY(in.hasSchemaOverride(&CMouv::ms_classInfo));
    QVERIFY(!in.hasSchemaOverride(&CDate::ms_classInfo));

    // The schema belongs to the class, not to one of its records: a later
    // record that differs from the registered schema changes it for every
    // index of the class, one that does not leaves it.
    const QByteArray records = ByteBuilder()
                                   .newClass("CMouv", 2)
                                   .newClass("CMouv", 1)
                                   .newClass("CMouv", 3)
                                   .classIndex(1)
                                   .classIndex(3)
                                   .data();
    TestInputStream again(records);
    // The first two records set the override to 2 and then to 1. The third reports its own 3,
    // which equals the registered schema and changes nothing, so both references afterwards give
    // 1.
    for (const unsigned int expected : {2u, 1u, 3u, 1u, 1u}) {
        QCOMPARE(again.readClass(nullptr, &schema, nullptr), &CMouv::ms_classInfo);
        QCOMPARE(schema, expected);
    }
}

void TestArchiveEngine::writeTag_data()
{
    QTest::addColumn<quint32>("preset");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray record = ByteBuilder().newClass("CDate", 1).data();
    // The first tag spells the class out and the second refers to it. The preset moves only the
    // index, so the rows differ in the reference alone.
    QTest::newRow("fresh stream") << 0u << record + hex("0180");
    QTest::newRow("index 0x7FFE, short form") << 0x7FFEu << record + hex("FEFF");
    QTest::newRow("index 0x7FFF, wide form") << 0x7FFFu << record + hex("FF7FFF7F0080");
    QTest::newRow("index 0xFFFE, wide form") << 0xFFFEu << record + hex("FF7FFEFF0080");
    // The tag is 0x80000000 | 0x12345 = 0x80012345, low byte first after the 0x7FFF marker.
    QTest::newRow("index 0x12345, wide form") << 0x12345u << record + hex("FF7F45230180");
}

void TestArchiveEngine::writeTag()
{
    QFETCH(quint32, preset);
    QFETCH(QByteArray, expected);

    TestOutputStream out;
    if (preset)
        out.presetCount(preset);
    out.writeClass(&CDate::ms_classInfo);
    out.serializeClass(&CDate::ms_classInfo);
    QCOMPARE(out.bytes().toHex(), expected.toHex());

    // What was written reads back as the same class, numbered alike.
    TestInputStream in(out.bytes());
    // The numbering is not stored in the bytes, so the reader needs the same starting index for
    // the wide references to resolve.
    if (preset)
        in.presetCount(preset);
    QCOMPARE(in.readClass(&CDate::ms_classInfo, nullptr, nullptr), &CDate::ms_classInfo);
    QCOMPARE(in.readClass(&CDate::ms_classInfo, nullptr, nullptr), &CDate::ms_classInfo);
    QCOMPARE(in.mapCount(), out.mapCount());
}

void TestArchiveEngine::reservedSchema()
{
    // The bytes hold a tag that is never looked at: the reserved schema is refused before anything
    // is read, as the position of 0 confirms.
    TestInputStream in(hex("0180"));
    QCOMPARE(archiveCause([&] { in.serializeClass(&reservedClass); }), 1);
    QCOMPARE(in.position(), qint64(0));

    TestOutputStream out;
    QCOMPARE(archiveCause([&] { out.serializeClass(&reservedClass); }), 1);
    QCOMPARE(archiveCause([&] { out.writeClass(nullptr); }), 3);
    // Both refusals come before the first byte, so a failed call leaves no partial tag in the
    // output.
    QVERIFY(out.bytes().isEmpty());
}

void TestArchiveEngine::objectRecordGoldenBytes()
{
    CostCenter center;
    center.name = QStringLiteral("Loyer");
    // Comes out as 1 in the written bytes and in the object read back.
    center.flags = 3;
    const CImputationItem first(center);
    const CImputationItem second(center);

    TestOutputStream out;
    out.writeObject(&first);
    QCOMPARE(out.indexOf(&CImputationItem::ms_classInfo), 1u);
    QCOMPARE(out.indexOf(&first), 2u);
    out.writeObject(&second);
    QCOMPARE(out.indexOf(&second), 3u);
    out.writeObject(nullptr);

    // A body opens with a class tag of its own, here the reference 0x8001, then the name with its
    // length byte, then the flags as 32 bits.
    const QByteArray body = hex("0180") + hex("05") + "Loyer" + hex("01000000");
    // The class record has schema 1 and name length 0x0F, the 15 letters of CImputationItem. The
    // second object needs just the reference, and the null pointer is written as the null tag.
    const QByteArray expected = hex("FFFF") + hex("0100") + hex("0F00") + "CImputationItem" + body + hex("0180") + body
                                + hex("0000");
    QCOMPARE(out.bytes().toHex(), expected.toHex());

    TestInputStream in(expected);
    const std::unique_ptr<CObject> a(in.readObject(&CImputationItem::ms_classInfo));
    const std::unique_ptr<CObject> b(in.readObject(&CImputationItem::ms_classInfo));
    // The count is the next free index: one class and two objects have taken 1 to 3.
    QCOMPARE(in.mapCount(), 4u);
    QCOMPARE(in.loadMap()->value(1), static_cast<void *>(&CImputationItem::ms_classInfo));
    QCOMPARE(in.loadMap()->value(2), static_cast<void *>(a.get()));
    QCOMPARE(in.loadMap()->value(3), static_cast<void *>(b.get()));
    QCOMPARE(static_cast<CImputationItem *>(b.get())->name, QStringLiteral("Loyer"));
    QCOMPARE(static_cast<CImputationItem *>(b.get())->flags, 1u);
    // Starts nonzero so that the zero below proves the null tag was stored and not merely left
    // over.
    unsigned int tag = 0xDEAD;
    QVERIFY(!in.readClass(nullptr, nullptr, &tag));
    QCOMPARE(tag, 0u);
}

void TestArchiveEngine::objectRecords()
{
    // An object takes its index before its body is written or read, so a
    // class first met inside the body comes after it: CDevise 1, the object
    // 2, CDouble 3, and a later CDouble body refers to index 3.
    Security security;
    security.rate = 0.5;
    const CDevise written(security);
    TestOutputStream out;
    out.writeObject(&written);
    CDouble::write(out, 4.0);
    QCOMPARE(out.indexOf(&written), 2u);
    QCOMPARE(out.indexOf(&CDouble::ms_classInfo), 3u);
    ByteBuilder expected;
    // The builder keeps its own numbering, so its last CDouble tag comes out as a reference to
    // index 3 only if it counts the object as the streams do.
    expected.objectTag("CDevise").tag("CDevise").doubleBody(0.5).u16(2).text("").text("").text("").u16(0).text("");
    expected.doubleBody(4.0);
    QCOMPARE(out.bytes().toHex(), expected.data().toHex());
    {
        TestInputStream in(out.bytes());
        const std::unique_ptr<CDevise> devise(in.readObject<CDevise>());
        QCOMPARE(CDouble::read(in), 4.0);
        QCOMPARE(in.loadMap()->value(2), static_cast<void *>(devise.get()));
        QCOMPARE(in.loadMap()->value(3), static_cast<void *>(&CDouble::ms_classInfo));
    }

    // A record whose class record declares schema 2: the body sees 2, and so
    // does the caller afterwards, whatever the body reset.
    ByteBuilder bytes;
    // Under schema 2 the body stops after the second string, which is shorter than the schema 4
    // body written above. The position check below shows that nothing beyond it is read.
    bytes.setSchema("CDevise", 2).objectTag("CDevise").tag("CDevise").doubleBody(2.5).u16(7).text("EU").text("Euro");
    TestInputStream in(bytes.data());
    const std::unique_ptr<CDevise> devise(in.readObject<CDevise>());
    QCOMPARE(in.getObjectSchema(), 2u);
    QCOMPARE(devise->name, QStringLiteral("Euro"));
    QCOMPARE(in.position(), qint64(bytes.size()));

    // A body that fails releases the object the record created (checked by
    // the leak sanitizer) and its failure passes on unchanged.
    ByteBuilder bad;
    // CTitre is registered with schema 3, and its body refuses the 4 declared here.
    bad.setSchema("CTitre", 4).objectTag("CTitre").tag("CTitre").text("Carte").u16(0).u16(0).text("").u16(0);
    TestInputStream badIn(bad.data());
    // The body throws a plain C string, not a CArchiveException, so archiveCause() would let it
    // through and bodyFailure() is used.
    QCOMPARE(bodyFailure([&] { badIn.readObject<CTitre>(); }), QStringLiteral("Bad schema in CTitre::Serialize\n"));
    // The class took index 1 and the object 2 before the body ran, and the failure does not take
    // them back.
    QCOMPARE(badIn.mapCount(), 3u);
}

void TestArchiveEngine::refusesUnexpectedClass()
{
    // Only the record's tag is read: the body of the other class stays unread.
    ByteBuilder bytes;
    bytes.objectTag("CAccountDoc").tag("CAccountDoc").u16(1);
    TestInputStream in(bytes.data());
    QCOMPARE(archiveCause([&] { delete in.readObject(&CTitre::ms_classInfo); }), 3);
    QCOMPARE(in.position(), qint64(6 + 11));
    // Just the class has taken an index. The object is refused before it gets one.
    QCOMPARE(in.mapCount(), 2u);
}

// Reader and writer are each tried at the limit, once where a class needs an index and once where
// an object does. The count must stay put when an index is refused.
void TestArchiveEngine::mapCountLimit()
{
    {
        TestInputStream in(ByteBuilder().newClass("CDate", 1).data());
        in.presetCount(MAP_COUNT_LIMIT);
        QCOMPARE(archiveCause([&] { in.serializeClass(&CDate::ms_classInfo); }), 2);
        QCOMPARE(in.mapCount(), MAP_COUNT_LIMIT);
    }
    {
        ByteBuilder bytes;
        // The class is read first and takes index 1, so the object record can refer to it. At the
        // limit it is then the object's own index that is refused, not the class's.
        bytes.newClass("CDouble", 1).classIndex(1).doubleBody(1.0);
        TestInputStream in(bytes.data());
        in.serializeClass(&CDouble::ms_classInfo);
        in.presetCount(MAP_COUNT_LIMIT);
        QCOMPARE(archiveCause([&] { delete in.readObject(&CDouble::ms_classInfo); }), 2);
        QCOMPARE(in.mapCount(), MAP_COUNT_LIMIT);
    }
    {
        // The boundary from below: index MAP_COUNT_LIMIT - 1 is still handed out, and the count
        // then stands at the limit.
        TestInputStream in(ByteBuilder().newClass("CDate", 1).data());
        in.presetCount(MAP_COUNT_LIMIT - 1);
        in.serializeClass(&CDate::ms_classInfo);
        QCOMPARE(in.mapCount(), MAP_COUNT_LIMIT);
    }
    {
        TestOutputStream out;
        out.presetCount(MAP_COUNT_LIMIT);
        QCOMPARE(archiveCause([&] { out.writeClass(&CDate::ms_classInfo); }), 2);
        QCOMPARE(out.mapCount(), MAP_COUNT_LIMIT);
        // Zero means the class has no entry, so the refused class was not left in the map.
        QCOMPARE(out.indexOf(&CDate::ms_classInfo), 0u);
    }
    {
        TestOutputStream out;
        // Written before the preset for the same reason as on the reading side: the class must be
        // known, so that only the object asks for an index.
        out.writeClass(&CDouble::ms_classInfo);
        out.presetCount(MAP_COUNT_LIMIT);
        const CDouble value(1.0);
        QCOMPARE(archiveCause([&] { out.writeObject(&value); }), 2);
        QCOMPARE(out.indexOf(&value), 0u);
    }
}

void TestArchiveEngine::shortStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("readBack");
    // False when the archive cannot hold the text unchanged, either because a character has no
    // Windows-1252 byte or because it takes more than 255 bytes.
    QTest::addColumn<bool>("fits");

    QTest::newRow("null") << QString() << hex("00") << QString() << true;
    // Null and empty share the single byte 00, so the difference is lost and both read back as
    // null.
    QTest::newRow("empty") << QStringLiteral("") << hex("00") << QString() << true;
    QTest::newRow("plain") << QStringLiteral("Loyer") << QByteArray("\x05Loyer") << QStringLiteral("Loyer") << true;
    QTest::newRow("euro and accents") << QStringLiteral("€é à") << hex("0480E920E0") << QStringLiteral("€é à") << true;
    // Strings keep a zero byte and what follows it, unlike the class names in readTag_data().
    QTest::newRow("zero byte inside") << QString::fromLatin1("a\0b", 3) << hex("03610062")
                                      << QString::fromLatin1("a\0b", 3) << true;
    // A character without a byte in the encoding is written as the substitute 1A and stays that
    // way when read back.
    QTest::newRow("unencodable character")
        << QStringLiteral("x\u4E2D") << hex("02781A") << QStringLiteral("x\u001A") << false;
    // Every character of the encoding, the ones that differ from Latin-1 too.
    QByteArray everyByte;
    // The five bytes skipped have no character in Windows-1252. From 0x20 to 0xFF there are 224
    // values, less 5 makes 219, the length byte DB expected below.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D)
            everyByte.append(char(byte));
    }
    const QString everyCharacter = QStringDecoder("windows-1252").decode(everyByte);
    QCOMPARE(everyCharacter.size(), everyByte.size());
    QTest::newRow("every character") << everyCharacter << hex("DB") + everyByte << everyCharacter << true;
    const QString longest(255, QLatin1Char('y'));
    QTest::newRow("255 bytes") << longest << hex("FF") + QByteArray(255, 'y') << longest << true;
    // The writer cuts the text without raising an error, so fitsShortString() is how a caller
    // learns of the loss beforehand.
    QTest::newRow("256 bytes, cut at 255") << QString(256, QLatin1Char('z')) << hex("FF") + QByteArray(255, 'z')
                                           << QString(255, QLatin1Char('z')) << false;
    // The limit counts encoded bytes: the euro sign is one byte, 80, so 255 of the 300 signs
    // survive.
    QTest::newRow("300 euro signs, cut at 255")
        << QString(300, QChar(0x20AC)) << hex("FF") + QByteArray(255, '\x80') << QString(255, QChar(0x20AC)) << false;
}

void TestArchiveEngine::shortStrings()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QFETCH(QString, readBack);
    QFETCH(bool, fits);

    QCOMPARE(OutputStream::fitsShortString(text), fits);
    TestOutputStream out;
    out << text;
    const QByteArray bytes = out.bytes();
    QCOMPARE(bytes.toHex(), expected.toHex());
    QCOMPARE(int(quint8(bytes.at(0))), int(bytes.size()) - 1);

    TestInputStream in(bytes);
    // Starts with old content to show that reading replaces it, even when the stored string is
    // empty.
    QString read = QStringLiteral("previous");
    in >> read;
    QCOMPARE(read, readBack);
    // QString compares null and empty as equal, so the null state needs a check of its own.
    QCOMPARE(read.isNull(), readBack.isNull());
    QCOMPARE(in.position(), qint64(bytes.size()));
}

void TestArchiveEngine::readShortStrings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("position");

    QTest::newRow("end of data") << QByteArray() << QString() << qint64(0);
    // The length byte promises five characters and three are there. The reader returns those three
    // and stops at 1 + 3 = 4.
    QTest::newRow("cut off by the end of data") << QByteArray("\x05Loy") << QStringLiteral("Loy") << qint64(4);
    // 0xC8 is 200, but would be -56 as a signed char.
    QTest::newRow("length byte read unsigned")
        << hex("C8") + QByteArray(200, 'q') << QString(200, QLatin1Char('q')) << qint64(201);
}

void TestArchiveEngine::readShortStrings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(qint64, position);

    TestInputStream in(bytes);
    QString read;
    in >> read;
    QCOMPARE(read, text);
    QCOMPARE(in.position(), position);
}

// The texts are compared letter by letter, spelling included, so a change to a message has to be
// made here as well.
void TestArchiveEngine::exceptionMessages_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("message");

    QTest::newRow("none") << 0 << QStringLiteral("No error");
    QTest::newRow("generic") << 1 << QStringLiteral("Erreur générique");
    QTest::newRow("bad index") << 2 << QStringLiteral("Index invalide dans le ficher");
    QTest::newRow("bad class") << 3 << QStringLiteral("Classe invalide dane le ficher");
    QTest::newRow("bad schema") << 4 << QStringLiteral("Erreur de schéma dans le fichier");
}

void TestArchiveEngine::exceptionMessages()
{
    QFETCH(int, cause);
    QFETCH(QString, message);
    QCOMPARE(CArchiveException(cause).GetErrorMessage(), message);
    QCOMPARE(CArchiveException(cause).m_cause, cause);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestArchiveEngine)
#include "tst_archiveengine.moc"
