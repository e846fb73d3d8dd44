// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "korvanelobjects.h"

#include <memory>

// The class records, in the order in which they are built when the library
// loads (the engine's own CObject record comes after them).
KORVANEL_IMPLEMENT_ARCHIVABLE(CFolderDoc, 7)
KORVANEL_IMPLEMENT_ARCHIVABLE(CDouble, 1)
KORVANEL_IMPLEMENT_ARCHIVABLE(CDate, 1)
KORVANEL_IMPLEMENT_ARCHIVABLE(CValeur, 1)
KORVANEL_IMPLEMENT_ARCHIVABLE(CDevise, 4)
KORVANEL_IMPLEMENT_ARCHIVABLE(CImputationItem, 1)
KORVANEL_IMPLEMENT_ARCHIVABLE(CMouvFilter, 1)
KORVANEL_IMPLEMENT_ARCHIVABLE(CMouv, 3)
KORVANEL_IMPLEMENT_ARCHIVABLE(CTitre, 3)
KORVANEL_IMPLEMENT_ARCHIVABLE(CHistoryItem, 2)
KORVANEL_IMPLEMENT_ARCHIVABLE(CAccountDoc, 6)

namespace {

constexpr qint64 SecondsPerDay = 86400;
constexpr quint64 CheckNumberModulus = 1000000000ull;

quint16 readWord(InputStream &in)
{
    // Starts at 0, so that a read which stores nothing gives 0; for a list count that means an
    // empty list.
    quint16 value = 0;
    in >> value;
    return value;
}

quint32 readLong(InputStream &in)
{
    quint32 value = 0;
    in >> value;
    return value;
}

bool readFlag(InputStream &in)
{
    // Any nonzero word counts as true, while writeFlag stores exactly 1 or 0.
    return readWord(in) != 0;
}

// Keeps the low 16 bits only. Callers cast signed values to quint64 first: -1 becomes 0xFFFF here,
// and a reader that casts the word to qint16, as CValeur does for its day, gets -1 back.
void writeWord(OutputStream &out, quint64 value)
{
    out << quint16(value);
}

void writeLong(OutputStream &out, quint64 value)
{
    out << quint32(value);
}

void writeFlag(OutputStream &out, bool value)
{
    out << qint16(value ? 1 : 0);
}

// Consumes bytes whose values nobody keeps; running out of data marks the
// stream as read past its end, as reading them would.
void skipBytes(InputStream &in, qint64 count)
{
    while (count > 0) {
        // skipRawData takes an int, so a 64-bit count is cut into pieces of at most 1 MiB (1 << 20
        // bytes).
        const int chunk = int(qMin<qint64>(count, 1 << 20));
        if (in.skipRawData(chunk) != chunk) {
            in.setStatus(QDataStream::ReadPastEnd);
            return;
        }
        count -= chunk;
    }
}

} // namespace

// CFolderDoc

CFolderDoc::CFolderDoc() = default;
CFolderDoc::~CFolderDoc() = default;

// CDouble

CDouble::CDouble()
    : m_value(0.0)
{
}

CDouble::CDouble(double value)
    : m_value(value)
{
}

CDouble::~CDouble() = default;

void CDouble::loadObject(InputStream &in)
{
    // The class step comes before the value on both sides; leaving it out of one of them would
    // shift everything that follows in the stream.
    in.serializeClass(&ms_classInfo);
    in >> m_value;
}

void CDouble::saveObject(OutputStream &out)
{
    out.serializeClass(&ms_classInfo);
    out << m_value;
}

double CDouble::read(InputStream &in)
{
    CDouble value;
    value.loadObject(in);
    return value.m_value;
}

void CDouble::write(OutputStream &out, double value)
{
    CDouble(value).saveObject(out);
}

// CDate

namespace {

thread_local CDate::DayCache *activeDayCache = nullptr;

// The system's time zone, unless the C library, which Qt's local time asks,
// reads another one: an empty TZ is UTC there, and a zone file can be named
// in ways QTimeZone does not read, or be other than the zone it is named
// after.
QTimeZone localZone()
{
    if (qEnvironmentVariableIsSet("TZ") && qEnvironmentVariableIsEmpty("TZ"))
        return {};
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return {};
    const int year = QDate::currentDate().year();
    for (const int month : {1, 7}) {
        const QDateTime instant(QDate(year, month, 1), QTime(12, 0), QTimeZone::utc());
        if (zone.offsetFromUtc(instant) != instant.toLocalTime().offsetFromUtc())
            return {};
    }
    return zone;
}

// The day number written for an instant: the division truncates toward zero.
qint64 dayNumberAt(qint64 secsSinceEpoch)
{
    return (secsSinceEpoch + SecondsPerDay - 1) / SecondsPerDay;
}

// Local midnight of the date: in the zone, or without one in Qt's local time.
QDateTime localMidnight(const QDate &date, const QTimeZone &zone)
{
    if (zone.isValid())
        return QDateTime(date, QTime(0, 0), zone);
    QDateTime midnight;
    midnight.setDate(date);
    return midnight;
}

QDate localDateAt(qint64 secsSinceEpoch, const QTimeZone &zone)
{
    if (zone.isValid())
        return QDateTime::fromSecsSinceEpoch(secsSinceEpoch, zone).date();
    QDateTime instant;
    instant.setSecsSinceEpoch(secsSinceEpoch);
    return instant.date();
}

template<class Key, class Value, class Convert>
Value remembered(QHash<Key, Value> &known, const Key &key, Convert convert)
{
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return it.value();
    const Value value = convert();
    known.insert(key, value);
    return value;
}

} // namespace

CDate::DayCache::DayCache()
    : m_zone(localZone())
    , m_nullDay(dayNumberAt(QDateTime().toSecsSinceEpoch()))
    , m_today(QDate::currentDate())
    , m_previous(activeDayCache)
{
    activeDayCache = this;
}

CDate::DayCache::~DayCache()
{
    activeDayCache = m_previous;
}

CDate::CDate() = default;
CDate::~CDate() = default;

quint16 CDate::readDay(InputStream &in)
{
    in.serializeClass(&ms_classInfo);
    return readWord(in);
}

void CDate::writeDay(OutputStream &out, qint64 day)
{
    out.serializeClass(&ms_classInfo);
    writeWord(out, quint64(day));
}

void CDate::loadObject(InputStream &in)
{
    // The day number is taken as midnight UTC. The product needs 64 bits: the last day, 65535, is
    // 5662224000 seconds.
    setSecsSinceEpoch(qint64(readDay(in)) * SecondsPerDay);
}

void CDate::saveObject(OutputStream &out)
{
    writeDay(out, dayNumber(*this));
}

qint64 CDate::dayNumber(const QDateTime &dateTime)
{
    // The filters' null dates, four to each written filter.
    if (activeDayCache && dateTime.isNull())
        return activeDayCache->m_nullDay;
    return dayNumberAt(dateTime.toSecsSinceEpoch());
}

qint64 CDate::dayNumber(const QDate &date)
{
    DayCache *const cache = activeDayCache;
    // A null date makes a null date-time, whose day number the cache holds.
    if (!cache || !date.isValid())
        return dayNumber(localMidnight(date, QTimeZone()));
    return remembered(cache->m_days, date, [&] { return dayNumber(localMidnight(date, cache->m_zone)); });
}

QDate CDate::localDate(qint64 day)
{
    DayCache *const cache = activeDayCache;
    if (!cache)
        return localDateAt(day * SecondsPerDay, QTimeZone());
    return remembered(cache->m_dates, day, [&] { return localDateAt(day * SecondsPerDay, cache->m_zone); });
}

QDate CDate::today()
{
    return activeDayCache ? activeDayCache->m_today : QDate::currentDate();
}

bool CDate::holds(const QDate &date)
{
    const qint64 day = dayNumber(date);
    // The range check alone is not enough. In UTC, 1969-12-31 is -86400 s, and the integer
    // division in dayNumber truncates -1 / 86400 to day 0; only reading that back, as 1970-01-01,
    // shows that the date is not kept. A null date fails the comparison too.
    return day >= 0 && day <= 0xFFFF && localDate(day) == date;
}

QDate CDate::read(InputStream &in)
{
    return localDate(readDay(in));
}

void CDate::write(OutputStream &out, const QDate &date)
{
    writeDay(out, dayNumber(date));
}

// CValeur

CValeur::CValeur() = default;

CValeur::CValeur(const Valeur &rule)
    : Valeur(rule)
{
}

CValeur::~CValeur() = default;

void CValeur::loadObject(InputStream &in)
{
    in.serializeClass(&ms_classInfo);
    const quint16 method = readWord(in);
    // The cast through qint16 restores the sign of a negative day, which the unsigned word has
    // lost.
    const qint16 day = qint16(readWord(in));
    setMethod(Valeur::VALEURMETHOD(method));
    setDay(day);
}

void CValeur::saveObject(OutputStream &out)
{
    out.serializeClass(&ms_classInfo);
    writeWord(out, quint64(getMethod()));
    writeWord(out, quint64(getDay()));
}

Valeur CValeur::read(InputStream &in)
{
    CValeur rule;
    rule.loadObject(in);
    // Returns only the Valeur part of the temporary.
    return rule;
}

void CValeur::write(OutputStream &out, const Valeur &rule)
{
    CValeur value;
    value.setDay(rule.getDay());
    value.setMethod(rule.getMethod());
    value.saveObject(out);
}

// CMouvFilter

CMouvFilter::CMouvFilter() = default;
CMouvFilter::~CMouvFilter() = default;

void CMouvFilter::loadObject(InputStream &in)
{
    // The layout is seven words, four dates, then two lists of words, each behind its count. The
    // dates are read as objects, not skipped as bytes, because each passes through the stream's
    // class handling.
    skipBytes(in, 7 * 2);
    for (int i = 0; i < 4; ++i)
        CDate::read(in);
    for (int list = 0; list < 2; ++list)
        skipBytes(in, 2 * qint64(readWord(in)));
}

void CMouvFilter::saveObject(OutputStream &out)
{
    for (int i = 0; i < 7; ++i)
        writeWord(out, 0);
    CDate date;
    for (int i = 0; i < 4; ++i)
        date.saveObject(out);
    writeWord(out, 0);
    writeWord(out, 0);
}

// CDevise

CDevise::CDevise() = default;

CDevise::CDevise(const Security &security)
    : Security(security)
{
}

CDevise::~CDevise() = default;

void CDevise::loadObject(InputStream &in)
{
    in.serializeClass(&ms_classInfo);
    const unsigned int schema = in.getObjectSchema();
    rate = CDouble::read(in);
    int1 = readWord(in);
    switch (schema) {
    case 2:
        in >> region >> name;
        break;
    case 3:
        in >> symbol >> region >> name;
        break;
    case 4:
        in >> symbol >> region >> name;
        kind = readWord(in);
        in >> text;
        break;
    default:
        break;
    }
    rateDate = CDate::today();
}

void CDevise::saveObject(OutputStream &out)
{
    out.serializeClass(&ms_classInfo);
    CDouble::write(out, rate);
    // 16 bits, the width that reading takes, so that written files read back.
    writeWord(out, quint64(int1));
    out << symbol << region << name;
    writeWord(out, quint64(kind));
    out << text;
}

// CImputationItem

CImputationItem::CImputationItem() = default;

CImputationItem::CImputationItem(const CostCenter &costCenter)
    : CostCenter(costCenter)
{
}

CImputationItem::~CImputationItem() = default;

void CImputationItem::loadObject(InputStream &in)
{
    in.serializeClass(&ms_classInfo);
    in >> name;
    // Only this flag is exchanged with the file; other bits are dropped in both directions.
    flags = readLong(in) & CostCenter::USED_IN_STATISTICS;
}

void CImputationItem::saveObject(OutputStream &out)
{
    out.serializeClass(&ms_classInfo);
    out << name;
    writeLong(out, flags & CostCenter::USED_IN_STATISTICS);
}

// CHistoryItem

CHistoryItem::CHistoryItem() = default;

CHistoryItem::CHistoryItem(const FrequentUse &frequentUse)
    : FrequentUse(frequentUse)
{
}

CHistoryItem::~CHistoryItem() = default;

void CHistoryItem::loadObject(InputStream &in)
{
    in.serializeClass(&ms_classInfo);
    in >> name >> text;
    int2 = readWord(in);
    in.skipShortString();
    int1 = 0;
}

void CHistoryItem::saveObject(OutputStream &out)
{
    out.serializeClass(&ms_classInfo);
    out << name << text;
    writeWord(out, quint64(int2));
    out << QString();
}

// CTitre

CTitre::CTitre()
    : Instrument(0u)
{
}

CTitre::CTitre(const Instrument &instrument)
    : Instrument(instrument)
{
}

CTitre::~CTitre() = default;

void CTitre::loadObject(InputStream &in)
{
    in.serializeClass(&ms_classInfo);
    const unsigned int schema = in.getObjectSchema();
    in >> name;
    credit = readFlag(in);
    checkNumbering = readFlag(in);
    in >> text;
    lookupFlag = readFlag(in);
    switch (schema) {
    case 3:
        nextCheckNumber = readLong(in);
        break;
    case 2:
        nextCheckNumber = 0;
        break;
    default:
        // Throws a string literal, so a handler must catch const char *. The fields read so far
        // stay set, and the object is incomplete.
        throw "Bad schema in CTitre::Serialize\n";
    }
    rule = CValeur::read(in);
}

void CTitre::saveObject(OutputStream &out)
{
    out.serializeClass(&ms_classInfo);
    out << name;
    writeFlag(out, credit);
    writeFlag(out, checkNumbering);
    out << text;
    writeFlag(out, lookupFlag);
    // Keeps the last nine decimal digits, which fit in 32 bits: 1234567890 is stored as 234567890.
    writeLong(out, nextCheckNumber % CheckNumberModulus);
    CValeur::write(out, rule);
}

// CMouv

CMouv::CMouv() = default;

CMouv::CMouv(const Transaction &transaction)
    : Transaction(transaction)
{
}

CMouv::~CMouv() = default;

void CMouv::loadObject(InputStream &in)
{
    in.serializeClass(&ms_classInfo);
    const unsigned int schema = in.getObjectSchema();
    transactionDate = CDate::read(in);
    valueDate = CDate::read(in);
    amount = CDouble::read(in);
    if (schema < 1 || schema > 3)
        throw "Bad schema in CMouv::Serialize\n";

    instrumentId = readWord(in);
    if (schema == 3)
        credit = readFlag(in);
    checkNumber = readLong(in);
    in >> currency >> name;
    type = Transaction::TRANSACTIONTYPE(readWord(in));
    in.skipShortString();
    if (schema >= 2) {
        accountId = readWord(in);
        readWord(in);
    }
    crossAccountId = 0;

    const quint16 count = readWord(in);
    for (quint16 i = 0; i < count; ++i) {
        CostCenterUse use;
        use.costCenterId = readWord(in);
        in.serializeClass(&CDouble::ms_classInfo);
        use.amount = CDouble::read(in);
        costCenters.append(use);
    }
}

void CMouv::saveObject(OutputStream &out)
{
    out.serializeClass(&ms_classInfo);
    CDate::write(out, transactionDate);
    CDate::write(out, valueDate);
    CDouble::write(out, amount);
    writeWord(out, quint64(instrumentId));
    writeFlag(out, credit);
    writeLong(out, checkNumber);
    out << currency << name;
    writeWord(out, quint64(type));
    // The reader's form of the fields after the type word: a text and an
    // integer that it drops around the account id.
    out << QString();
    writeWord(out, accountId);
    writeWord(out, 0);

    const quint16 count = quint16(costCenters.size());
    writeWord(out, count);
    // Runs to the 16-bit count rather than the list's size, so that the stored count and the
    // entries written agree. Lists must stay within LegacyListLimit.
    for (int i = 0; i < count; ++i) {
        const CostCenterUse &use = costCenters.at(i);
        writeWord(out, use.costCenterId);
        out.serializeClass(&CDouble::ms_classInfo);
        CDouble::write(out, use.amount);
    }
}

// CAccountDoc

CAccountDoc::CAccountDoc() = default;

CAccountDoc::CAccountDoc(const Account &account)
    : Account(account)
{
}

CAccountDoc::~CAccountDoc() = default;

void CAccountDoc::loadObject(InputStream &in)
{
    in.serializeClass(&ms_classInfo);
    const unsigned int schema = in.getObjectSchema();
    // Schema 0 is read like the latest layout. Otherwise fields come in by schema: 3 has text6 and
    // int2, 5 adds int3 to costCenterId1, and text5 appears only from 6 on.
    const bool full = schema == 0 || schema >= 6;

    // Must be set before loadFrequentUse runs, which copies it into each entry.
    id = readWord(in);
    in >> text1;
    if (full)
        in >> text5;
    if (schema >= 2 || full)
        in >> text6;
    in >> text2;
    if (schema >= 3 || full)
        int2 = qint32(readLong(in));
    if (schema >= 5 || full) {
        int3 = readWord(in);
        int4 = readWord(in);
        in >> text7;
        costCenterId1 = readWord(in);
    }
    real10 = CDouble::read(in);
    rule = CValeur::read(in);
    loadTitresList(in);
    loadFrequentUse(in, int(schema));

    // Two filters close the record. One object serves for both, as it keeps nothing of what it
    // reads.
    CMouvFilter filter;
    filter.loadObject(in);
    filter.loadObject(in);
}

void CAccountDoc::saveObject(OutputStream &out)
{
    out.serializeClass(&ms_classInfo);
    writeWord(out, quint64(id));
    out << text1 << text5 << text6 << text2;
    writeLong(out, quint64(int2));
    writeWord(out, quint64(int3));
    writeWord(out, quint64(int4));
    out << text7;
    writeWord(out, quint64(costCenterId1));
    CDouble::write(out, real10);
    CValeur::write(out, rule);
    saveTitresList(out);
    saveFrequentUse(out);

    CMouvFilter filter;
    filter.saveObject(out);
    filter.saveObject(out);
}

void CAccountDoc::loadTitresList(InputStream &in)
{
    const quint16 count = readWord(in);
    for (quint16 i = 0; i < count; ++i) {
        const quint16 titreId = readWord(in);
        const std::unique_ptr<CTitre> titre(in.readObject<CTitre>());
        // The instrument's id stands in the list, before the object, and is not part of the CTitre
        // record itself.
        titre->id = titreId;
        instruments.append(static_cast<const Instrument &>(*titre));
    }
}

void CAccountDoc::saveTitresList(OutputStream &out)
{
    const quint16 count = quint16(instruments.size());
    writeWord(out, count);
    for (int i = 0; i < count; ++i) {
        const Instrument &instrument = instruments.at(i);
        writeWord(out, instrument.id);
        const CTitre titre(instrument);
        out.writeObject(&titre);
    }
}

void CAccountDoc::loadFrequentUse(InputStream &in, int schema)
{
    const quint16 count = readWord(in);
    m_frequentUses.reserve(m_frequentUses.size() + count);
    for (quint16 i = 0; i < count; ++i) {
        FrequentUse use;
        if (schema >= 6) {
            CHistoryItem item;
            item.loadObject(in);
            use = item;
        } else {
            in >> use.name;
            if (schema == 4 || schema == 5)
                skipBytes(in, 1);
        }
        use.accountId = id;
        m_frequentUses.append(use);
    }
}

void CAccountDoc::saveFrequentUse(OutputStream &out)
{
    const quint16 count = quint16(m_frequentUses.size());
    writeWord(out, count);
    for (int i = 0; i < count; ++i)
        CHistoryItem(m_frequentUses.at(i)).saveObject(out);
}

// Needed before saveObject for an object built from an Account: that constructor leaves
// m_frequentUses empty, and saveFrequentUse writes only what is in it. A second call with the same
// list would add the entries again.
void CAccountDoc::fillFreqentUseList(const QList<FrequentUse> &frequentUses)
{
    for (const FrequentUse &use : frequentUses) {
        if (use.accountId == id)
            m_frequentUses.append(use);
    }
}
