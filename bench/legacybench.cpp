// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Exports and imports a legacy document at the limits of the file layout
// through the two plug-ins, loaded as a host loads them, each beside a plain
// QDataStream loop over the same bytes; then imports a document full of
// frequent uses with 1-byte names, for its memory. Every run is a fresh
// process of this program, the plug-in and the plain loop in turn, once with
// TZ unset, as a host runs, and once with TZ=UTC.
//
//   legacybench [runs] [folder]
//
// runs: of each operation in each zone, at least 3 (default 7); folder:
// receives the documents (default: a temporary one).
//
// Times are medians, and a ratio is the median of the runs' ratios to the
// plain loop run just before. Memory is the median peak of the resident set
// during the operation above what it was before.
//
// A failure ends it with a message on stderr and exit status 1.

#include "fileexportinterface.h"
#include "fileimportinterface.h"
#include "peakmemory.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPluginLoader>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include <malloc.h>

namespace {

// These sizes fix the shape of the document that makeDocument() builds; main() also uses them for
// the record total, and TransactionCount again to check the import. 65535 is the largest number
// that 16 unsigned bits hold.
constexpr int TransactionCount = 65535;
constexpr int AccountCount = 1000;
constexpr int InstrumentsPerAccount = 20;
constexpr int FrequentUseCount = 20000;
constexpr int CostCenterCount = 5000;
constexpr int SecurityCount = 500;
// Twenty years of transactions: dates repeat, as in a real document.
constexpr int DayCount = 7305;

// The document full of frequent uses: accounts of the old layout whose
// frequent uses are bare names, two bytes each in the file.
constexpr int FrequentUseAccountCount = 160;
constexpr int FrequentUsesPerAccount = 65535;
constexpr quint16 FrequentUseAccountSchema = 3;

constexpr int DefaultRuns = 7;
constexpr int MinimumRuns = 3;
constexpr double MB = 1e6;

const char MeasureOption[] = "--measure";
const char DocumentName[] = "bench.cla";
const char FrequentUseDocumentName[] = "frequentuses.cla";
const char PlainName[] = "plain.bin";

// The lists refer to each other by number: an accountId, instrumentId or cost centre in a
// transaction is the loop index its target was built with, so each must stay below the matching
// count.
struct Document
{
    QList<Security> securities;
    QList<CostCenter> costCenters;
    QList<FrequentUse> frequentUses;
    QList<Account> accounts;
    QList<Transaction> transactions;
};

Document makeDocument()
{
    Document doc;
    for (int i = 0; i < SecurityCount; ++i) {
        Security s;
        s.code = QStringLiteral("S%1").arg(i);
        s.symbol = QStringLiteral("SYM%1.PA").arg(i);
        s.name = QStringLiteral("Société n° %1").arg(i);
        s.region = QStringLiteral("Europe");
        s.rate = 1.0 + i / 100.0;
        doc.securities.append(s);
    }
    for (int i = 0; i < CostCenterCount; ++i) {
        CostCenter c{quint32(i)};
        c.name = QStringLiteral("Centre de coût %1").arg(i);
        doc.costCenters.append(c);
    }
    for (int a = 0; a < AccountCount; ++a) {
        Account account(a);
        account.text1 = QStringLiteral("Compte %1").arg(a);
        account.text2 = QStringLiteral("FR76 3000 4000 %1").arg(a);
        for (int i = 0; i < InstrumentsPerAccount; ++i) {
            Instrument instrument{quint32(i)};
            instrument.name = QStringLiteral("Moyen de paiement %1").arg(i);
            instrument.credit = i % 2;
            instrument.nextCheckNumber = 1000 + i;
            account.instruments.append(instrument);
        }
        doc.accounts.append(account);
    }
    for (int i = 0; i < FrequentUseCount; ++i) {
        FrequentUse use;
        use.accountId = i % AccountCount;
        use.name = QStringLiteral("Libellé fréquent %1").arg(i);
        use.text = QStringLiteral("Détail");
        doc.frequentUses.append(use);
    }
    const QDate start(1990, 1, 1);
    for (int i = 0; i < TransactionCount; ++i) {
        Transaction t;
        t.accountId = quint32(i % AccountCount);
        t.instrumentId = i % InstrumentsPerAccount;
        t.credit = i % 3 == 0;
        t.checkNumber = quint64(i);
        t.transactionDate = start.addDays(i % DayCount);
        t.valueDate = t.transactionDate.addDays(2);
        t.amount = 10.0 + i;
        t.name = QStringLiteral("Opération numéro %1").arg(i);
        t.costCenters = {CostCenterUse{quint32(i % CostCenterCount), 5.0},
                         CostCenterUse{quint32((i + 1) % CostCenterCount), 5.0 + i}};
        doc.transactions.append(t);
    }
    return doc;
}

qint64 recordCount()
{
    return SecurityCount + CostCenterCount + FrequentUseCount + AccountCount * (1 + InstrumentsPerAccount)
           + qint64(TransactionCount) * 3;
}

// Writes the legacy layout by hand, as the predecessor wrote it.
class LegacyWriter
{
public:
    explicit LegacyWriter(QByteArray *bytes)
        : m_out(bytes, QIODevice::WriteOnly)
    {
        m_out.setByteOrder(QDataStream::LittleEndian);
    }

    LegacyWriter &word(quint16 value)
    {
        m_out << value;
        return *this;
    }
    LegacyWriter &longWord(qint32 value)
    {
        m_out << value;
        return *this;
    }
    LegacyWriter &real(double value)
    {
        m_out << value;
        return *this;
    }
    LegacyWriter &raw(const QByteArray &value)
    {
        m_out.writeRawData(value.constData(), int(value.size()));
        return *this;
    }
    LegacyWriter &text(const QByteArray &value)
    {
        m_out << quint8(value.size());
        return raw(value);
    }
    // A class tag: the class record the first time, then the class's index.
    LegacyWriter &tag(const QByteArray &name, quint16 schema = 1)
    {
        if (const quint16 index = m_classes.value(name)) {
            m_out << quint16(0x8000 | index);
        } else {
            word(0xFFFF).word(schema).word(quint16(name.size())).raw(name);
            m_classes.insert(name, m_nextIndex++);
        }
        return *this;
    }

private:
    QDataStream m_out;
    QHash<QByteArray, quint16> m_classes;
    quint16 m_nextIndex = 1;
};

QByteArray frequentUseDocument()
{
    QByteArray bytes;
    LegacyWriter out(&bytes);
    // Header, document class and schema, banner and second text.
    out.word(0x574B).word(0x0700).raw(QByteArray(16, '\0'));
    out.tag("CFolderDoc", 7).text("Frequent uses").text(QByteArray());
    // No security, the currency codes, no cost centre.
    out.word(0).text("EUR").text(QByteArray()).word(0);
    out.word(FrequentUseAccountCount);
    for (int a = 0; a < FrequentUseAccountCount; ++a) {
        out.tag("CAccountDoc", FrequentUseAccountSchema).word(quint16(a)).text("Compte").text("Agence").text("FR76");
        out.longWord(1).tag("CDouble").real(0.0).tag("CValeur").word(0).word(0);
        // No means of payment, then the frequent uses.
        out.word(0).word(FrequentUsesPerAccount);
        for (int i = 0; i < FrequentUsesPerAccount; ++i)
            out.text(QByteArray(1, char('a' + i % 26)));
        for (int filter = 0; filter < 2; ++filter) {
            for (int i = 0; i < 7; ++i)
                out.word(0);
            for (int i = 0; i < 4; ++i)
                out.tag("CDate").word(0);
            out.word(0).word(0);
        }
    }
    // No transaction.
    out.word(0);
    return bytes;
}

// The plug-ins show a failure in a modal box and wait for it to be closed.
// Nobody is there to close it, so the benchmark closes it itself and keeps
// what it said. The timer only runs inside a box's own event loop: the timed
// work runs none.
class FailureBoxCloser : public QObject
{
public:
    FailureBoxCloser()
    {
        m_timer.setInterval(10);
        // A connection by member pointer needs neither a slot declaration nor Q_OBJECT, so the
        // class works without moc.
        connect(&m_timer, &QTimer::timeout, this, &FailureBoxCloser::closeShownBox);
        m_timer.start();
    }

    // Empty as long as no box was closed; after several boxes, the text of the last one.
    QString message() const { return m_message; }

private:
    void closeShownBox()
    {
        // The cast gives null both when no modal widget is active and when it is not a message
        // box, so other dialogs stay open.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The text is taken first, because reject() ends the box's loop and lets the plug-in carry
        // on.
        m_message = QStringLiteral("%1: %2").arg(box->windowTitle(), box->text());
        box->reject();
    }

    QTimer m_timer;
    QString m_message;
};

int fail(const QString &message)
{
    std::fprintf(stderr, "legacybench: %s\n", qPrintable(message));
    return 1;
}

template<class Interface>
Interface *load(const char *name, QString *error)
{
    QPluginLoader loader(
        QDir(QStringLiteral(KORVANEL_PLUGIN_DIR)).filePath(QStringLiteral("lib%1.so").arg(QLatin1String(name))));
    auto *plugin = qobject_cast<Interface *>(loader.instance());
    if (!plugin)
        *error = QStringLiteral("cannot load %1: %2").arg(QLatin1String(name), loader.errorString());
    return plugin;
}

// The plain loop: the file's bytes written, then read, as 16-bit words.
bool plainWrite(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const auto *words = reinterpret_cast<const quint16 *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size() / 2; ++i)
        out << words[i];
    return file.commit();
}

bool plainRead(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setByteOrder(QDataStream::LittleEndian);
    quint64 sum = 0;
    quint16 word = 0;
    while (in.status() == QDataStream::Ok) {
        in >> word;
        sum += word;
    }
    // Keeps the loop from being optimised away.
    if (sum == 1)
        std::printf("\n");
    return true;
}

// One run of an operation in this process, printed as its seconds and the
// peak of the resident set above what it was before, in bytes.
int measure(const QString &operation, const QString &folder)
{
    const FailureBoxCloser boxes;
    const QDir dir(folder);
    const QString path = dir.filePath(QLatin1String(DocumentName));
    const QString frequentUsePath = dir.filePath(QLatin1String(FrequentUseDocumentName));
    QString error;
    std::function<bool()> run;
    std::function<bool()> check = [] { return true; };

    // What the host has before the operation: its records, the plug-ins.
    Document doc;
    QByteArray bytes;
    FileExportInterface *exporter = nullptr;
    FileImportInterface *importer = nullptr;
    QString target;
    if (operation == QLatin1String("export")) {
        exporter = load<FileExportInterface>("claexport", &error);
        if (!exporter)
            return fail(error);
        doc = makeDocument();
        exporter->setSecurities(doc.securities);
        exporter->setCostCenters(doc.costCenters);
        exporter->setFrequentUses(doc.frequentUses);
        exporter->setAccounts(doc.accounts);
        exporter->setTransactions(doc.transactions);
        exporter->setDefaultCurrency(QStringLiteral("EUR"));
        exporter->setAlternateCurrency(QStringLiteral("USD"));
        target = path;
        run = [&] { return exporter->fileExport(target); };
    } else if (operation == QLatin1String("import") || operation == QLatin1String("import-frequent-uses")) {
        importer = load<FileImportInterface>("claimport", &error);
        if (!importer)
            return fail(error);
        const bool frequentUses = operation != QLatin1String("import");
        target = frequentUses ? frequentUsePath : path;
        run = [&] { return importer->fileImport(target); };
        check = [&, frequentUses] {
            return frequentUses
                       ? importer->frequentUses().size() == qsizetype(FrequentUseAccountCount) * FrequentUsesPerAccount
                       : importer->transactions().size() == TransactionCount;
        };
    } else if (operation == QLatin1String("plain-write")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        bytes = file.readAll();
        target = dir.filePath(QLatin1String(PlainName));
        run = [&] { return plainWrite(target, bytes); };
    } else if (operation == QLatin1String("plain-read") || operation == QLatin1String("plain-read-frequent-uses")) {
        target = operation == QLatin1String("plain-read") ? path : frequentUsePath;
        run = [&] { return plainRead(target); };
    } else {
        return fail(QStringLiteral("unknown operation %1").arg(operation));
    }

    malloc_trim(0);
    const qint64 before = PeakMemory::kilobytes("VmRSS");
    PeakMemory::reset();
    QElapsedTimer timer;
    timer.start();
    const bool ok = run();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 peak = (PeakMemory::kilobytes("VmHWM") - before) * 1024;
    if (!ok)
        return fail(QStringLiteral("%1 of %2 failed: %3").arg(operation, target, boxes.message()));
    if (!check())
        return fail(QStringLiteral("%1 of %2 gave other records").arg(operation, target));
    std::printf("%.6f %lld\n", seconds, peak);
    return 0;
}

struct Sample
{
    double seconds = 0;
    qint64 peak = 0;
};

// Runs one operation in a fresh process of this program, with TZ as given
// (a null zone: unset).
std::optional<Sample> runChild(const QString &operation, const QString &folder, const QByteArray &zone)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (zone.isNull())
        environment.remove(QStringLiteral("TZ"));
    else
        environment.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(MeasureOption), operation, folder});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 2)
        return std::nullopt;
    return Sample{words.at(0).toDouble(), words.at(1).toLongLong()};
}

template<class T>
T median(QList<T> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Comparison
{
    QList<Sample> plugin;
    QList<Sample> plain;
    QList<double> ratios;
};

// Runs the plain loop and the plug-in in turn, after one round that is not
// counted.
std::optional<Comparison> compare(const QString &operation, const QString &plainOperation, const QString &folder,
                                  const QByteArray &zone, int runs)
{
    Comparison comparison;
    for (int round = 0; round <= runs; ++round) {
        const std::optional<Sample> plain = runChild(plainOperation, folder, zone);
        const std::optional<Sample> plugin = runChild(operation, folder, zone);
        if (!plain || !plugin)
            return std::nullopt;
        if (round == 0)
            continue;
        comparison.plain.append(*plain);
        comparison.plugin.append(*plugin);
        comparison.ratios.append(plugin->seconds / plain->seconds);
    }
    return comparison;
}

QList<double> seconds(const QList<Sample> &samples)
{
    QList<double> values;
    for (const Sample &sample : samples)
        values.append(sample.seconds);
    return values;
}

QList<qint64> peaks(const QList<Sample> &samples)
{
    QList<qint64> values;
    for (const Sample &sample : samples)
        values.append(sample.peak);
    return values;
}

void report(const char *what, const Comparison &comparison, qint64 bytes, qint64 records)
{
    const double pluginSeconds = median(seconds(comparison.plugin));
    const qint64 pluginPeak = median(peaks(comparison.plugin));
    std::printf("%-7s %7.3f s %7.1f MB/s %6.2f M records/s  peak %7.1f MB = %5.1f x the file"
                "  | plain loop %7.3f s  peak %5.1f MB  | ratio %.2f\n",
                what, pluginSeconds, bytes / 1e6 / pluginSeconds, records / 1e6 / pluginSeconds, pluginPeak / MB,
                double(pluginPeak) / bytes, median(seconds(comparison.plain)), median(peaks(comparison.plain)) / MB,
                median(comparison.ratios));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.value(0) == QLatin1String(MeasureOption))
        return arguments.size() == 3 ? measure(arguments.at(1), arguments.at(2)) : fail(QStringLiteral("usage"));

    bool numeric = false;
    const int runs = arguments.value(0).toInt(&numeric);
    if (numeric)
        arguments.removeFirst();
    if ((numeric && runs < MinimumRuns) || arguments.size() > 1)
        return fail(QStringLiteral("usage: legacybench [runs, at least %1] [folder]").arg(MinimumRuns));
    QTemporaryDir temporary;
    if (arguments.isEmpty() && !temporary.isValid())
        return fail(QStringLiteral("no temporary folder: %1").arg(temporary.errorString()));
    const QString folder = arguments.isEmpty() ? temporary.path() : arguments.at(0);
    const int counted = numeric ? runs : DefaultRuns;

    const QString frequentUsePath = QDir(folder).filePath(QLatin1String(FrequentUseDocumentName));
    const QByteArray frequentUses = frequentUseDocument();
    if (!writeFile(frequentUsePath, frequentUses))
        return fail(QStringLiteral("cannot write %1").arg(frequentUsePath));
    // The first export writes the document that the others read.
    if (!runChild(QStringLiteral("export"), folder, QByteArray()))
        return fail(QStringLiteral("the first export failed"));
    const qint64 size = QFileInfo(QDir(folder).filePath(QLatin1String(DocumentName))).size();

    std::printf("document: %d transactions with 2 split lines each, %d accounts with %d means of payment, "
                "%d frequent uses, %d cost centres, %d securities: %lld records, %lld bytes\n",
                TransactionCount, AccountCount, InstrumentsPerAccount, FrequentUseCount, CostCenterCount, SecurityCount,
                recordCount(), size);
    const qint64 frequentUseCount = qint64(FrequentUseAccountCount) * FrequentUsesPerAccount;
    std::printf("frequent-use document: %d accounts of schema %d with %d frequent uses of 1-byte names each: "
                "%lld records, %lld bytes\n",
                FrequentUseAccountCount, FrequentUseAccountSchema, FrequentUsesPerAccount, frequentUseCount,
                qint64(frequentUses.size()));
    std::printf("medians of %d runs, each a fresh process, the plain loop and the plug-in in turn\n", counted);
    std::fflush(stdout);

    const QList<std::pair<const char *, QByteArray>> zones{{"TZ unset (as a host runs)", QByteArray()},
                                                           {"TZ=UTC", QByteArrayLiteral("UTC")}};
    for (const auto &[title, zone] : zones) {
        std::printf("%s\n", title);
        const std::optional<Comparison> exports = compare(QStringLiteral("export"), QStringLiteral("plain-write"),
                                                          folder, zone, counted);
        if (!exports)
            return fail(QStringLiteral("an export failed"));
        report("export", *exports, size, recordCount());
        const std::optional<Comparison> imports = compare(QStringLiteral("import"), QStringLiteral("plain-read"),
                                                          folder, zone, counted);
        if (!imports)
            return fail(QStringLiteral("an import failed"));
        report("import", *imports, size, recordCount());
        std::fflush(stdout);
    }

    std::printf("frequent-use document, TZ unset\n");
    const std::optional<Comparison> frequentUseImports = compare(QStringLiteral("import-frequent-uses"),
                                                                 QStringLiteral("plain-read-frequent-uses"), folder,
                                                                 QByteArray(), counted);
    if (!frequentUseImports)
        return fail(QStringLiteral("an import of the frequent-use document failed"));
    report("import", *frequentUseImports, frequentUses.size(), frequentUseCount);

    QFile::remove(QDir(folder).filePath(QLatin1String(PlainName)));
    return 0;
}
