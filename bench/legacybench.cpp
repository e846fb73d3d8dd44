// Exports and imports a legacy document at the limits of the file layout
// through the two plug-ins, and compares each with a plain QDataStream loop
// over the same bytes.
//
//   legacybench [folder]    (the folder receives the document; default: a temporary one)

#include "fileexportinterface.h"
#include "fileimportinterface.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPluginLoader>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int TRANSACTIONS = 65535;
constexpr int ACCOUNTS = 1000;
constexpr int INSTRUMENTS_PER_ACCOUNT = 20;
constexpr int FREQUENT_USES = 20000;
constexpr int COST_CENTERS = 5000;
constexpr int SECURITIES = 500;
// Twenty years of transactions: dates repeat, as in a real document.
constexpr int DAYS = 7305;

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
    for (int i = 0; i < SECURITIES; ++i) {
        Security s;
        s.code = QStringLiteral("S%1").arg(i);
        s.symbol = QStringLiteral("SYM%1.PA").arg(i);
        s.name = QStringLiteral("Société n° %1").arg(i);
        s.region = QStringLiteral("Europe");
        s.rate = 1.0 + i / 100.0;
        doc.securities.append(s);
    }
    for (int i = 0; i < COST_CENTERS; ++i) {
        CostCenter c{quint32(i)};
        c.name = QStringLiteral("Centre de coût %1").arg(i);
        doc.costCenters.append(c);
    }
    for (int a = 0; a < ACCOUNTS; ++a) {
        Account account(a);
        account.text1 = QStringLiteral("Compte %1").arg(a);
        account.text2 = QStringLiteral("FR76 3000 4000 %1").arg(a);
        for (int i = 0; i < INSTRUMENTS_PER_ACCOUNT; ++i) {
            Instrument instrument{quint32(i)};
            instrument.name = QStringLiteral("Moyen de paiement %1").arg(i);
            instrument.credit = i % 2;
            instrument.nextCheckNumber = 1000 + i;
            account.instruments.append(instrument);
        }
        doc.accounts.append(account);
    }
    for (int i = 0; i < FREQUENT_USES; ++i) {
        FrequentUse use;
        use.accountId = i % ACCOUNTS;
        use.name = QStringLiteral("Libellé fréquent %1").arg(i);
        use.text = QStringLiteral("Détail");
        doc.frequentUses.append(use);
    }
    const QDate start(1990, 1, 1);
    for (int i = 0; i < TRANSACTIONS; ++i) {
        Transaction t;
        t.accountId = quint32(i % ACCOUNTS);
        t.instrumentId = i % INSTRUMENTS_PER_ACCOUNT;
        t.credit = i % 3 == 0;
        t.checkNumber = quint64(i);
        t.transactionDate = start.addDays(i % DAYS);
        t.valueDate = t.transactionDate.addDays(2);
        t.amount = 10.0 + i;
        t.name = QStringLiteral("Opération numéro %1").arg(i);
        t.costCenters = {CostCenterUse{quint32(i % COST_CENTERS), 5.0}, CostCenterUse{quint32((i + 1) % COST_CENTERS), 5.0 + i}};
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

template<class Interface>
Interface *load(const char *name)
{
    QPluginLoader loader(QDir(QStringLiteral(KORVANEL_PLUGIN_DIR)).filePath(QStringLiteral("lib%1.so").arg(name)));
    auto *plugin = qobject_cast<Interface *>(loader.instance());
    if (!plugin)
        qFatal("cannot load %s: %s", name, qPrintable(loader.errorString()));
    return plugin;
}

// The plain loop: the file's bytes written, then read, as 16-bit words.
double plainWrite(const QString &path, const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const auto *words = reinterpret_cast<const quint16 *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size() / 2; ++i)
        out << words[i];
    file.commit();
    return timer.nsecsElapsed() / 1e9;
}

double plainRead(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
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
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString path = QDir(folder).filePath(QStringLiteral("bench.cla"));

    auto *exporter = load<FileExportInterface>("claexport");
    auto *importer = load<FileImportInterface>("claimport");

    const Document doc = makeDocument();
    const qint64 records = doc.securities.size() + doc.costCenters.size() + doc.frequentUses.size()
                           + doc.accounts.size() * (1 + INSTRUMENTS_PER_ACCOUNT) + doc.transactions.size() * 3;
    std::printf("document: %d transactions with 2 split lines each, %d accounts with %d means of payment, "
                "%d frequent uses, %d cost centres, %d securities: %lld records\n",
                TRANSACTIONS, ACCOUNTS, INSTRUMENTS_PER_ACCOUNT, FREQUENT_USES, COST_CENTERS, SECURITIES, records);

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
        qFatal("export failed");
    const double exportSeconds = timer.nsecsElapsed() / 1e9;

    QFile written(path);
    written.open(QIODevice::ReadOnly);
    const QByteArray bytes = written.readAll();
    written.close();
    std::printf("file: %lld bytes\n", qint64(bytes.size()));

    const QString plainPath = QDir(folder).filePath(QStringLiteral("plain.bin"));
    const double plainWriteSeconds = plainWrite(plainPath, bytes);
    const double plainReadSeconds = plainRead(plainPath);
    report("export", exportSeconds, bytes.size(), records, plainWriteSeconds);

    timer.restart();
    if (!importer->fileImport(target))
        qFatal("import failed");
    const double importSeconds = timer.nsecsElapsed() / 1e9;
    if (importer->transactions().size() != TRANSACTIONS)
        qFatal("import gave %lld transactions", qint64(importer->transactions().size()));
    report("import", importSeconds, bytes.size(), records, plainReadSeconds);
    importer->finish();
    QFile::remove(plainPath);
    return 0;
}
