// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "korvanelreader.h"

#include "korvanelobjects.h"
#include "packedfrequentuses.h"

#include <QFile>
#include <QHash>
#include <QMessageBox>
#include <QUuid>

#include <memory>

namespace {

// Reads a legacy document from a little-endian archive stream into the lists inherited from
// FileImportInterface. fileImport() keeps copies of the lists, opens the file and calls
// loadKorvanelData(), which reads the header and then the securities, cost centers, accounts and
// transactions in file order. Each loader must consume exactly its own section, because the next
// one starts where it stops. Failures travel as exceptions, which fileImport() turns into a
// message box, restored lists and a false result.
constexpr int FirstSchemaWithItems = 6;
constexpr int CurrentDocumentSchema = 7;

quint16 readCount(InputStream &in)
{
    // Past the end of the data the count is zero, so the caller's loop reads no record and the
    // status check in loadKorvanelData() can report the short file.
    quint16 count = 0;
    in >> count;
    return count;
}

// The means of payment of one account, kept apart from every other pair.
quint64 instrumentKey(quint32 accountId, quint32 instrumentId)
{
    // The cast comes before the shift, as shifting a 32-bit value by 32 is undefined. Account 2
    // with instrument 3 gives 0x200000003, while account 3 with instrument 2 gives 0x300000002.
    return (quint64(accountId) << 32) | instrumentId;
}

void showError(const QString &title, const QString &text)
{
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

} // namespace

KorvanelImportPlugin::KorvanelImportPlugin() = default;

KorvanelImportPlugin::~KorvanelImportPlugin() = default;

QString KorvanelImportPlugin::format() const
{
    return QStringLiteral(LEGACY_FILE_FORMAT);
}

bool KorvanelImportPlugin::fileImport(QString &path)
{
    // A failed import leaves the lists as they were.
    const QList<Security> securities = m_securities;
    const QList<CostCenter> costCenters = m_costCenters;
    const QList<FrequentUse> frequentUses = m_frequentUses;
    const QList<Account> accounts = m_accounts;
    const QList<Transaction> transactions = m_transactions;
    // Returns false so that a handler can restore, report and leave in one return statement.
    auto fail = [&](const QString &title, const QString &text) {
        m_securities = securities;
        m_costCenters = costCenters;
        m_frequentUses = frequentUses;
        m_accounts = accounts;
        m_transactions = transactions;
        showError(title, text);
        return false;
    };

    const QString fileTitle = tr("Erreur durant la lecture du fichier '%1'").arg(path);
    const QString truncated = tr("Le fichier est incomplet : ses données s'arrêtent avant la fin du document");
    try {
        if (!QFile::exists(path))
            throw tr("Le fichier n'a pas été trouvé");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw tr("Le fichier n'a pas pu être ouvert");

        const CDate::DayCache days;
        InputStream in;
        in.setDevice(&file);
        // QDataStream is big-endian by default, so this must be set before the first read.
        in.setByteOrder(QDataStream::LittleEndian);
        in.setVersion(QDataStream::Qt_4_6);
        // The archive and record errors are caught in here because their handlers ask the stream
        // for its status. The QString errors pass on to the outer handler, which no longer has a
        // stream.
        try {
            return loadKorvanelData(in);
        } catch (const CArchiveException &error) {
            // Past the end of the data every value reads as zero, which the
            // archive takes for a bad tag: the cause is the missing data.
            if (in.status() == QDataStream::ReadPastEnd)
                return fail(fileTitle, truncated);
            return fail(tr("Erreur durant la lecture du fichier"), error.GetErrorMessage());
        } catch (const char *failure) {
            if (in.status() == QDataStream::ReadPastEnd)
                return fail(fileTitle, truncated);
            return fail(tr("Erreur durant la lecture du fichier"), QString::fromLatin1(failure));
        }
    } catch (const QString &message) {
        return fail(fileTitle, message);
    }
}

void KorvanelImportPlugin::finish()
{
    m_securities.clear();
    m_costCenters.clear();
    m_frequentUses.clear();
    m_accounts.clear();
    m_transactions.clear();
}

bool KorvanelImportPlugin::loadKorvanelData(InputStream &in)
{
    quint16 magic = 0;
    in >> magic;
    if (magic != LEGACY_FILE_MAGIC)
        throw tr("Format de fichier invalide");

    in >> m_version;
    switch (m_version) {
    case FILE_VERSION_6_0:
    case FILE_VERSION_7_0: {
        // Only versions 6 and 7 carry an identifier. Its value is not used, but it must be read to
        // bring the stream to the class record.
        QUuid identifier;
        in >> identifier;
        break;
    }
    case FILE_VERSION_4_0:
    case FILE_VERSION_5_0:
        break;
    default:
        throw tr("Version de fichier non supportée");
    }

    in.serializeClass(&CFolderDoc::ms_classInfo);
    // Taken right after the document's own class record, before loadMouvList() has the stream read
    // the records of another class.
    const unsigned int schema = in.getObjectSchema();
    QString ignored;
    in >> ignored >> ignored;

    loadDeviseList(in);
    in >> m_defaultCurrency >> m_alternateCurrency;
    loadFolderImputList(in, int(schema));
    loadAccountList(in);
    loadMouvList(in);

    // Plain reads past the end do not throw, so a short file can get this far with zeros in its
    // records. Checking before fixCredits() reports the missing data rather than a bad structure.
    if (in.status() != QDataStream::Ok)
        throw tr("Le fichier est incomplet : ses données s'arrêtent avant la fin du document");

    // Schemas 5 and 6 need their transactions' credit flags filled in from the accounts, while 7
    // is complete as read. Any other schema is refused only here, after the lists were filled, and
    // fileImport() then puts them back.
    switch (schema) {
    case 5:
    case 6:
        fixCredits();
        return true;
    case CurrentDocumentSchema:
        return true;
    default:
        throw tr("Schema de document invalide ou non supporté");
    }
}

void KorvanelImportPlugin::loadDeviseList(InputStream &in)
{
    const quint16 count = readCount(in);
    for (quint16 i = 0; i < count; ++i) {
        QString code;
        in >> code;
        // The code stands before the object in the stream, so it is read first and set on the
        // object afterwards. The pointer frees the CDevise once its Security part has been moved
        // out.
        const std::unique_ptr<CDevise> devise(in.readObject<CDevise>());
        devise->code = code;
        m_securities.append(std::move(static_cast<Security &>(*devise)));
    }
}

void KorvanelImportPlugin::loadFolderImputList(InputStream &in, int schema)
{
    const quint16 count = readCount(in);
    for (quint16 i = 0; i < count; ++i) {
        CImputationItem item;
        if (schema >= FirstSchemaWithItems) {
            item.loadObject(in);
        } else {
            QString name;
            in >> name;
            item.setName(name);
        }
        // The id is the position in the file, and a blank name is skipped without closing the gap:
        // "A", "" and "C" give ids 0 and 2.
        item.setId(i);
        if (!item.getName().isEmpty())
            m_costCenters.append(std::move(static_cast<CostCenter &>(item)));
    }
}

void KorvanelImportPlugin::loadAccountList(InputStream &in)
{
    const quint16 count = readCount(in);
    m_accounts.reserve(m_accounts.size() + count);
    // A new account's date, which costs a look at the clock, is taken once.
    const Account fresh;
    // Gathers the uses of all the accounts, and m_frequentUses grows once, after the loop.
    PackedFrequentUses frequentUses;
    for (quint16 i = 0; i < count; ++i) {
        CAccountDoc account(fresh);
        account.loadObject(in);
        frequentUses.append(account.m_frequentUses);
        m_accounts.append(std::move(static_cast<Account &>(account)));
    }
    frequentUses.appendTo(m_frequentUses);
}

void KorvanelImportPlugin::loadMouvList(InputStream &in)
{
    const quint16 count = readCount(in);
    // Every body sets both dates: a new transaction's dates, which cost a
    // look at the clock each, are taken once.
    const Transaction fresh;
    m_transactions.reserve(m_transactions.size() + count);
    // The counter is an int because a quint16 would wrap to 0 after 65535 and never pass a count
    // of that size. It starts at 1 since it also becomes the transaction's uuid.
    for (int i = 1; i <= count; ++i) {
        in.serializeClass(&CMouv::ms_classInfo);
        CMouv mouv(fresh);
        mouv.loadObject(in);
        mouv.setUuid(i);
        m_transactions.append(std::move(static_cast<Transaction &>(mouv)));
    }
}

void KorvanelImportPlugin::fixCredits()
{
    // Maps each pair of account and instrument to its credit flag, so that a transaction needs one
    // lookup. If a pair occurs twice, the later flag wins.
    QHash<quint64, bool> credits;
    for (const Account &account : std::as_const(m_accounts)) {
        for (const Instrument &instrument : account.instruments)
            credits.insert(instrumentKey(quint32(account.id), instrument.id), instrument.credit);
    }
    for (Transaction &transaction : m_transactions) {
        const auto it = credits.constFind(
            instrumentKey(transaction.getAccountId(), quint32(transaction.getInstrumentId())));
        // A transaction that names an unknown pair makes the whole import fail.
        if (it == credits.constEnd())
            throw tr("Erreur dans la structure du fichier d'entrée");
        transaction.setCredit(it.value());
    }
}
