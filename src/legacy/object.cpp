// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "object.h"

#include <algorithm>
#include <memory>

namespace {

// Reads and writes an archive in which classes and objects are numbered as they appear, so that a
// class is spelled out once and afterwards named by its number. Writing an object emits a class
// tag, then the body through saveObject; reading takes the tag, finds the class by name in the
// static registry or by number, builds the object with its factory and calls loadObject. Both
// sides must hand out numbers in the same order, starting at 1, because no number is stored beside
// the thing it names. Structural errors are thrown as CArchiveException.
constexpr quint32 WideIndexMask = 0x7FFFFFFFu;
constexpr quint32 ShortIndexMask = 0x7FFFu;
// 0x7FFF cannot be a short index: with the class flag it would read as 0xFFFF, the new-class tag,
// and without it as the wide tag.
constexpr quint32 LargestShortIndex = 0x7FFEu;
constexpr quint16 ReservedSchema = 0xFFFF;

// The schema map keeps the object-type map under this key, an address no
// class record can have.
ClassInfo *const ObjectTypesKey = reinterpret_cast<ClassInfo *>(quintptr(1));

const char Windows1252[] = "windows-1252";

[[noreturn]] void raise(int cause)
{
    throw CArchiveException(cause);
}

// Windows-1252 agrees with Latin-1 everywhere but in 0x80 to 0x9F, so such
// texts skip the converter.
bool latin1Byte(uchar byte)
{
    // Byte 0x80 shows the difference: it is the euro sign in Windows-1252 but a control character
    // in Latin-1.
    return byte < 0x80 || byte > 0x9F;
}

bool latin1Char(QChar c)
{
    // The range test has to come first, as the cast keeps only the low 8 bits: U+0141 would
    // otherwise pass as 0x41.
    return c.unicode() <= 0xFF && latin1Byte(uchar(c.unicode()));
}

bool latin1Bytes(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return latin1Byte(uchar(c)); });
}

bool latin1Text(const QString &text)
{
    return std::all_of(text.begin(), text.end(), latin1Char);
}

} // namespace

// CArchiveException

const char *const ArchiveExceptionCauses[5] = {
    "No error",
    "Erreur générique",
    "Index invalide dans le ficher",
    "Classe invalide dane le ficher",
    "Erreur de schéma dans le fichier",
};

CArchiveException::CArchiveException(int cause)
    : m_cause(cause)
{
}

QString CArchiveException::GetErrorMessage() const
{
    // The cause indexes a table of five texts, so a number outside 0 to 4 gets the generic text.
    const int cause = (m_cause >= CAUSE_NONE && m_cause <= CAUSE_BAD_SCHEMA) ? m_cause : CAUSE_GENERIC;
    return QString::fromUtf8(ArchiveExceptionCauses[cause]);
}

// ClassInfo

ClassInfo *ClassInfo::sm_first = nullptr;
// A plain pointer is null before any constructor runs, so static records in other source files can
// register in whatever order they are initialised.
QHash<QString, ClassInfo *> *ClassInfo::sm_classTable = nullptr;

ClassInfo::ClassInfo(const QString &name, const ClassInfo *baseClass, int objectSize, Factory createObject,
                     unsigned int schema)
    : m_name(name)
    , m_objectSize(objectSize)
    , m_schema(quint16(schema))
    , m_createObject(createObject)
    , m_baseClass(baseClass)
    , m_next(sm_first)
{
    sm_first = this;
    Register();
}

ClassInfo::~ClassInfo()
{
    if (sm_first == this) {
        sm_first = m_next;
    } else {
        // The list is linked one way only, so the predecessor has to be found by walking it.
        for (ClassInfo *info = sm_first; info; info = info->m_next) {
            if (info->m_next == this) {
                info->m_next = m_next;
                break;
            }
        }
    }
    Unregister();
}

void ClassInfo::Register()
{
    if (!sm_classTable)
        sm_classTable = new QHash<QString, ClassInfo *>;
    sm_classTable->insert(m_name, this);
}

void ClassInfo::Unregister()
{
    if (!sm_classTable)
        return;
    sm_classTable->remove(m_name);
    // The last record to leave frees the table; Register makes a new one if another record comes
    // later.
    if (sm_classTable->isEmpty()) {
        delete sm_classTable;
        sm_classTable = nullptr;
    }
}

ClassInfo *ClassInfo::FindClass(const QString &name)
{
    // While the table has entries, a miss there is final. The list is walked only when the table
    // is absent or empty.
    if (sm_classTable && !sm_classTable->isEmpty())
        return sm_classTable->value(name, nullptr);
    for (ClassInfo *info = sm_first; info; info = info->m_next) {
        if (info->m_name == name)
            return info;
    }
    return nullptr;
}

void ClassInfo::store(OutputStream &out) const
{
    // The name goes out without a terminator, its length first: "CDate" is the schema, 5, then
    // five bytes. loadClassInfo reads them in this order.
    const QByteArray name = m_name.toLatin1();
    out << qint16(m_schema) << quint16(name.size());
    out.writeRawData(name.constData(), int(name.size()));
}

// CObject

ClassInfo CObject::ms_classInfo(QStringLiteral("CObject"), nullptr, int(sizeof(CObject)), nullptr, 0);

const ClassInfo *CObject::GetClassInfo() const
{
    return &CObject::ms_classInfo;
}

CObject::~CObject() = default;

void CObject::loadObject(InputStream &) {}

void CObject::saveObject(OutputStream &) {}

// InputStream

InputStream::InputStream()
    : m_loadMap(nullptr)
    , m_schemaMap(nullptr)
    , m_mapCount(1)
    , m_objectSchema(NO_OBJECT_SCHEMA)
    , m_decoder(Windows1252)
{
    setVersion(QDataStream::Qt_4_6);
}

InputStream::~InputStream()
{
    // This map sits behind a void pointer, so it must be cast and deleted before the map holding
    // it. The other values are schema numbers, not allocations, and the objects in the load map
    // are not owned here.
    if (m_schemaMap)
        delete static_cast<QMap<unsigned int, unsigned int> *>(m_schemaMap->value(ObjectTypesKey));
    delete m_schemaMap;
    delete m_loadMap;
}

void InputStream::ensureSchemaMapExists(QMap<unsigned int, unsigned int> **objectTypes)
{
    if (!m_schemaMap)
        m_schemaMap = new QMap<ClassInfo *, void *>;
    auto types = static_cast<QMap<unsigned int, unsigned int> *>(m_schemaMap->value(ObjectTypesKey));
    if (!types) {
        types = new QMap<unsigned int, unsigned int>;
        m_schemaMap->insert(ObjectTypesKey, types);
    }
    if (objectTypes)
        *objectTypes = types;
}

QMap<unsigned int, unsigned int> *InputStream::objectTypeMap()
{
    QMap<unsigned int, unsigned int> *types = nullptr;
    ensureSchemaMapExists(&types);
    return types;
}

void InputStream::ensureLoadMaps()
{
    // The load map stands for the whole set: once it exists, the schema map, the type map and the
    // index list do too. Index 0 is taken by null, so real entries start at 1.
    if (m_loadMap)
        return;
    m_loadMap = new QMap<unsigned int, void *>;
    m_loadMap->insert(0, nullptr);
    m_mapCount = 1;
    objectTypeMap()->insert(0, KindNone);
    m_index = {IndexEntry{nullptr, KindNone}};
}

void InputStream::mapEntry(void *entry, ObjectKind kind)
{
    if (m_mapCount >= MAP_COUNT_LIMIT)
        raise(CArchiveException::CAUSE_BAD_INDEX);
    m_loadMap->insert(m_mapCount, entry);
    objectTypeMap()->insert(m_mapCount, kind);
    // The list grows only while its size equals the counter. If a subclass moved the counter from
    // 3 to 10, the list would stay at 3 entries and index 10 would be found through the maps
    // alone.
    if (m_index.size() == qsizetype(m_mapCount))
        m_index.append(IndexEntry{kind == KindClass ? static_cast<ClassInfo *>(entry) : nullptr, kind});
    ++m_mapCount;
}

unsigned int InputStream::schemaOf(ClassInfo *info) const
{
    for (const auto &[archived, schema] : m_archiveSchemas) {
        if (archived == info)
            return schema;
    }
    return info->m_schema;
}

void InputStream::setArchiveSchema(ClassInfo *info, unsigned int schema)
{
    // ensureLoadMaps must have run, since it creates the schema map. The number is stored as the
    // pointer value itself, so there is nothing to free.
    m_schemaMap->insert(info, reinterpret_cast<void *>(quintptr(schema)));
    for (auto &[archived, archivedSchema] : m_archiveSchemas) {
        if (archived == info) {
            archivedSchema = schema;
            return;
        }
    }
    m_archiveSchemas.append({info, schema});
}

void InputStream::mapObject(const CObject *object)
{
    // Gives an object an index without reading a record; null takes none. The writing side must
    // call its own mapObject at the same point to keep the numbers equal.
    ensureLoadMaps();
    if (object)
        mapEntry(const_cast<CObject *>(object), KindObject);
}

void InputStream::serializeClass(const ClassInfo *expected)
{
    // With no place to put an object tag, anything but a class tag raises a bad index.
    readClass(expected, nullptr, nullptr);
}

ClassInfo *InputStream::readClass(const ClassInfo *expected, unsigned int *schema, unsigned int *tag)
{
    // The expected class is checked only for the reserved schema here; whether the archive holds
    // that class is for readObject to compare.
    if (expected && expected->m_schema == ReservedSchema)
        raise(CArchiveException::CAUSE_GENERIC);
    ensureLoadMaps();

    quint16 word = 0;
    const quint32 t = readTag(&word);
    // Without the class flag the tag is null or an object's index, which goes back to the caller
    // with a null class.
    if (!(t & TAG_WIDE_CLASS_FLAG)) {
        if (!tag)
            raise(CArchiveException::CAUSE_BAD_INDEX);
        *tag = t;
        return nullptr;
    }

    unsigned int classSchema = 0;
    // The raw word decides, because 0xFFFF also carries the class flag and would otherwise look
    // like a reference to index 0x7FFF.
    ClassInfo *info = word == TAG_NEW_CLASS ? readClassRecord(&classSchema) : classAt(t & WideIndexMask, &classSchema);
    if (schema)
        *schema = classSchema;
    m_objectSchema = classSchema;
    if (tag)
        *tag = t;
    return info;
}

// A short tag's class flag moves to the place it has in a wide tag.
quint32 InputStream::readTag(quint16 *word)
{
    *this >> *word;
    quint32 t = 0;
    if (*word == TAG_WIDE) {
        *this >> t;
        return t;
    }
    // For example, 0x8003 gives index 3 and becomes 0x80000003, while 0x0003 stays 3.
    t = *word & ShortIndexMask;
    if (*word & TAG_CLASS_FLAG)
        t |= TAG_WIDE_CLASS_FLAG;
    return t;
}

// The class record after TAG_NEW_CLASS, which takes the next index.
ClassInfo *InputStream::readClassRecord(unsigned int *schema)
{
    ClassInfo *info = loadClassInfo(schema);
    // Null means the name was too long; an unknown name has already raised inside loadClassInfo.
    if (!info)
        raise(CArchiveException::CAUSE_BAD_CLASS);
    if (*schema != info->m_schema)
        setArchiveSchema(info, *schema);
    mapEntry(info, KindClass);
    return info;
}

// The class record that took the index, with its schema in this archive.
ClassInfo *InputStream::classAt(quint32 index, unsigned int *schema)
{
    if (index == 0 || index >= m_mapCount)
        raise(CArchiveException::CAUSE_BAD_INDEX);
    ClassInfo *info = nullptr;
    // Indexes past the end of the list are looked up in the maps, where an object's pointer must
    // not be taken for a class record.
    if (index < quint32(m_index.size())) {
        const IndexEntry &entry = m_index.at(index);
        if (entry.kind == KindClass)
            info = entry.info;
    } else if (objectTypeMap()->value(index) != KindObject) {
        info = static_cast<ClassInfo *>(m_loadMap->value(index));
    }
    if (!info)
        raise(CArchiveException::CAUSE_BAD_INDEX);
    *schema = schemaOf(info);
    return info;
}

ClassInfo *InputStream::loadClassInfo(unsigned int *schema)
{
    if (!schema)
        return nullptr;
    quint16 classSchema = 0;
    quint16 length = 0;
    *this >> classSchema >> length;
    *schema = classSchema;
    if (length > MaxClassNameLength)
        return nullptr;

    QByteArray bytes(length, '\0');
    const int read = readRawData(bytes.data(), length);
    // A failed read gives -1, counted as no bytes, and a short one keeps only what arrived. The
    // name then ends at its first zero byte, if it has one.
    bytes.truncate(qMax(read, 0));
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);

    ClassInfo *info = ClassInfo::FindClass(QString::fromLatin1(bytes));
    if (!info)
        raise(CArchiveException::CAUSE_BAD_CLASS);
    return info;
}

CObject *InputStream::readObject(const ClassInfo *expected)
{
    unsigned int classSchema = 0;
    unsigned int tag = 0;
    ClassInfo *info = readClass(expected, &classSchema, &tag);
    // A null tag or a reference to an earlier object is refused here, so each successful call
    // returns a newly built object.
    if (!info)
        raise(CArchiveException::CAUSE_BAD_INDEX);
    // A record of another class than the caller expects is refused before its
    // body is read, so that nesting can never go deeper than the document.
    if (expected && info != expected)
        raise(CArchiveException::CAUSE_BAD_CLASS);
    if (!info->m_createObject)
        raise(CArchiveException::CAUSE_GENERIC);

    // Held here so that an exception from the body frees the object; on success the caller becomes
    // the owner.
    std::unique_ptr<CObject> object(info->m_createObject());
    if (!object)
        raise(CArchiveException::CAUSE_GENERIC);
    // The object takes its index before its body is read, because records nested in the body take
    // the following ones, as in writeObject.
    mapEntry(object.get(), KindObject);

    m_objectSchema = classSchema;
    object->loadObject(*this);
    // The body may have consumed the schema or read nested records that replaced it, so it is set
    // again for the caller.
    m_objectSchema = classSchema;
    return object.release();
}

unsigned int InputStream::getObjectSchema()
{
    // The schema can be taken once: a second call without another class read in between gives
    // NO_OBJECT_SCHEMA.
    const unsigned int schema = m_objectSchema;
    m_objectSchema = NO_OBJECT_SCHEMA;
    return schema;
}

InputStream &InputStream::operator>>(QString &text)
{
    text = QString();
    quint8 length = 0;
    *this >> length;
    if (length == 0)
        return *this;

    char bytes[MaxShortStringLength];
    // Only the bytes that really arrived are viewed, since the rest of the buffer is
    // uninitialised.
    const QByteArrayView read(bytes, qMax(readRawData(bytes, length), 0));
    if (!m_decoder.isValid())
        raise(CArchiveException::CAUSE_GENERIC);
    if (latin1Bytes(read)) {
        text = QString::fromLatin1(read);
    } else {
        m_decoder.resetState();
        text = m_decoder.decode(read);
    }
    return *this;
}

void InputStream::skipShortString()
{
    quint8 length = 0;
    *this >> length;
    if (length == 0)
        return;
    // The skip itself may end early, so the status is set here for callers that check the stream.
    if (skipRawData(length) != length)
        setStatus(ReadPastEnd);
    if (!m_decoder.isValid())
        raise(CArchiveException::CAUSE_GENERIC);
}

// OutputStream

OutputStream::OutputStream()
    : m_encoder(Windows1252)
    , m_storeMap(nullptr)
    , m_mapCount(0)
{
    // Fixing the stream version keeps Qt's layout of values the same under later Qt releases; the
    // input side sets the same one.
    setVersion(QDataStream::Qt_4_6);
}

OutputStream::~OutputStream()
{
    delete m_storeMap;
}

void OutputStream::ensureStoreMap()
{
    if (m_storeMap)
        return;
    m_storeMap = new QMap<void *, unsigned int>;
    // Null holds index 0, so the first class or object written gets 1, as on the reading side.
    m_storeMap->insert(nullptr, 0);
    m_mapCount = 1;
}

void OutputStream::mapEntry(const void *entry)
{
    if (m_mapCount >= MAP_COUNT_LIMIT)
        raise(CArchiveException::CAUSE_BAD_INDEX);
    m_storeMap->insert(const_cast<void *>(entry), m_mapCount);
    ++m_mapCount;
}

void OutputStream::mapObject(const CObject *object)
{
    ensureStoreMap();
    if (object)
        mapEntry(object);
}

void OutputStream::serializeClass(const ClassInfo *info)
{
    writeClass(info);
}

void OutputStream::writeClass(const ClassInfo *info)
{
    if (!info)
        raise(CArchiveException::CAUSE_BAD_CLASS);
    if (info->m_schema == ReservedSchema)
        raise(CArchiveException::CAUSE_GENERIC);
    ensureStoreMap();

    const auto it = m_storeMap->constFind(const_cast<ClassInfo *>(info));
    if (it != m_storeMap->constEnd()) {
        const quint32 index = it.value();
        // Index 3 is written as 0x8003; 0x7FFF needs the wide tag followed by 0x80007FFF.
        if (index <= LargestShortIndex)
            *this << quint16(TAG_CLASS_FLAG | index);
        else
            *this << quint16(TAG_WIDE) << quint32(TAG_WIDE_CLASS_FLAG | index);
        return;
    }
    *this << quint16(TAG_NEW_CLASS);
    info->store(*this);
    mapEntry(info);
}

void OutputStream::writeObject(const CObject *object)
{
    ensureStoreMap();
    if (!object) {
        *this << quint16(TAG_NULL);
        return;
    }
    // The order fixes the numbering: a first object's class gets 1 and the object 2; a second
    // object of that class is tagged 0x8001 and gets 3.
    writeClass(object->GetClassInfo());
    mapEntry(object);
    const_cast<CObject *>(object)->saveObject(*this);
}

bool OutputStream::fitsShortString(const QString &text)
{
    // Such text takes one byte per character, so its length can be compared directly: 255 letters
    // fit, 256 do not.
    if (latin1Text(text))
        return text.size() <= MaxShortStringLength;
    QStringEncoder encoder(Windows1252);
    const QByteArray bytes = encoder.encode(text);
    return encoder.isValid() && !encoder.hasError() && bytes.size() <= MaxShortStringLength;
}

OutputStream &OutputStream::operator<<(const QString &text)
{
    if (!m_encoder.isValid())
        raise(CArchiveException::CAUSE_GENERIC);
    // A short string holds at most 255 bytes: longer texts are cut there, so
    // the length byte always counts the bytes that follow it. Latin-1
    // characters are their own Windows-1252 bytes, and one byte each: the
    // bytes kept are the same whatever follows them.
    const qsizetype kept = qMin(text.size(), qsizetype(MaxShortStringLength));
    // Only the kept part is tested, so a euro sign at position 300 does not force the converter.
    if (std::all_of(text.begin(), text.begin() + kept, latin1Char)) {
        char bytes[MaxShortStringLength];
        std::transform(text.begin(), text.begin() + kept, bytes, [](QChar c) { return char(c.unicode()); });
        writeShortString(QByteArrayView(bytes, kept));
    } else {
        m_encoder.resetState();
        const QByteArray bytes = m_encoder.encode(text);
        // Windows-1252 has one byte per character, so cutting the bytes cannot split a character.
        writeShortString(QByteArrayView(bytes).first(qMin(bytes.size(), qsizetype(MaxShortStringLength))));
    }
    return *this;
}

// Callers pass at most 255 bytes; a larger size would wrap in the length byte.
void OutputStream::writeShortString(QByteArrayView bytes)
{
    *this << quint8(bytes.size());
    writeRawData(bytes.data(), int(bytes.size()));
}
