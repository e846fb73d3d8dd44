// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef OBJECT_H
#define OBJECT_H

// The engine of the class-tagged archive that the legacy document files are
// made of. It keeps the historical names of that file format and of the
// program that wrote it, as do the document classes: the "C" prefix,
// GetClassInfo, CreateObject, ms_classInfo, the sm_ registry statics and the
// upper-case tag and cause names.

#include <QDataStream>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <utility>

class CObject;
class InputStream;
class OutputStream;

// Tag words of the class-tagged archive.
enum : quint16 {
    TAG_NULL = 0x0000,
    TAG_WIDE = 0x7FFF,
    TAG_CLASS_FLAG = 0x8000,
    TAG_NEW_CLASS = 0xFFFF
};

enum : quint32 {
    TAG_WIDE_CLASS_FLAG = 0x80000000u,
    MAP_COUNT_LIMIT = 0x3FFFFFFEu,
    NO_OBJECT_SCHEMA = 0xFFFFFFFFu
};

// Longest class name a class record may carry.
constexpr int MaxClassNameLength = 63;
// Longest text a short string holds, in bytes.
constexpr int MaxShortStringLength = 255;

class CArchiveException
{
public:
    enum Cause {
        CAUSE_NONE = 0,
        CAUSE_GENERIC = 1,
        CAUSE_BAD_INDEX = 2,
        CAUSE_BAD_CLASS = 3,
        CAUSE_BAD_SCHEMA = 4
    };

    explicit CArchiveException(int cause);

    QString GetErrorMessage() const;

    int m_cause;
};

extern const char *const ArchiveExceptionCauses[5];

// Run-time record of an archivable class: one static instance per class,
// linked into a process-wide list and entered in the name registry.
class ClassInfo
{
public:
    using Factory = CObject *(*)();

    ClassInfo(const QString &name, const ClassInfo *baseClass, int objectSize, Factory createObject,
              unsigned int schema);
    ~ClassInfo();

    ClassInfo(const ClassInfo &) = delete;
    ClassInfo &operator=(const ClassInfo &) = delete;

    void Register();
    void Unregister();
    static ClassInfo *FindClass(const QString &name);

    void store(OutputStream &out) const;

    QString m_name;
    int m_objectSize;
    quint16 m_schema;
    Factory m_createObject;
    const ClassInfo *m_baseClass;
    ClassInfo *m_next;

    static ClassInfo *sm_first;
    static QHash<QString, ClassInfo *> *sm_classTable;
};

class CObject
{
public:
    virtual const ClassInfo *GetClassInfo() const;
    virtual ~CObject();
    virtual void loadObject(InputStream &in);
    virtual void saveObject(OutputStream &out);

    static ClassInfo ms_classInfo;
};

// Declares the statics every archivable class carries.
#define KORVANEL_DECLARE_ARCHIVABLE(Class) \
public: \
    static ClassInfo ms_classInfo; \
    static CObject *CreateObject(); \
    const ClassInfo *GetClassInfo() const override;

// Defines them: the record, registered while the library loads, the factory
// and the class query.
#define KORVANEL_IMPLEMENT_ARCHIVABLE(Class, schema) \
    ClassInfo Class::ms_classInfo(QStringLiteral(#Class), &CObject::ms_classInfo, int(sizeof(Class)), \
                                  &Class::CreateObject, schema); \
    CObject *Class::CreateObject() \
    { \
        return new Class; \
    } \
    const ClassInfo *Class::GetClassInfo() const \
    { \
        return &Class::ms_classInfo; \
    }

class InputStream : public QDataStream
{
public:
    InputStream();
    virtual ~InputStream();

    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    virtual void serializeClass(const ClassInfo *expected);

    ClassInfo *readClass(const ClassInfo *expected, unsigned int *schema, unsigned int *tag);
    CObject *readObject(const ClassInfo *expected);
    ClassInfo *loadClassInfo(unsigned int *schema);
    unsigned int getObjectSchema();

    // Texts are short strings; every other value goes through QDataStream.
    InputStream &operator>>(QString &text);
    template<typename T>
    InputStream &operator>>(T &value)
    {
        static_cast<QDataStream &>(*this) >> value;
        return *this;
    }
    // Reads a short string whose text nobody keeps.
    void skipShortString();

    void mapObject(const CObject *object);
    void ensureSchemaMapExists(QMap<unsigned int, unsigned int> **objectTypes);

    // Reads an object record that must be of class T.
    template<class T>
    T *readObject()
    {
        return static_cast<T *>(readObject(&T::ms_classInfo));
    }

protected:
    QMap<unsigned int, void *> *m_loadMap;
    QMap<ClassInfo *, void *> *m_schemaMap;
    quint32 m_mapCount;
    quint32 m_objectSchema;
    QStringDecoder m_decoder;

private:
    enum ObjectKind : unsigned int {
        KindNone = 0,
        KindClass = 1,
        KindObject = 2
    };

    // What took an index: the class record, or null for an object.
    struct IndexEntry
    {
        ClassInfo *info;
        ObjectKind kind;
    };

    void ensureLoadMaps();
    quint32 readTag(quint16 *word);
    ClassInfo *readClassRecord(unsigned int *schema);
    ClassInfo *classAt(quint32 index, unsigned int *schema);
    QMap<unsigned int, unsigned int> *objectTypeMap();
    void mapEntry(void *entry, ObjectKind kind);
    unsigned int schemaOf(ClassInfo *info) const;
    void setArchiveSchema(ClassInfo *info, unsigned int schema);

    // The maps' entries again, for the lookup of every class tag: by index,
    // as long as the indexes were handed out one after another from 0 (a
    // subclass may move the counter on), and the few schema differences.
    QList<IndexEntry> m_index;
    QVarLengthArray<std::pair<ClassInfo *, unsigned int>, 4> m_archiveSchemas;
};

class OutputStream : public QDataStream
{
public:
    OutputStream();
    virtual ~OutputStream();

    OutputStream(const OutputStream &) = delete;
    OutputStream &operator=(const OutputStream &) = delete;

    virtual void serializeClass(const ClassInfo *info);

    void writeClass(const ClassInfo *info);
    void writeObject(const CObject *object);

    // Texts are short strings; every other value goes through QDataStream.
    OutputStream &operator<<(const QString &text);
    template<typename T>
    OutputStream &operator<<(const T &value)
    {
        static_cast<QDataStream &>(*this) << value;
        return *this;
    }

    void mapObject(const CObject *object);

    // Whether a text is written as a short string unchanged: every character
    // in Windows-1252, and at most 255 bytes.
    static bool fitsShortString(const QString &text);

protected:
    QStringEncoder m_encoder;
    QMap<void *, unsigned int> *m_storeMap;
    quint32 m_mapCount;

private:
    void ensureStoreMap();
    void mapEntry(const void *entry);
    void writeShortString(QByteArrayView bytes);
};

#endif // OBJECT_H
