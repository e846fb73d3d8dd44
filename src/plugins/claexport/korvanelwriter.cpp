// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "korvanelwriter.h"

#include "korvanelobjects.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

#include <memory>

namespace {

// 47 ASCII bytes.
const char Banner[] = "QKorvanel - document exporte au format korvanel";
static_assert(sizeof(Banner) - 1 == 47, "the banner is 47 bytes long");

constexpr qint64 WordMax = 0xFFFF;
// The host's own 16-bit numbers may be negative: the file keeps their low 16
// bits, and reading gives back the unsigned form (-1 as 65535).
constexpr qint64 SignedWordMin = -0x8000;
constexpr quint64 LongMax = 0xFFFFFFFFull;
// Cost centres stand at the position of their id in a list of at most
// LegacyListLimit entries.
constexpr quint64 CostCenterIdMax = LegacyListLimit - 1;

// Refuses, with a message naming it, any value the legacy layout would not
// give back as it is. An item is a callable giving the name of what holds the
// value, and a field the untranslated name of the value: both are only
// spelled out for the message. Each message is filled in by one arg() call,
// so that a host text holding "%1" is shown as it is.
class LayoutCheck
{
public:
    void list(const QString &what, qsizetype size) const
    {
        if (size > LegacyListLimit)
            throw KorvanelExportPlugin::tr(
                "La liste des %1 compte %2 éléments ; le fichier n'en contient pas plus de %3.")
                .arg(what, QString::number(size), QString::number(LegacyListLimit));
    }

    template<class Item>
    void number(const Item &item, const char *field, quint64 value, quint64 maximum) const
    {
        if (value > maximum)
            refuse(item(), field, QString::number(value), 0, maximum);
    }

    template<class Item>
    void number(const Item &item, const char *field, qint64 value, qint64 minimum, qint64 maximum) const
    {
        // The maximum is cast because refuse() also serves the unsigned form above, so a caller
        // must not pass a negative maximum.
        if (value < minimum || value > maximum)
            refuse(item(), field, QString::number(value), minimum, quint64(maximum));
    }

    // Ids, references, and the words whose values the file itself gives a meaning to.
    template<class Item>
    void word(const Item &item, const char *field, qint64 value) const
    {
        number(item, field, value, 0, WordMax);
    }

    // Numbers that only the host interprets: written as their low 16 bits.
    template<class Item>
    void hostWord(const Item &item, const char *field, qint64 value) const
    {
        // -32769 and 65536 are the first values refused on either side: their low 16 bits are
        // those of 32767 and 0, quite different numbers.
        number(item, field, value, SignedWordMin, WordMax);
    }

    template<class Item>
    void text(const Item &item, const QString &value) const
    {
        if (!OutputStream::fitsShortString(value))
            throw KorvanelExportPlugin::tr("%1 : le texte « %2 » ne tient pas dans le fichier (au plus %3 caractères, "
                                           "tous connus du jeu Windows-1252).")
                .arg(item(), value, QString::number(MaxShortStringLength));
    }

    template<class Item>
    void date(const Item &item, const QDate &value) const
    {
        if (value.isValid() && !CDate::holds(value))
            throw KorvanelExportPlugin::tr("%1 : la date du %2 est hors de la période que le fichier peut contenir "
                                           "(du 01/01/1970 au 06/06/2149).")
                .arg(item(), value.toString(QStringLiteral("dd/MM/yyyy")));
    }

    template<class Item>
    void rule(const Item &item, const Valeur &value) const
    {
        // The text is only marked for translation here and translated later by tr() in refuse(),
        // so the context named in the macro must be the plug-in class.
        word(item, QT_TRANSLATE_NOOP("KorvanelExportPlugin", "la méthode de date de valeur"), value.getMethod());
    }

private:
    [[noreturn]] static void refuse(const QString &item, const char *field, const QString &value, qint64 minimum,
                                    quint64 maximum)
    {
        throw KorvanelExportPlugin::tr("%1 : %2 vaut %3 ; le fichier ne contient que des valeurs de %4 à %5.")
            .arg(item, KorvanelExportPlugin::tr(field), value, QString::number(minimum), QString::number(maximum));
    }
};

void showError(const QString &title, const QString &text)
{
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

// A regular file is replaced only once the whole document is written; a
// device or a pipe can only be written in place.
std::unique_ptr<QFileDevice> openTarget(const QString &path)
{
    const QFileInfo info(path);
    std::unique_ptr<QFileDevice> file;
    // A path that does not exist yet and a directory both go to QSaveFile; for a directory its
    // open() fails and the message below is thrown.
    if (info.exists() && !info.isFile() && !info.isDir())
        file = std::make_unique<QFile>(path);
    else
        file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw KorvanelExportPlugin::tr("Le fichier n'a pas pu être ouvert pour l'écriture");
    return file;
}

// Decides whether the export has succeeded, and throws if not. The stream status tells of failed
// writes, flush() pushes out what is still buffered, and error() tells what the device itself has
// met.
void finishTarget(QFileDevice &file, const OutputStream &out)
{
    // A failed flush is checked here: committing does not look at it.
    bool written = out.status() == QDataStream::Ok && file.flush() && file.error() == QFileDevice::NoError;
    if (auto saveFile = qobject_cast<QSaveFile *>(&file)) {
        // After cancelWriting(), commit() drops the temporary file and returns false, so a file
        // already at the path stays as it was.
        if (!written)
            saveFile->cancelWriting();
        // commit() stands first so that it runs even when written is false; the other order would
        // skip it.
        written = saveFile->commit() && written;
    } else {
        // Only a plain QFile is closed here: a QSaveFile has to end with commit() and does not
        // allow close().
        file.close();
    }
    if (!written)
        throw KorvanelExportPlugin::tr("Le fichier n'a pas pu être écrit entièrement");
}

} // namespace

KorvanelExportPlugin::KorvanelExportPlugin() = default;

KorvanelExportPlugin::~KorvanelExportPlugin() = default;

QString KorvanelExportPlugin::format() const
{
    return QStringLiteral(LEGACY_FILE_FORMAT);
}

bool KorvanelExportPlugin::fileExport(QString &path)
{
    bool exported = false;
    try {
        // Not named again below: it lives until the try block ends, and so spans the checks as
        // well as the writing.
        const CDate::DayCache days;
        // Grouped once for both the check and the store, so that the uses checked are the uses
        // written.
        const QHash<int, QList<FrequentUse>> usesByAccount = frequentUsesByAccount();
        // Must come before openTarget(): a device or a pipe is written in place, and a refusal
        // after the first bytes could not take them back.
        checkLayout(usesByAccount);
        const std::unique_ptr<QFileDevice> file = openTarget(path);
        OutputStream out;
        out.setDevice(file.get());
        // Byte order and stream version must equal those set in
        // KorvanelImportPlugin::fileImport(), or the values would be read differently from how
        // they were written.
        out.setByteOrder(QDataStream::LittleEndian);
        out.setVersion(QDataStream::Qt_4_6);
        try {
            storeDocument(out, usesByAccount);
        } catch (const CArchiveException &error) {
            if (auto saveFile = qobject_cast<QSaveFile *>(file.get()))
                saveFile->cancelWriting();
            // Passed on as a message, so that the outer handler shows it under the title that
            // names the path.
            throw error.GetErrorMessage();
        }
        finishTarget(*file, out);
        exported = true;
    } catch (const QString &message) {
        showError(tr("Erreur lors de l'écriture du fichier '%1'").arg(path), message);
    }
    // Reached after success and after a handled failure alike, so the host has to hand the lists
    // over again before another export. The two currency codes are kept.
    clearLists();
    return exported;
}

void KorvanelExportPlugin::clearLists()
{
    m_securities.clear();
    m_costCenters.clear();
    m_frequentUses.clear();
    m_accounts.clear();
    m_transactions.clear();
}

// Uses keep the host's order within their account: account ids 3, 5, 3 give two entries under 3
// and one under 5.
QHash<int, QList<FrequentUse>> KorvanelExportPlugin::frequentUsesByAccount() const
{
    QHash<int, QList<FrequentUse>> uses;
    for (const FrequentUse &use : m_frequentUses)
        uses[use.accountId].append(use);
    return uses;
}

// Refuses, before anything is written, what the layout cannot give back.
void KorvanelExportPlugin::checkLayout(const QHash<int, QList<FrequentUse>> &usesByAccount) const
{
    // The first problem found is thrown and ends the whole check, so the user sees one message per
    // attempt.
    checkSecurities();
    checkCurrencies();
    checkCostCenters();
    checkAccounts(usesByAccount);
    checkTransactions();
}

void KorvanelExportPlugin::checkSecurities() const
{
    const LayoutCheck check;
    check.list(tr("devises et titres"), m_securities.size());
    for (const Security &security : m_securities) {
        const auto item = [&] { return tr("Devise ou titre « %1 »").arg(security.code); };
        // Pointers, so that the five strings are not copied for the loop.
        for (const QString *text : {&security.code, &security.symbol, &security.region, &security.name, &security.text})
            check.text(item, *text);
        check.hostWord(item, QT_TR_NOOP("la valeur entière"), security.int1);
        check.hostWord(item, QT_TR_NOOP("la nature"), security.kind);
    }
}

void KorvanelExportPlugin::checkCurrencies() const
{
    const LayoutCheck check;
    check.text([] { return tr("Devise par défaut"); }, m_defaultCurrency);
    check.text([] { return tr("Autre devise"); }, m_alternateCurrency);
}

// No list() call is needed: each id is at most CostCenterIdMax, so the positions written cannot
// outnumber LegacyListLimit, however few of them are in use.
void KorvanelExportPlugin::checkCostCenters() const
{
    const LayoutCheck check;
    QSet<quint32> costCenterIds;
    for (const CostCenter &center : m_costCenters) {
        const auto item = [&] { return tr("Centre de coût « %1 »").arg(center.name); };
        // Reading drops nameless entries: they are the gaps between ids.
        if (center.name.isEmpty())
            throw tr("Le centre de coût %1 n'a pas de nom ; le fichier ne garde que les centres de coût nommés.")
                .arg(center.id);
        check.text(item, center.name);
        check.number(item, QT_TR_NOOP("l'identifiant"), quint64(center.id), CostCenterIdMax);
        // storeCostCenters() puts an entry at the position of its id, so a second one with the
        // same id would replace the first.
        if (costCenterIds.contains(center.id))
            throw tr("Deux centres de coût ont l'identifiant %1.").arg(center.id);
        costCenterIds.insert(center.id);
    }
}

void KorvanelExportPlugin::checkAccounts(const QHash<int, QList<FrequentUse>> &usesByAccount) const
{
    const LayoutCheck check;
    check.list(tr("comptes"), m_accounts.size());
    // Frequent uses and transactions name their account by its id alone.
    QHash<int, const Account *> accountsById;
    for (const Account &account : m_accounts) {
        const auto item = [&] { return tr("Compte « %1 »").arg(account.text1); };
        check.word(item, QT_TR_NOOP("l'identifiant"), account.id);
        // value() gives a null pointer for an id not met yet. The stored pointers stay valid
        // because m_accounts does not change during the loop.
        if (const Account *other = accountsById.value(account.id))
            throw tr("Deux comptes ont l'identifiant %1 : « %2 » et « %3 ».")
                .arg(QString::number(account.id), other->text1, account.text1);
        accountsById.insert(account.id, &account);
        checkAccount(account, usesByAccount.value(account.id));
    }
}

// The fields of one account after its id, its means of payment and its
// frequent uses.
void KorvanelExportPlugin::checkAccount(const Account &account, const QList<FrequentUse> &uses) const
{
    const LayoutCheck check;
    const auto item = [&] { return tr("Compte « %1 »").arg(account.text1); };
    for (const QString *text : {&account.text1, &account.text5, &account.text6, &account.text2, &account.text7})
        check.text(item, *text);
    check.hostWord(item, QT_TR_NOOP("la valeur entière"), account.int3);
    check.hostWord(item, QT_TR_NOOP("la valeur entière"), account.int4);
    // A word and not a host word like the two numbers above: this refers to a cost centre by id,
    // and -1 would come back as a reference to 65535.
    check.word(item, QT_TR_NOOP("le centre de coût"), account.costCenterId1);
    check.rule(item, account.rule);

    check.list(tr("moyens de paiement du compte « %1 »").arg(account.text1), account.instruments.size());
    for (const Instrument &instrument : account.instruments) {
        const auto instrumentItem = [&] {
            return tr("Moyen de paiement « %1 » du compte « %2 »").arg(instrument.name, account.text1);
        };
        check.word(instrumentItem, QT_TR_NOOP("l'identifiant"), instrument.id);
        check.text(instrumentItem, instrument.name);
        check.text(instrumentItem, instrument.text);
        check.rule(instrumentItem, instrument.rule);
    }

    check.list(tr("libellés fréquents du compte « %1 »").arg(account.text1), uses.size());
    for (const FrequentUse &use : uses) {
        const auto useItem = [&] {
            return tr("Libellé fréquent « %1 » du compte « %2 »").arg(use.name, account.text1);
        };
        check.text(useItem, use.name);
        check.text(useItem, use.text);
        check.hostWord(useItem, QT_TR_NOOP("la valeur entière"), use.int2);
    }
}

void KorvanelExportPlugin::checkTransactions() const
{
    const LayoutCheck check;
    check.list(tr("opérations"), m_transactions.size());
    for (const Transaction &transaction : m_transactions) {
        const auto item = [&] {
            return tr("Opération « %1 » du %2")
                .arg(transaction.name, transaction.transactionDate.toString(QStringLiteral("dd/MM/yyyy")));
        };
        check.date(item, transaction.transactionDate);
        check.date(item, transaction.valueDate);
        check.word(item, QT_TR_NOOP("le moyen de paiement"), transaction.instrumentId);
        check.word(item, QT_TR_NOOP("le compte"), transaction.accountId);
        check.word(item, QT_TR_NOOP("le type"), transaction.type);
        // The check number has 32 bits, so 70000 passes here although it would be refused as a
        // word.
        check.number(item, QT_TR_NOOP("le numéro de chèque"), quint64(transaction.checkNumber), LongMax);
        check.text(item, transaction.currency);
        check.text(item, transaction.name);
        // Tested here before list() tests it again, so that the translated text is not built for
        // each transaction.
        if (transaction.costCenters.size() > LegacyListLimit)
            check.list(tr("répartitions de l'opération « %1 »").arg(transaction.name), transaction.costCenters.size());
        for (const CostCenterUse &use : transaction.costCenters)
            check.word(item, QT_TR_NOOP("le centre de coût"), use.costCenterId);
    }
}

// Skips checkLayout() and leaves the lists filled; exceptions from storing go to the caller.
bool KorvanelExportPlugin::storeKorvanelData(OutputStream &out)
{
    return storeDocument(out, frequentUsesByAccount());
}

// Fixes the order of the document, which KorvanelImportPlugin::loadKorvanelData() follows step by
// step; a section moved or added here must change there too. The result is always true: a failure
// shows as an exception or in the status of the stream.
bool KorvanelExportPlugin::storeDocument(OutputStream &out, const QHash<int, QList<FrequentUse>> &usesByAccount)
{
    // For this version the reader takes an identifier after the version word and ignores it, so a
    // null one fills the place.
    out << quint16(LEGACY_FILE_MAGIC) << quint16(FILE_VERSION_7_0) << QUuid();
    out.serializeClass(&CFolderDoc::ms_classInfo);
    out << QString::fromLatin1(Banner) << QString();

    storeSecurities(out);
    out << m_defaultCurrency << m_alternateCurrency;
    storeCostCenters(out);
    storeAccounts(out, usesByAccount);
    storeTransactions(out);
    return true;
}

void KorvanelExportPlugin::storeSecurities(OutputStream &out)
{
    // Written signed but read unsigned: 40000 goes out as -25536, which has the same 16 bits. The
    // loop limit is cut to 16 bits in the same way, so the entries written match the count.
    out << qint16(m_securities.size());
    for (qsizetype i = 0; i < quint16(m_securities.size()); ++i) {
        const Security &security = m_securities.at(i);
        // The code goes before the object because the reader takes it from here and sets it on the
        // object it loads.
        out << security.code;
        const CDevise devise(security);
        out.writeObject(&devise);
    }
}

void KorvanelExportPlugin::storeCostCenters(OutputStream &out)
{
    // Reading gives each entry its position as id: every cost centre goes to
    // the position of its id, and nameless entries fill the gaps.
    QList<const CostCenter *> positions;
    for (const CostCenter &center : std::as_const(m_costCenters)) {
        if (center.id > CostCenterIdMax)
            continue; // refused before writing; never a list the layout cannot count
        // Ids 1 and 3 alone give four positions: null, 1, null, 3. The list only grows, so an id
        // smaller than one already placed finds its position ready and the host's order does not
        // matter.
        if (center.id >= quint32(positions.size()))
            positions.resize(qsizetype(center.id) + 1, nullptr);
        positions[center.id] = &center;
    }
    out << qint16(positions.size());
    const CostCenter gap;
    for (const CostCenter *center : std::as_const(positions))
        CImputationItem(center ? *center : gap).saveObject(out);
}

void KorvanelExportPlugin::storeAccounts(OutputStream &out, const QHash<int, QList<FrequentUse>> &usesByAccount)
{
    out << qint16(m_accounts.size());
    for (qsizetype i = 0; i < quint16(m_accounts.size()); ++i) {
        CAccountDoc account(m_accounts.at(i));
        // The uses come from a separate host list, so they must be filled in before saveObject()
        // writes the account.
        account.fillFreqentUseList(usesByAccount.value(account.id));
        account.saveObject(out);
    }
}

void KorvanelExportPlugin::storeTransactions(OutputStream &out)
{
    out << qint16(m_transactions.size());
    for (qsizetype i = 0; i < quint16(m_transactions.size()); ++i) {
        // The class tag is repeated before each transaction, as loadMouvList() expects; the loop
        // over the accounts writes none.
        out.serializeClass(&CMouv::ms_classInfo);
        CMouv(m_transactions.at(i)).saveObject(out);
    }
}
