// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Exports and imports a legacy document at the limits of the file layout
// through the two plug-ins, and compares each with a plain QDataStream loop
// over the same bytes.
//
//   legacybench [folder]    (the folder receives the document; default: a temporary one)
//
// A failure ends it with a message on stderr and exit status 1.

#include "fileexportinterface.h"
#include "fileimportinterface.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPluginLoader>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <sys/resource.h>

namespace {

constexpr int TransactionCount = 65535;
constexpr int AccountCount = 1000;
constexpr int InstrumentsPerAccount = 20;
constexpr int FrequentUseCount = 20000;
constexpr int CostCenterCount = 5000;
constexpr int SecurityCount = 500;
// Twenty years of transactions: dates repeat, as in a real document.
constexpr int DayCount = 7305;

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
        t.costCenters = {CostCenterUse{quint32(i % CostCenterCount), 5.0}, CostCenterUse{quint32((i + 1) % CostCenterCount), 5.0 + i}};
        doc.transactions.append(t);
    }
    return doc;
}

long peakMegabytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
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
        connect(&m_timer, &QTimer::timeout, this, &FailureBoxCloser::closeShownBox);
        m_timer.start();
    }

    QString message() const { return m_message; }

private:
    void closeShownBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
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
    QPluginLoader loader(QDir(QStringLiteral(KORVANEL_PLUGIN_DIR)).filePath(QStringLiteral("lib%1.so").arg(name)));
    auto *plugin = qobject_cast<Interface *>(loader.instance());
    if (!plugin)
        *error = QStringLiteral("cannot load %1: %2").arg(QLatin1String(name), loader.errorString());
    return plugin;
}

// The plain loop: the file's bytes written, then read, as 16-bit words.
std::optional<double> plainWrite(const QString &path, const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const auto *words = reinterpret_cast<const quint16 *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size() / 2; ++i)
        out << words[i];
    if (!file.commit())
        return std::nullopt;
    return timer.nsecsElapsed() / 1e9;
}

std::optional<double> plainRead(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    in.setByteOrder(QDataStream::LittleEndian);
    quint64 sum = 0;
    quint16 word = 0;
    while (in.status() == QDataStream::Ok) {
        in >> word;
        sum += word;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (sum == 1)
        std::printf("\n");
    return seconds;
}

void report(const char *what, double seconds, qint64 bytes, qint64 records, double plainSeconds)
{
    std::printf("%-7s %9.3f s  %8.1f MB/s  %10.0f records/s  peak %5ld MB  plain loop %7.3f s  ratio %.2f\n", what,
                seconds, bytes / 1e6 / seconds, records / seconds, peakMegabytes(), plainSeconds,
                seconds / plainSeconds);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const FailureBoxCloser boxes;
    QTemporaryDir temporary;
    if (argc <= 1 && !temporary.isValid())
        return fail(QStringLiteral("no temporary folder: %1").arg(temporary.errorString()));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString path = QDir(folder).filePath(QStringLiteral("bench.cla"));

    QString error;
    auto *exporter = load<FileExportInterface>("claexport", &error);
    auto *importer = load<FileImportInterface>("claimport", &error);
    if (!exporter || !importer)
        return fail(error);

    const Document doc = makeDocument();
    const qint64 records = doc.securities.size() + doc.costCenters.size() + doc.frequentUses.size()
                           + doc.accounts.size() * (1 + InstrumentsPerAccount) + doc.transactions.size() * 3;
    std::printf("document: %d transactions with 2 split lines each, %d accounts with %d means of payment, "
                "%d frequent uses, %d cost centres, %d securities: %lld records\n",
                TransactionCount, AccountCount, InstrumentsPerAccount, FrequentUseCount, CostCenterCount, SecurityCount, records);

    exporter->setSecurities(doc.securities);
    exporter->setCostCenters(doc.costCenters);
    exporter->setFrequentUses(doc.frequentUses);
    exporter->setAccounts(doc.accounts);
    exporter->setTransactions(doc.transactions);
    exporter->setDefaultCurrency(QStringLiteral("EUR"));
    exporter->setAlternateCurrency(QStringLiteral("USD"));
    QString target = path;
    QElapsedTimer timer;
    timer.start();
    if (!exporter->fileExport(target))
        return fail(QStringLiteral("export failed: %1").arg(boxes.message()));
    const double exportSeconds = timer.nsecsElapsed() / 1e9;

    QFile written(path);
    if (!written.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, written.errorString()));
    const QByteArray bytes = written.readAll();
    written.close();
    std::printf("file: %lld bytes\n", qint64(bytes.size()));

    const QString plainPath = QDir(folder).filePath(QStringLiteral("plain.bin"));
    const std::optional<double> plainWriteSeconds = plainWrite(plainPath, bytes);
    const std::optional<double> plainReadSeconds = plainRead(plainPath);
    if (!plainWriteSeconds || !plainReadSeconds)
        return fail(QStringLiteral("the plain loop cannot write and read %1").arg(plainPath));
    report("export", exportSeconds, bytes.size(), records, *plainWriteSeconds);

    timer.restart();
    if (!importer->fileImport(target))
        return fail(QStringLiteral("import failed: %1").arg(boxes.message()));
    const double importSeconds = timer.nsecsElapsed() / 1e9;
    if (importer->transactions().size() != TransactionCount)
        return fail(QStringLiteral("import gave %1 transactions").arg(importer->transactions().size()));
    report("import", importSeconds, bytes.size(), records, *plainReadSeconds);
    importer->finish();
    QFile::remove(plainPath);
    return 0;
}
