// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef KORVANELOBJECTS_H
#define KORVANELOBJECTS_H

#include "object.h"

#include "account.h"
#include "costcenter.h"
#include "frequentuse.h"
#include "instrument.h"
#include "security.h"
#include "transaction.h"
#include "valeur.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QTimeZone>

// The legacy document file: its magic number and the versions it comes in.
enum : quint16 {
    LEGACY_FILE_MAGIC = 0x574B,
    FILE_VERSION_4_0 = 0x0400,
    FILE_VERSION_5_0 = 0x0500,
    FILE_VERSION_6_0 = 0x0600,
    FILE_VERSION_7_0 = 0x0700
};

// The file-type label both legacy plug-ins report; not translated.
#define LEGACY_FILE_FORMAT "Fichier korvanel (*.cla)"

// Every list of the legacy layout has a 16-bit count.
constexpr int LegacyListLimit = 0xFFFF;

// The document root: only its class tag is stored; its schema is the
// document schema.
class CFolderDoc : public CObject
{
    KORVANEL_DECLARE_ARCHIVABLE(CFolderDoc)
public:
    CFolderDoc();
    ~CFolderDoc() override;
};

class CDouble : public CObject
{
    KORVANEL_DECLARE_ARCHIVABLE(CDouble)
public:
    CDouble();
    explicit CDouble(double value);
    ~CDouble() override;

    void loadObject(InputStream &in) override;
    void saveObject(OutputStream &out) override;

    // One body read into, or written from, a temporary object.
    static double read(InputStream &in);
    static void write(OutputStream &out, double value);

    double m_value;
};

// A date stored as a 16-bit number of days since 1970-01-01.
class CDate : public CObject, public QDateTime
{
    KORVANEL_DECLARE_ARCHIVABLE(CDate)
public:
    // While one lives, in this thread, local time is that of the system's
    // time zone as it was when the cache was made, and the conversions
    // between dates and day numbers are remembered, as is today's date: Qt's
    // local time asks the C library, which looks at the zone file again for
    // each conversion when TZ is unset. The zone is taken to stay as it is
    // meanwhile. Used around one import or export.
    class DayCache
    {
    public:
        DayCache();
        ~DayCache();
        DayCache(const DayCache &) = delete;
        DayCache &operator=(const DayCache &) = delete;

    private:
        friend class CDate;
        // Invalid when it would not give the local time that Qt gives: the
        // conversions are then Qt's local time ones.
        QTimeZone m_zone;
        qint64 m_nullDay;
        QDate m_today;
        QHash<QDate, qint64> m_days;
        QHash<qint64, QDate> m_dates;
        DayCache *m_previous;
    };

    CDate();
    ~CDate() override;

    void loadObject(InputStream &in) override;
    void saveObject(OutputStream &out) override;

    // The day number that writing stores for local midnight of a date, before
    // it is cut to 16 bits.
    static qint64 dayNumber(const QDate &date);
    static qint64 dayNumber(const QDateTime &dateTime);
    // The local date that reading gives for a day number.
    static QDate localDate(qint64 day);
    static QDate today();

    // Whether a date is written as a day number that reads back as itself.
    static bool holds(const QDate &date);

    static QDate read(InputStream &in);
    static void write(OutputStream &out, const QDate &date);

private:
    static quint16 readDay(InputStream &in);
    static void writeDay(OutputStream &out, qint64 day);
};

class CValeur : public CObject, public Valeur
{
    KORVANEL_DECLARE_ARCHIVABLE(CValeur)
public:
    CValeur();
    explicit CValeur(const Valeur &rule);
    ~CValeur() override;

    void loadObject(InputStream &in) override;
    void saveObject(OutputStream &out) override;

    static Valeur read(InputStream &in);
    static void write(OutputStream &out, const Valeur &rule);
};

// A transaction filter: read and dropped, written empty.
class CMouvFilter : public CObject
{
    KORVANEL_DECLARE_ARCHIVABLE(CMouvFilter)
public:
    CMouvFilter();
    ~CMouvFilter() override;

    void loadObject(InputStream &in) override;
    void saveObject(OutputStream &out) override;
};

class CDevise : public CObject, public Security
{
    KORVANEL_DECLARE_ARCHIVABLE(CDevise)
public:
    CDevise();
    explicit CDevise(const Security &security);
    ~CDevise() override;

    void loadObject(InputStream &in) override;
    void saveObject(OutputStream &out) override;
};

class CImputationItem : public CObject, public CostCenter
{
    KORVANEL_DECLARE_ARCHIVABLE(CImputationItem)
public:
    CImputationItem();
    explicit CImputationItem(const CostCenter &costCenter);
    ~CImputationItem() override;

    void loadObject(InputStream &in) override;
    void saveObject(OutputStream &out) override;
};

class CHistoryItem : public CObject, public FrequentUse
{
    KORVANEL_DECLARE_ARCHIVABLE(CHistoryItem)
public:
    CHistoryItem();
    explicit CHistoryItem(const FrequentUse &frequentUse);
    ~CHistoryItem() override;

    void loadObject(InputStream &in) override;
    void saveObject(OutputStream &out) override;
};

class CTitre : public CObject, public Instrument
{
    KORVANEL_DECLARE_ARCHIVABLE(CTitre)
public:
    CTitre();
    explicit CTitre(const Instrument &instrument);
    ~CTitre() override;

    void loadObject(InputStream &in) override;
    void saveObject(OutputStream &out) override;
};

class CMouv : public CObject, public Transaction
{
    KORVANEL_DECLARE_ARCHIVABLE(CMouv)
public:
    CMouv();
    explicit CMouv(const Transaction &transaction);
    ~CMouv() override;

    void loadObject(InputStream &in) override;
    void saveObject(OutputStream &out) override;
};

class CAccountDoc : public CObject, public Account
{
    KORVANEL_DECLARE_ARCHIVABLE(CAccountDoc)
public:
    CAccountDoc();
    explicit CAccountDoc(const Account &account);
    ~CAccountDoc() override;

    void loadObject(InputStream &in) override;
    void saveObject(OutputStream &out) override;

    void loadTitresList(InputStream &in);
    void saveTitresList(OutputStream &out);
    void loadFrequentUse(InputStream &in, int schema);
    void saveFrequentUse(OutputStream &out);

    // Appends the entries of the list that belong to this account.
    void fillFreqentUseList(const QList<FrequentUse> &frequentUses);

    QList<FrequentUse> m_frequentUses;
};

#endif // KORVANELOBJECTS_H
