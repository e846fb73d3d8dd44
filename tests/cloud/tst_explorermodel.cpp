// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cputimelimit.h"
#include "explorermodel.h"
#include "explorersortedmodel.h"
#include "memoryobject.h"
#include "tinyicontheme.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// Describes one row of a fake listing. The defaults let a test write just a name to get an empty
// file. The size is the number of content bytes, so a row with 1536 should read as 1.50 kB.
struct Entry
{
    QString name;
    bool folder = false;
    int size = 0;
};

// The objects are allocated with new and handed on through onUpdateObjects(), after which the
// model owns them; listingsReplaceAndDelete() checks that by counting live objects. All entries
// get the same date, so sorting by date alone could not tell them apart.
QList<CloudObject *> listing(const QList<Entry> &entries)
{
    QList<CloudObject *> objects;
    for (const Entry &entry : entries) {
        objects.append(new MemoryObject(QLatin1Char('/') + entry.name, entry.folder, QByteArray(entry.size, 'x'),
                                        QDateTime(QDate(2024, 3, 1), QTime(10, 30))));
    }
    return objects;
}

// The names that a model shows in column 0, in its order.
QStringList shownNames(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row, 0).data().toString());
    return names;
}

// Takes its list by value, so the caller's list keeps its order. Applying it to both the actual
// and the expected names makes a comparison ignore order while still noticing a missing or
// repeated name.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// Nine entries chosen so that each filter rule has something to act on: a hidden folder and a
// hidden file, a folder whose name looks like a file with an extension, two names that differ only
// in case, and a name with two extensions.
const QList<Entry> MixedFolder = {
    {QStringLiteral("docs"), true},        {QStringLiteral(".cache"), true},
    {QStringLiteral("x.bak"), true},       {QStringLiteral("budget.cla"), false, 10},
    {QStringLiteral("BUDGET.CLA"), false}, {QStringLiteral("budget.cla.bak"), false},
    {QStringLiteral("notes.txt"), false},  {QStringLiteral(".profile"), false},
    {QStringLiteral("a.cla"), false},
};

// A source model and its sorted view, both under the model tester.
struct Models
{
    // The testers are members, so they already exist when this body runs and they watch the proxy
    // while it gets its source, filter and order. Descending on column 0 is the order that puts
    // folders on top.
    Models()
    {
        sorted.setDynamicSortFilter(true);
        sorted.setSourceModel(&model);
        sorted.setFilterList({QStringLiteral("*")});
        sorted.sort(0, Qt::DescendingOrder);
    }

    // Declaration order matters here: members are destroyed in reverse, so the testers go before
    // the models they watch and the proxy goes before its source.
    ExplorerModel model;
    ExplorerSortedModel sorted;
    // In this mode a broken model rule is reported as a failure of the running test instead of
    // only being logged or ending the program.
    QAbstractItemModelTester modelTester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester sortedTester{&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot whose name ends in _data
// is not a test itself: it fills the table from which the slot of the same name is run once per
// row.
class TestExplorerModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listingsReplaceAndDelete();
    void changesOnlyOverRows();
    void filters_data();
    void filters();
    void filtersLargeListing();
    void sortOrder_data();
    void sortOrder();
    void viewStartsWithFoldersFirst();
    void bytesToHuman_data();
    void bytesToHuman();
    void cells();
    void headers_data();
    void headers();
    void icons_data();
    void icons();
};

void TestExplorerModel::listingsReplaceAndDelete()
{
    // Live objects are counted relative to this value, so objects left by anything that ran
    // earlier do not disturb the checks.
    const int before = MemoryObject::alive();
    {
        // The inner block destroys the models before the last comparison, which can then show that
        // the model deletes the listing it still holds.
        Models m;
        // The row counts go 3, 9, 1, 0, 0, 2. That covers growing, shrinking, emptying, replacing
        // nothing with nothing, and filling again after empty.
        const QList<QList<Entry>> listings = {
            {{QStringLiteral("a")}, {QStringLiteral("b"), true}, {QStringLiteral("c")}},
            MixedFolder,
            {{QStringLiteral("only")}},
            {},
            {},
            {{QStringLiteral("z"), true}, {QStringLiteral("y")}},
        };
        for (const QList<Entry> &entries : listings) {
            m.model.onUpdateObjects(listing(entries));
            QCOMPARE(m.model.rowCount(), entries.size());
            // Equality here means the previous listing is already deleted when onUpdateObjects()
            // returns; a deferred deletion would leave the count too high.
            QCOMPARE(MemoryObject::alive() - before, entries.size());
            for (int row = 0; row < entries.size(); ++row)
                QCOMPARE(m.model.getObject(row)->fileName(), entries.at(row).name);

            // These calls make rows come, go and move under the proxy's tester, which checks the
            // signals for each listing, the empty ones included. The last calls put back the
            // pattern "*" and the descending order, so every pass ends in the same state.
            m.sorted.setShowHiddenFiles(true);
            m.sorted.setFilterList({QStringLiteral("*.cla")});
            m.sorted.setFilterList({});
            m.sorted.setShowHiddenFiles(false);
            m.sorted.setFilterList({QStringLiteral("*")});
            m.sorted.sort(1, Qt::AscendingOrder);
            m.sorted.sort(0, Qt::DescendingOrder);
        }
        QCOMPARE(MemoryObject::alive() - before, 2);
    }
    QCOMPARE(MemoryObject::alive(), before);
}

void TestExplorerModel::changesOnlyOverRows()
{
    ExplorerModel model;
    // Each recorded signal is a list of its arguments: at(0) is the top left index and at(1) the
    // bottom right one.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    model.onUpdateObjects(listing({{QStringLiteral("a")}, {QStringLiteral("b")}}));
    // Two rows of three columns give one signal spanning (0, 0) to (1, 2), not one for each row or
    // cell.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toModelIndex(), model.index(0, 0));
    QCOMPARE(changes.at(0).at(1).toModelIndex(), model.index(1, 2));

    // An empty model has no valid corner to report, so neither emptying it nor updating it again
    // while empty may emit dataChanged: the count stays at 1.
    model.onUpdateObjects({});
    QCOMPARE(model.rowCount(), 0);
    model.onUpdateObjects({});
    QCOMPARE(changes.count(), 1);
}

void TestExplorerModel::filters_data()
{
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QStringList>("shown");

    // Folders that are not hidden are expected in every row of the table, whatever the patterns;
    // "docs" matches none of the specific ones.
    const QStringList folders = {QStringLiteral("docs"), QStringLiteral("x.bak")};
    QTest::newRow("one pattern") << QStringList{QStringLiteral("*.cla")} << false
                                 << folders + QStringList{QStringLiteral("budget.cla"), QStringLiteral("a.cla")};
    // Showing hidden entries lifts only the rule on the leading dot. The folder .cache appears
    // because folders pass the patterns, while the file .profile stays out because it does not
    // match *.cla.
    QTest::newRow("one pattern, hidden shown")
        << QStringList{QStringLiteral("*.cla")} << true
        << folders + QStringList{QStringLiteral(".cache"), QStringLiteral("budget.cla"), QStringLiteral("a.cla")};
    QTest::newRow("everything") << QStringList{QStringLiteral("*")} << false
                                << folders
                                       + QStringList{QStringLiteral("budget.cla"), QStringLiteral("BUDGET.CLA"),
                                                     QStringLiteral("budget.cla.bak"), QStringLiteral("notes.txt"),
                                                     QStringLiteral("a.cla")};
    QTest::newRow("everything, hidden shown")
        << QStringList{QStringLiteral("*")} << true
        << folders + QStringList{QStringLiteral(".cache"),     QStringLiteral("budget.cla"),
                                 QStringLiteral("BUDGET.CLA"), QStringLiteral("budget.cla.bak"),
                                 QStringLiteral("notes.txt"),  QStringLiteral(".profile"),
                                 QStringLiteral("a.cla")};
    // An empty pattern list matches no file, unlike "*", which matches all of them.
    QTest::newRow("no pattern") << QStringList() << false << folders;
    // A file needs to match just one of the patterns. budget.cla.bak comes in through *.bak, since
    // its end is what counts.
    QTest::newRow("two patterns") << QStringList{QStringLiteral("*.cla"), QStringLiteral("*.bak")} << false
                                  << folders
                                         + QStringList{QStringLiteral("budget.cla"), QStringLiteral("budget.cla.bak"),
                                                       QStringLiteral("a.cla")};
    QTest::newRow("single character") << QStringList{QStringLiteral("?.cla")} << false
                                      << folders + QStringList{QStringLiteral("a.cla")};
    QTest::newRow("case matters") << QStringList{QStringLiteral("*.CLA")} << false
                                  << folders + QStringList{QStringLiteral("BUDGET.CLA")};
    // A pattern has to cover the whole name, so "budget" does not find budget.cla.
    QTest::newRow("whole name") << QStringList{QStringLiteral("budget")} << false << folders;
}

void TestExplorerModel::filters()
{
    QFETCH(QStringList, patterns);
    QFETCH(bool, hidden);
    QFETCH(QStringList, shown);
    Models m;
    m.model.onUpdateObjects(listing(MixedFolder));
    m.sorted.setFilterList(patterns);
    m.sorted.setShowHiddenFiles(hidden);
    QCOMPARE(m.sorted.filterList(), patterns);
    QCOMPARE(m.sorted.showHiddenFiles(), hidden);
    // Order is left out of this comparison; sortOrder() covers it.
    QCOMPARE(sorted(shownNames(m.sorted)), sorted(shown));
}

// A folder of 10^5 entries arrives under a filter, then the filter changes
// so that every other row comes and goes: the GUI is not held up for long.
// Each takes a few tens of milliseconds here; before, a regular expression
// built for every row took seconds, and so did Qt's row-by-row update.
void TestExplorerModel::filtersLargeListing()
{
    constexpr int Count = 100000;
    QList<CloudObject *> objects;
    objects.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        // Odd numbers get "cla" and even ones "bak", from f0.bak and f1.cla onwards, so each
        // extension has exactly 50000 files.
        const QLatin1String extension(i % 2 ? "cla" : "bak");
        objects.append(new MemoryObject(QStringLiteral("/f%1.%2").arg(i).arg(extension), false));
    }
    // As the dialog sets them up, without the model tester's checks of
    // every row.
    ExplorerModel model;
    ExplorerSortedModel sorted;
    sorted.setDynamicSortFilter(true);
    sorted.setSourceModel(&model);
    sorted.sort(0, Qt::DescendingOrder);
    // The filter is set before any rows exist, so the first measurement covers a whole listing
    // arriving under an active pattern.
    sorted.setFilterList({QStringLiteral("*.cla")});

    QElapsedTimer elapsed;
    elapsed.start();
    model.onUpdateObjects(objects);
    // Asking for the row count inside the timed span makes the proxy do any mapping work it has
    // put off, so that this is measured too.
    QCOMPARE(sorted.rowCount(), Count / 2);
    QVERIFY2(elapsed.elapsed() < cpuTimeLimitMs(1000), qPrintable(QString::number(elapsed.elapsed())));

    // The first step adds the 50000 .bak rows between the others and the second takes them out
    // again.
    for (const QStringList &patterns :
         {QStringList{QStringLiteral("*.bak"), QStringLiteral("*.cla")}, QStringList{QStringLiteral("*.cla")}}) {
        elapsed.restart();
        sorted.setFilterList(patterns);
        // With two patterns the divisor is 3 - 2 = 1 and all 100000 rows show; with one it is 3 -
        // 1 = 2 and 50000 remain.
        QCOMPARE(sorted.rowCount(), Count / int(3 - patterns.size()));
        QVERIFY2(elapsed.elapsed() < cpuTimeLimitMs(1000), qPrintable(QString::number(elapsed.elapsed())));
    }
    QCOMPARE(sorted.index(0, 0).data().toString(), QStringLiteral("f1.cla"));
}

void TestExplorerModel::sortOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("shown");

    // Names are ordered without regard to case: by character code "Zeta" would come before
    // "alpha".
    const QStringList foldersFirst = {QStringLiteral("alpha"), QStringLiteral("Zeta"), QStringLiteral("A.cla"),
                                      QStringLiteral("b.cla"), QStringLiteral("c.cla")};
    QTest::newRow("name, descending") << 0 << Qt::DescendingOrder << foldersFirst;
    // By size the files would run b.cla (5000), c.cla (20), A.cla (1). The expected list is still
    // the one by name, so the chosen column does not change the order.
    QTest::newRow("size, descending") << 1 << Qt::DescendingOrder << foldersFirst;
    QTest::newRow("date, descending") << 2 << Qt::DescendingOrder << foldersFirst;
    // Ascending is the exact reverse of the list above, which also moves the folders to the end.
    QTest::newRow("name, ascending") << 0 << Qt::AscendingOrder
                                     << QStringList{QStringLiteral("c.cla"), QStringLiteral("b.cla"),
                                                    QStringLiteral("A.cla"), QStringLiteral("Zeta"),
                                                    QStringLiteral("alpha")};
}

void TestExplorerModel::sortOrder()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    Models m;
    m.model.onUpdateObjects(listing({{QStringLiteral("b.cla"), false, 5000},
                                     {QStringLiteral("Zeta"), true},
                                     {QStringLiteral("A.cla"), false, 1},
                                     {QStringLiteral("alpha"), true},
                                     {QStringLiteral("c.cla"), false, 20}}));
    m.sorted.sort(column, order);
    QTEST(shownNames(m.sorted), "shown");
}

void TestExplorerModel::viewStartsWithFoldersFirst()
{
    Models m;
    QTreeView view;
    view.setModel(&m.sorted);
    // Enabling sorting makes the view sort at once by its header's indicator, which starts at
    // column 0, descending. That is why the proxy has to treat descending as folders first and A
    // to Z.
    view.setSortingEnabled(true);
    // The rows arrive after the view has sorted, so the proxy's dynamic sorting has to put them in
    // place.
    m.model.onUpdateObjects(
        listing({{QStringLiteral("b.cla")}, {QStringLiteral("docs"), true}, {QStringLiteral("a.cla")}}));
    QCOMPARE(shownNames(m.sorted),
             QStringList({QStringLiteral("docs"), QStringLiteral("a.cla"), QStringLiteral("b.cla")}));
}

void TestExplorerModel::bytesToHuman_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");

    const QLocale c = QLocale::c();
    // A double, because the larger powers used below, such as 1024^8 = 2^80, do not fit in a
    // 64-bit integer.
    const double k = 1024;
    QTest::newRow("C, nothing") << c << 0.0 << "0.00 Octets";
    QTest::newRow("C, below a kB") << c << 1023.0 << "1023.00 Octets";
    QTest::newRow("C, one kB") << c << k << "1.00 kB";
    QTest::newRow("C, a kB and a half") << c << 1536.0 << "1.50 kB";
    QTest::newRow("C, one MB") << c << k * k << "1.00 MB";
    QTest::newRow("C, GB") << c << 1.5 * k * k * k << "1.50 GB";
    QTest::newRow("C, YB") << c << std::pow(k, 8) << "1.00 YB";
    // One step past YB the unit becomes "Inconnu" and scaling stops there, so 1024^10 in the next
    // row reads 1024.00 instead of being divided again.
    QTest::newRow("C, beyond the units") << c << std::pow(k, 9) << "1.00 Inconnu";
    QTest::newRow("C, far beyond") << c << std::pow(k, 10) << "1024.00 Inconnu";

    const QLocale french(QLocale::French, QLocale::France);
    // French groups thousands with U+202F, a narrow no-break space, and uses a decimal comma. The
    // C locale row for the same value has no group separator.
    QTest::newRow("French, below a kB") << french << 1023.0 << QString::fromUtf8("1\u202F023,00 Octets");
    QTest::newRow("French, a kB and a half") << french << 1536.0 << "1,50 kB";
    QTest::newRow("French, beyond the units") << french << std::pow(k, 9) << "1,00 Inconnu";
}

void TestExplorerModel::bytesToHuman()
{
    QFETCH(QLocale, locale);
    QFETCH(double, bytes);
    // A default-constructed QLocale is a copy of the current default, kept here to be put back.
    const QLocale previous;
    QLocale::setDefault(locale);
    const ExplorerModel model;
    const QString text = model.bytesToHuman(bytes);
    // Restored before the check, because a failing QTEST returns from the function at once and
    // would leave the changed locale to later tests.
    QLocale::setDefault(previous);
    QTEST(text, "text");
}

void TestExplorerModel::cells()
{
    ExplorerModel model;
    model.onUpdateObjects(listing({{QStringLiteral("budget.cla"), false, 1536}, {QStringLiteral("docs"), true}}));
    QCOMPARE(model.columnCount(), 3);
    // The model is a flat table: rows have no children and no valid parent.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QVERIFY(!model.parent(model.index(0, 0)).isValid());
    // Row 2 and column 3 are the first positions past the end of this table of two rows and three
    // columns.
    QVERIFY(!model.index(2, 0).isValid());
    QVERIFY(!model.index(0, 3).isValid());

    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("budget.cla"));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("1.50 kB"));
    QLocale::setDefault(previous);
    // A folder's size cell holds no value at all, rather than "0.00 Octets".
    QVERIFY(!model.index(1, 1).data().isValid());
    // Has to be the same moment that listing() gives to its objects. The expected text uses the
    // system locale, not the default one that the size cell follows.
    const QDateTime modified(QDate(2024, 3, 1), QTime(10, 30));
    QCOMPARE(model.index(0, 2).data().toString(), QLocale::system().toString(modified, QLocale::ShortFormat));

    // The object is available from every column, so a caller holding any index of a row can reach
    // it.
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(model.index(1, column).data(Qt::UserRole).value<CloudObject *>(), model.getObject(1));
        QVERIFY(!model.index(1, column).data(Qt::ToolTipRole).isValid());
    }
    QCOMPARE(model.getObject(model.index(1, 2))->fileName(), QStringLiteral("docs"));
    // Rows just outside either end give a null pointer, so callers can test the result.
    QVERIFY(!model.getObject(2));
    QVERIFY(!model.getObject(-1));
    QVERIFY(!model.data(QModelIndex()).isValid());
}

void TestExplorerModel::headers_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("role");
    // The expected header is a QVariant so that an invalid one can stand for "no header", which
    // differs from an empty text.
    QTest::addColumn<QVariant>("header");

    QTest::newRow("name") << 0 << Qt::Horizontal << int(Qt::DisplayRole) << QVariant(QStringLiteral("Nom"));
    QTest::newRow("size") << 1 << Qt::Horizontal << int(Qt::DisplayRole) << QVariant(QStringLiteral("Taille"));
    QTest::newRow("date") << 2 << Qt::Horizontal << int(Qt::DisplayRole)
                          << QVariant(QString::fromUtf8("Dernière modification"));
    QTest::newRow("no such section") << 3 << Qt::Horizontal << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("vertical") << 0 << Qt::Vertical << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("other role") << 0 << Qt::Horizontal << int(Qt::ToolTipRole) << QVariant();
}

void TestExplorerModel::headers()
{
    QFETCH(int, section);
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, role);
    const ExplorerModel model;
    QTEST(model.headerData(section, orientation, role), "header");
}

void TestExplorerModel::icons_data()
{
    QTest::addColumn<bool>("theme");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");

    QTest::newRow("no theme") << false << "notes.txt" << QString();
    QTest::newRow("text") << true << "notes.txt"
                          << "text-plain";
    QTest::newRow("image") << true << "picture.png"
                           << "image-png";
    // An extension with no known type falls back to the generic binary icon.
    QTest::newRow("unknown extension") << true << "budget.cla"
                                       << "application-octet-stream";
    // A folder of that name beside the working folder plays no part.
    QTest::newRow("name of a local folder") << true << "archive"
                                            << "application-octet-stream";
}

void TestExplorerModel::icons()
{
    QFETCH(bool, theme);
    QFETCH(QString, name);
    QFETCH(QString, icon);

    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("archive")));
    const QString previousFolder = QDir::currentPath();
    // The working folder now contains a real directory called "archive". If the model looked the
    // bare name up on disk, it would find that directory and choose a folder icon.
    QVERIFY(QDir::setCurrent(work.path()));
    // Held by pointer so that it exists only for rows that ask for a theme and can be ended before
    // the final checks.
    std::unique_ptr<TinyIconTheme> icons;
    if (theme) {
        icons = std::make_unique<TinyIconTheme>(QStringList{
            QStringLiteral("text-plain"), QStringLiteral("image-png"), QStringLiteral("application-octet-stream"),
            QStringLiteral("inode-directory"), QStringLiteral("folder")});
        QVERIFY(icons->isValid());
    }

    ExplorerModel model;
    model.onUpdateObjects(listing({{name, name == QLatin1String("archive")}}));
    const QIcon shown = model.index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    // Both results are taken while the theme and the working folder are still in place, as the
    // icon may depend on them.
    const QString shownName = shown.isNull() ? QString() : shown.name();
    const bool otherColumnsPlain = !model.index(0, 1).data(Qt::DecorationRole).isValid()
                                   && !model.index(0, 2).data(Qt::DecorationRole).isValid();
    icons.reset();
    // Leaves the temporary folder before work is destroyed and removes it; some platforms refuse
    // to delete a process's current folder. The comparisons come last, so a failing one cannot
    // skip this.
    QDir::setCurrent(previousFolder);

    QCOMPARE(shownName, icon);
    QVERIFY(otherColumnsPlain);
}

// Creates the application object before the tests run, which the QTreeView needs.
QTEST_MAIN(TestExplorerModel)
#include "tst_explorermodel.moc"
