// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialogwalk.h"
#include "filepicker.h"
#include "memoryfile.h"
#include "memoryobject.h"
#include "memorystore.h"
#include "modalanswerer.h"
#include "tinyicontheme.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

using namespace DialogWalk;

namespace {

// Two entries parted by ";;". The first holds two patterns, so it shows .cla and .bak files alike,
// and saveName() expects its first pattern to supply the extension. The second holds "*", which
// hides nothing but the hidden files and supplies no extension.
const QString TwoEntries = QStringLiteral("Fichiers korvanel (*.cla *.bak);;Tous les fichiers (*)");

// A small storage space:
//   /docs/        /docs/old/   /docs/budget.cla   /docs/x.bak
//   /budget.cla   /notes.txt   /.profile
struct Storage
{
    // Each test, and each data row, builds its own Storage, so folders created or files removed in
    // one never show up in the next.
    Storage()
    {
        store.folders = {QStringLiteral("/docs"), QStringLiteral("/docs/old")};
        // A budget.cla lies in the root and another in /docs, so a chosen URL tells which folder's
        // rows the dialog was really using.
        store.files.insert(QStringLiteral("/budget.cla"), "root budget");
        store.files.insert(QStringLiteral("/notes.txt"), "notes");
        // The leading dot makes this a hidden entry. It stays out of the rows until
        // showHiddenFiles is checked, as filterChoice() shows.
        store.files.insert(QStringLiteral("/.profile"), "hidden");
        store.files.insert(QStringLiteral("/docs/budget.cla"), QByteArray(3000, 'b'));
        store.files.insert(QStringLiteral("/docs/x.bak"), "backup");
    }

    MemoryStore store;
    // The file object is given the address of store, so it is declared after it: members are built
    // in order of declaration and destroyed in reverse, which keeps the store alive for as long as
    // the file.
    MemoryFile file{&store, QUrl(QStringLiteral("mem:/"))};
};

// Whether every pixel of the picture's rectangle is of one colour.
bool isUniform(const QImage &picture, const QRect &rect)
{
    // The top left pixel is read before the loops, so the rectangle must lie inside the picture
    // and hold at least one pixel. QRect's bottom() and right() are themselves part of the
    // rectangle, hence the <= below.
    const QRgb first = picture.pixel(rect.topLeft());
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (picture.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

// Where a rectangle of a widget inside the dialog lies in the dialog's
// picture.
QRect inPicture(QWidget *dialog, QWidget *widget, const QRect &rect)
{
    // Widgets measure in logical pixels, a grabbed picture in device pixels. With a ratio of 2, a
    // rectangle at (10, 20) of size 100 x 16 becomes one at (20, 40) of size 200 x 32.
    const qreal ratio = dialog->devicePixelRatio();
    const QRect inDialog = rect.translated(widget->mapTo(dialog, QPoint(0, 0)));
    // Corner and size are scaled apart. Scaling QRect's right and bottom edges instead would come
    // out short, because they lie one less than left plus width and top plus height.
    return QRect((QPointF(inDialog.topLeft()) * ratio).toPoint(), (QSizeF(inDialog.size()) * ratio).toSize());
}

// What a test saw of a message box, read while it was open.
SeenMessageBox readBox(QWidget *widget)
{
    // The cast is unchecked, so the caller must have matched a QMessageBox already. Everything is
    // copied into the result, which stays valid after the box has closed.
    auto *box = static_cast<QMessageBox *>(widget);
    SeenMessageBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    // A box without a default button leaves the field at the value SeenMessageBox starts with.
    if (box->defaultButton())
        seen.defaultButton = box->standardButton(box->defaultButton());
    seen.textFormat = box->textFormat();
    return seen;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows that its
// namesake then runs through one by one. Tests that look at the state of the dialog build a
// CloudFileDialog directly. Those that need the chosen URL, or modal behaviour, go through run(),
// which leaves in m_answered whether the dialog was really met.
class TestFilePicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filterEntries_data();
    void filterEntries();
    void filterPatterns_data();
    void filterPatterns();
    void builtState_data();
    void builtState();
    void themeIcons();
    void doubleClickChoosesFile_data();
    void doubleClickChoosesFile();
    void browseFolders();
    void nameRequired_data();
    void nameRequired();
    void saveName_data();
    void saveName();
    void filterChoice();
    void failedListing();
    void overtakenListing_data();
    void overtakenListing();
    void createFolder_data();
    void createFolder();
    void removeEntry_data();
    void removeEntry();
    void removeWhileListingArrives_data();
    void removeWhileListingArrives();
    void contextMenu();
    void screenshotShowsWhatItHolds();

private:
    // Runs the chooser of the device modally, with the action done on the
    // dialog from a timer; the dialog is cancelled if the action left it open.
    QUrl run(MemoryFile &file, bool save, const QString &filter, const std::function<void(QWidget *)> &action);

    // Set by run() once the modal call has returned. Tests check it because a dialog that never
    // opened would also give an empty URL, which some of them expect.
    bool m_answered = false;
};

// The call for a file name blocks until the dialog closes, so the answerer has to be set up before
// it. The action then runs from within that call, and may itself open further modal boxes that
// have answerers of their own.
QUrl TestFilePicker::run(MemoryFile &file, bool save, const QString &filter,
                         const std::function<void(QWidget *)> &action)
{
    ModalAnswerer answerer;
    answerer.answerWidget("CloudFileDialog", [&action](QWidget *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choisir un document"));
        action(dialog);
        // An action that accepted or cancelled the dialog has hidden it already, and a second
        // close would be wrong. Otherwise reject is queued, so it runs after this lambda has
        // returned to the dialog's event loop. It is called by name because only a QWidget pointer
        // is at hand.
        if (dialog->isVisible())
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    const QString caption = QStringLiteral("Choisir un document");
    // The folder passed is /docs, yet the tests count on a dialog that starts at the root: the
    // "root" row of doubleClickChoosesFile() enters no folder and expects mem:/budget.cla.
    const QUrl chosen = save ? file.getSaveFileName(nullptr, caption, QStringLiteral("/docs"), filter)
                             : file.getOpenFileName(nullptr, caption, QStringLiteral("/docs"), filter);
    m_answered = answerer.done();
    return chosen;
}

void TestFilePicker::filterEntries_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("entries");

    // An empty filter gives no entry at all, not a list with one empty string. filterChoice()
    // relies on this when it expects an empty combo box.
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("one entry") << QStringLiteral("Fichier korvanel (*.cla)")
                               << QStringList{QStringLiteral("Fichier korvanel (*.cla)")};
    QTest::newRow("two entries") << QStringLiteral("A (*.cla);;B (*)")
                                 << QStringList{QStringLiteral("A (*.cla)"), QStringLiteral("B (*)")};
    // Line breaks part the entries only when the filter holds no ";;" at all.
    QTest::newRow("by lines") << QStringLiteral("A (*.cla)\nB (*)")
                              << QStringList{QStringLiteral("A (*.cla)"), QStringLiteral("B (*)")};
    // Once ";;" occurs, a line break is ordinary text: the second entry keeps it, as "B\nC".
    QTest::newRow("separator wins over lines")
        << QStringLiteral("A (*.cla);;B\nC") << QStringList{QStringLiteral("A (*.cla)"), QStringLiteral("B\nC")};
    // Empty parts are kept, so a separator at the end adds an empty last entry.
    QTest::newRow("trailing separator") << QStringLiteral("A (*.cla);;")
                                        << QStringList{QStringLiteral("A (*.cla)"), QStringLiteral("")};
}

void TestFilePicker::filterEntries()
{
    QFETCH(QString, filter);
    // QTEST compares the result with the column of that name in the current row, which is why
    // "entries" is not fetched above.
    QTEST(CloudFileDialog::makeFiltersList(filter), "entries");
}

void TestFilePicker::filterPatterns_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("patterns");

    QTest::newRow("named") << QStringLiteral("Fichier korvanel (*.cla)") << QStringList{QStringLiteral("*.cla")};
    QTest::newRow("bare pattern") << QStringLiteral("*") << QStringList{QStringLiteral("*")};
    // The two blanks between the patterns must not produce an empty pattern.
    QTest::newRow("two patterns") << QStringLiteral("Docs (*.cla  *.bak)")
                                  << QStringList{QStringLiteral("*.cla"), QStringLiteral("*.bak")};
    QTest::newRow("empty parentheses") << "Rien ()" << QStringList();
    // Only the last pair of parentheses counts: (*.txt) is taken as part of the name.
    QTest::newRow("last parentheses") << QStringLiteral("Texte (*.txt)(*.md)") << QStringList{QStringLiteral("*.md")};
    // Parentheses followed by more text are not a pattern list. The whole entry is then split at
    // its blanks, exactly as a bare "*" is, and "(*)" stays as a word with its parentheses.
    QTest::newRow("not at the end") << QStringLiteral("Tout (*) et plus")
                                    << QStringList{QStringLiteral("Tout"), QStringLiteral("(*)"), QStringLiteral("et"),
                                                   QStringLiteral("plus")};
    QTest::newRow("empty") << "" << QStringList();
}

void TestFilePicker::filterPatterns()
{
    QFETCH(QString, entry);
    QTEST(CloudFileDialog::cleanFilterList(entry), "patterns");
}

void TestFilePicker::builtState_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

void TestFilePicker::builtState()
{
    QFETCH(bool, save);
    Storage s;
    CloudFileDialog dialog(QStringLiteral("Fichier korvanel (*.cla)"), save, &s.file);

    // The first listing is asked for while the dialog is built.
    QCOMPARE(s.store.listings, 1);
    // Folders come first and pass whatever the filter says. Of the root's files only budget.cla
    // matches *.cla, while notes.txt is filtered out and .profile is hidden.
    QCOMPARE(namesShown(&dialog), QStringList({QStringLiteral("docs"), QStringLiteral("budget.cla")}));
    QCOMPARE(dialog.objectName(), QStringLiteral("CloudFileDialog"));
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Sélection fichier depuis le cloud"));
    QCOMPARE(dialog.size(), QSize(605, 417));
    QCOMPARE(pathShown(&dialog), QStringLiteral("/"));
    QVERIFY(dialog.selectedFile().isEmpty());

    // The dialog is never shown here, so isVisible() would be false for every child. isHidden()
    // tells whether the button itself was hidden on purpose.
    QCOMPARE(!child<QToolButton>(&dialog, "folderNewBtn")->isHidden(), save);
    // Opening takes a name only from the rows, so the field is read-only. Saving lets the user
    // type one, and only then does adding an extension make sense.
    QCOMPARE(child<QLineEdit>(&dialog, "nameEdit")->isReadOnly(), !save);
    QCOMPARE(child<QCheckBox>(&dialog, "addExtension")->isEnabled(), save);
    QVERIFY(child<QCheckBox>(&dialog, "addExtension")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "showHiddenFiles")->isChecked());
    // Plain text keeps a folder name that looks like markup from being rendered as such.
    QCOMPARE(child<QLabel>(&dialog, "path")->textFormat(), Qt::PlainText);
    QCOMPARE(treeOf(&dialog)->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(deleteAction(&dialog));
}

// The icon path premultiplies alpha and back, which rounds differently on
// different processors: a drawing is the same when no channel of any pixel
// is more than one step off.
static bool sameDrawing(const QImage &shown, const QImage &drawn)
{
    // Both pictures are brought to the same format without premultiplied alpha, so that the four
    // channels can be compared as they are. Pictures of different sizes count as different.
    const QImage a = shown.convertToFormat(QImage::Format_ARGB32);
    const QImage b = drawn.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The differences are absolute, so the direction of the rounding does not matter: 128
            // against 129 passes, 128 against 130 does not.
            if (qAbs(qRed(p) - qRed(q)) > 1 || qAbs(qGreen(p) - qGreen(q)) > 1 || qAbs(qBlue(p) - qBlue(q)) > 1
                || qAbs(qAlpha(p) - qAlpha(q)) > 1)
                return false;
        }
    }
    return true;
}

void TestFilePicker::themeIcons()
{
    Storage s;
    {
        // This dialog lives in a block of its own, so it is gone before the theme is installed.
        // The icons with a theme are checked on a second dialog, built when the theme is already
        // there.
        CloudFileDialog dialog(QString(), true, &s.file);
        // Without a theme, the cloud library's own drawings.
        const QList<std::pair<const char *, QString>> fallbacks = {
            {"cdToParent", QStringLiteral(":/icons/go-up.png")},
            {"refreshView", QStringLiteral(":/icons/view-refresh.png")}};
        for (const auto &[name, file] : fallbacks) {
            const QIcon icon = child<QToolButton>(&dialog, name)->icon();
            // An icon taken from a theme carries its name, so an empty name shows that the drawing
            // came from elsewhere.
            QVERIFY(icon.name().isEmpty());
            const QImage drawn(file);
            // A missing resource gives a null image. Checking it first tells a wrong resource path
            // apart from a button with the wrong drawing.
            QVERIFY2(!drawn.isNull(), qPrintable(file));
            QVERIFY2(sameDrawing(icon.pixmap(16).toImage(), drawn), qPrintable(file));
        }
        // The button for a new folder has no fallback drawing, so without a theme its icon is
        // null.
        QVERIFY(child<QToolButton>(&dialog, "folderNewBtn")->icon().isNull());
    }
    // The theme object stays in scope until the test ends, so it outlives the dialog built after
    // it.
    const TinyIconTheme theme({QStringLiteral("go-up"), QStringLiteral("view-refresh"), QStringLiteral("folder-new"),
                               QStringLiteral("list-remove")});
    QVERIFY(theme.isValid());
    CloudFileDialog dialog(QString(), true, &s.file);
    QCOMPARE(child<QToolButton>(&dialog, "cdToParent")->icon().name(), QStringLiteral("go-up"));
    QCOMPARE(child<QToolButton>(&dialog, "refreshView")->icon().name(), QStringLiteral("view-refresh"));
    QCOMPARE(child<QToolButton>(&dialog, "refreshView")->text(), QStringLiteral("..."));
    QCOMPARE(child<QToolButton>(&dialog, "folderNewBtn")->icon().name(), QStringLiteral("folder-new"));
    QCOMPARE(deleteAction(&dialog)->icon().name(), QStringLiteral("list-remove"));
}

void TestFilePicker::doubleClickChoosesFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("url");

    QTest::newRow("root") << ""
                          << "mem:/budget.cla";
    QTest::newRow("folder") << "docs"
                            << "mem:/docs/budget.cla";
}

void TestFilePicker::doubleClickChoosesFile()
{
    QFETCH(QString, folder);
    Storage s;
    // A failing check inside the lambda leaves only the lambda, not the test function. What
    // matters for the result is therefore checked again after run() has returned.
    const QUrl chosen = run(s.file, false, QStringLiteral("Fichier korvanel (*.cla)"), [&](QWidget *dialog) {
        if (!folder.isEmpty()) {
            click(dialog, folder);
            QCOMPARE(pathShown(dialog), QLatin1Char('/') + folder);
        }
        doubleClick(dialog, QStringLiteral("budget.cla"));
        // The double click alone accepts the dialog, with no press on OK. As it is hidden by now,
        // run() does not reject it.
        QVERIFY(!dialog->isVisible());
    });
    QVERIFY(m_answered);
    QTEST(chosen.toString(), "url");
}

void TestFilePicker::browseFolders()
{
    Storage s;
    QStringList seen;
    const QUrl chosen = run(s.file, false, QString(), [&](QWidget *dialog) {
        // Each step is recorded as the path, a blank and the names joined by commas. The empty
        // folder /docs/old therefore reads "/docs/old " with nothing after the blank.
        const auto visit = [&](const std::function<void()> &step) {
            step();
            seen.append(pathShown(dialog) + QLatin1Char(' ') + namesShown(dialog).join(QLatin1Char(',')));
        };
        auto *up = child<QToolButton>(dialog, "cdToParent");
        visit([&] { click(dialog, QStringLiteral("docs")); });
        visit([&] { click(dialog, QStringLiteral("old")); });
        visit([&] { up->click(); });
        visit([&] { up->click(); });
        // The third press happens at the root, where there is no parent. The path stays "/", but
        // the root is listed once more.
        visit([&] { up->click(); });
        visit([&] { child<QToolButton>(dialog, "refreshView")->click(); });

        // In open mode a file is chosen by clicking it, not by typing.
        auto *name = child<QLineEdit>(dialog, "nameEdit");
        QTest::keyClicks(name, QStringLiteral("typed"));
        QVERIFY(name->text().isEmpty());
        click(dialog, QStringLiteral("notes.txt"));
        QCOMPARE(name->text(), QStringLiteral("notes.txt"));
        pressOk(dialog);
    });
    QVERIFY(m_answered);
    QCOMPARE(seen, QStringList(
                       {QStringLiteral("/docs old,budget.cla,x.bak"), QStringLiteral("/docs/old "),
                        QStringLiteral("/docs old,budget.cla,x.bak"), QStringLiteral("/ docs,budget.cla,notes.txt"),
                        QStringLiteral("/ docs,budget.cla,notes.txt"), QStringLiteral("/ docs,budget.cla,notes.txt")}));
    // One listing when the dialog is built, then one for each of the six steps: docs, old, three
    // times up, and refresh. Clicking notes.txt only fills the name field and lists nothing.
    QCOMPARE(s.store.listings, 7);
    QCOMPARE(chosen, QUrl(QStringLiteral("mem:/notes.txt")));
}

void TestFilePicker::nameRequired_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

void TestFilePicker::nameRequired()
{
    QFETCH(bool, save);
    Storage s;
    bool stayedOpen = false;
    const QUrl chosen = run(s.file, save, QString(), [&](QWidget *dialog) {
        // The name field is still empty, so OK must not close the dialog, neither for opening nor
        // for saving. The state is noted before Cancel is pressed, since afterwards the dialog is
        // hidden either way.
        pressOk(dialog);
        stayedOpen = dialog->isVisible();
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    QVERIFY(m_answered);
    QVERIFY(stayedOpen);
    QVERIFY(chosen.isEmpty());
}

void TestFilePicker::saveName_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("extension");
    QTest::addColumn<QString>("path");

    const QString cla = QStringLiteral("Fichier korvanel (*.cla)");
    QTest::newRow("extension added") << cla << 0 << ""
                                     << "budget" << true << "/budget.cla";
    QTest::newRow("extension present") << cla << 0 << ""
                                       << "budget.cla" << true << "/budget.cla";
    // The extension is compared with regard to case, so .CLA does not count as .cla and the
    // extension is added behind it.
    QTest::newRow("extension case differs") << cla << 0 << ""
                                            << "budget.CLA" << true << "/budget.CLA.cla";
    QTest::newRow("not asked") << cla << 0 << ""
                               << "budget" << false << "/budget";
    QTest::newRow("in a folder") << cla << 0 << "docs"
                                 << "budget" << true << "/docs/budget.cla";
    // With no pattern there is nothing to take an extension from, so the name stays as typed
    // although the box is checked. The same goes for empty parentheses.
    QTest::newRow("no filter") << "" << 0 << ""
                               << "budget" << true << "/budget";
    QTest::newRow("empty parentheses") << "Rien ()" << 0 << ""
                                       << "budget" << true << "/budget";
    QTest::newRow("first of two entries") << TwoEntries << 0 << ""
                                          << "budget" << true << "/budget.cla";
    QTest::newRow("second of two entries") << TwoEntries << 1 << ""
                                           << "budget" << true << "/budget";
    // In a URL "#" and "?" end the path and "%" starts an escape. The typed name must be set as a
    // path, not parsed as a URL, or it would be cut off at "#".
    QTest::newRow("name kept as typed") << cla << 0 << ""
                                        << "mon budget #1 100%?" << true << "/mon budget #1 100%?.cla";
}

void TestFilePicker::saveName()
{
    QFETCH(QString, filter);
    QFETCH(int, entry);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, extension);
    Storage s;
    const QUrl chosen = run(s.file, true, filter, [&](QWidget *dialog) {
        // For the row without a filter the combo box is empty, and choosing index 0 in it changes
        // nothing.
        child<QComboBox>(dialog, "filterCombo")->setCurrentIndex(entry);
        if (!folder.isEmpty())
            click(dialog, folder);
        child<QCheckBox>(dialog, "addExtension")->setChecked(extension);
        QTest::keyClicks(child<QLineEdit>(dialog, "nameEdit"), name);
        pressOk(dialog);
    });
    QVERIFY(m_answered);
    QCOMPARE(chosen.scheme(), QStringLiteral("mem"));
    // The name has to end up wholly in the path, with no part of it read as a host.
    QVERIFY(chosen.host().isEmpty());
    QTEST(chosen.path(), "path");
}

void TestFilePicker::filterChoice()
{
    Storage s;
    CloudFileDialog dialog(TwoEntries, false, &s.file);
    auto *combo = child<QComboBox>(&dialog, "filterCombo");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("Tous les fichiers (*)"));
    QCOMPARE(namesShown(&dialog), QStringList({QStringLiteral("docs"), QStringLiteral("budget.cla")}));

    // The second entry matches every name, so notes.txt joins the rows. The hidden .profile still
    // does not: the filter and the hidden files box work independently.
    combo->setCurrentIndex(1);
    QCOMPARE(namesShown(&dialog),
             QStringList({QStringLiteral("docs"), QStringLiteral("budget.cla"), QStringLiteral("notes.txt")}));
    child<QCheckBox>(&dialog, "showHiddenFiles")->setChecked(true);
    QCOMPARE(namesShown(&dialog), QStringList({QStringLiteral("docs"), QStringLiteral(".profile"),
                                               QStringLiteral("budget.cla"), QStringLiteral("notes.txt")}));
    // The box for hidden files is still checked, but .profile matches neither *.cla nor *.bak, so
    // it goes again together with notes.txt.
    combo->setCurrentIndex(0);
    QCOMPARE(namesShown(&dialog), QStringList({QStringLiteral("docs"), QStringLiteral("budget.cla")}));

    Storage other;
    CloudFileDialog unfiltered(QString(), false, &other.file);
    QCOMPARE(child<QComboBox>(&unfiltered, "filterCombo")->count(), 0);
    QCOMPARE(namesShown(&unfiltered),
             QStringList({QStringLiteral("docs"), QStringLiteral("budget.cla"), QStringLiteral("notes.txt")}));
}

// A failed refresh keeps the rows; a failed listing of another folder
// leaves none.
void TestFilePicker::failedListing()
{
    Storage s;
    CloudFileDialog dialog(QString(), false, &s.file);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Set only after the dialog is built, so that the first listing succeeds and there are rows to
    // keep or to drop.
    s.store.failList = true;

    child<QToolButton>(&dialog, "refreshView")->click();
    QCOMPARE(namesShown(&dialog),
             QStringList({QStringLiteral("docs"), QStringLiteral("budget.cla"), QStringLiteral("notes.txt")}));
    // The rows of the folder left are not shown under the path of another.
    click(&dialog, QStringLiteral("docs"));
    // The path moves to the new folder even though its listing failed.
    QCOMPARE(pathShown(&dialog), QStringLiteral("/docs"));
    QCOMPARE(namesShown(&dialog), QStringList());
    QCOMPARE(s.file.errorString(), s.store.errorText);
    // One listing from building the dialog, then the two failed ones, refresh and docs: a failure
    // is not tried again.
    QCOMPARE(s.store.listings, 3);
}

void TestFilePicker::overtakenListing_data()
{
    QTest::addColumn<QString>("overtaking"); // what the user does while the listing of /docs waits
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("chosen"); // double-clicked last
    QTest::addColumn<QString>("url");
    // Before, the rows of /docs came last and showed under "/".
    QTest::newRow("up") << QStringLiteral("up") << QStringLiteral("/")
                        << QStringList({QStringLiteral("docs"), QStringLiteral("budget.cla")})
                        << QStringLiteral("budget.cla") << "mem:/budget.cla";
    QTest::newRow("refresh") << QStringLiteral("refresh") << QStringLiteral("/docs")
                             << QStringList({QStringLiteral("old"), QStringLiteral("budget.cla")})
                             << QStringLiteral("budget.cla") << "mem:/docs/budget.cla";
}

// The user moves on while a listing waits, and the listing arrives last:
// the rows shown, and the file chosen, are those of the path shown.
void TestFilePicker::overtakenListing()
{
    QFETCH(QString, overtaking);
    QFETCH(QString, path);
    QFETCH(QString, chosen);
    Storage s;
    // Counted before the dialog exists. The same number at the end shows that the overtaken
    // listing's objects were deleted too, not just dropped.
    const int alive = MemoryObject::alive();
    const QUrl url = run(s.file, false, QStringLiteral("Fichier korvanel (*.cla)"), [&](QWidget *dialog) {
        bool overtaken = false;
        // The store calls this while a request waits. The click made here starts a request of its
        // own, which can call it again, so the flag is set before the click and lets it through
        // only once. Requests made before the path reads /docs are left alone.
        s.store.duringRequest = [&] {
            if (overtaken || pathShown(dialog) != QLatin1String("/docs"))
                return;
            overtaken = true;
            child<QToolButton>(dialog, overtaking == QLatin1String("up") ? "cdToParent" : "refreshView")->click();
        };
        click(dialog, QStringLiteral("docs"));
        QVERIFY(overtaken);
        QCOMPARE(pathShown(dialog), path);
        QTEST(namesShown(dialog), "names");
        if (!chosen.isEmpty())
            doubleClick(dialog, chosen);
    });
    QTEST(url.toString(), "url");
    QCOMPARE(MemoryObject::alive(), alive);
}

void TestFilePicker::createFolder_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<bool>("created");

    QTest::newRow("created") << true << "Projets" << false << true;
    // This name has an accented letter, and it equals the text already in the field, so accepting
    // the preset must work as well.
    QTest::newRow("preset name") << true << QString::fromUtf8("Nouveau répertoire") << false << true;
    QTest::newRow("cancelled") << false << "Projets" << false << false;
    // Confirming an empty name acts like cancelling: no folder, no new listing and no error box.
    QTest::newRow("empty name") << true << "" << false << false;
    // The name and the error text both hold tags, which must appear literally in the message box.
    QTest::newRow("failed") << true << "<b>Projets</b>" << true << false;
}

void TestFilePicker::createFolder()
{
    QFETCH(bool, confirm);
    QFETCH(QString, name);
    QFETCH(bool, fail);
    QFETCH(bool, created);
    Storage s;
    s.store.failMkdir = fail;
    s.store.errorText = QStringLiteral("<i>quota</i> exceeded");

    QString inputTitle, inputLabel, preset;
    // This answerer is ready before run() starts, because the input dialog opens inside the click
    // on the button and blocks that click until it is answered.
    ModalAnswerer input;
    input.answerWidget("QInputDialog", [&](QWidget *widget) {
        auto *dialog = static_cast<QInputDialog *>(widget);
        inputTitle = dialog->windowTitle();
        inputLabel = dialog->labelText();
        // The preset has to be read before setTextValue() below replaces it.
        preset = dialog->textValue();
        dialog->setTextValue(name);
        confirm ? dialog->accept() : dialog->reject();
    });
    ModalAnswerer failure;
    // In the other rows this answerer gets no box to wait for, so its done() stays false, as the
    // comparison with fail expects.
    if (fail)
        failure.answerMessageBox(QMessageBox::Ok);

    QStringList shown;
    int listingsAfter = 0;
    run(s.file, true, QString(), [&](QWidget *dialog) {
        click(dialog, QStringLiteral("docs"));
        const int listingsBefore = s.store.listings;
        child<QToolButton>(dialog, "folderNewBtn")->click();
        // Only listings caused by the button are counted: one to show the new folder, none when
        // nothing was created.
        listingsAfter = s.store.listings - listingsBefore;
        shown = namesShown(dialog);
    });
    QVERIFY(m_answered);
    QVERIFY(input.done());
    QCOMPARE(inputTitle, QString::fromUtf8("Nouveau répertoire"));
    QCOMPARE(inputLabel, QString::fromUtf8("Nom du répertoire à créer"));
    QCOMPARE(preset, QString::fromUtf8("Nouveau répertoire"));

    const QString path = QStringLiteral("/docs/") + name;
    QCOMPARE(s.store.folders.contains(path), created);
    QCOMPARE(shown.contains(name), created);
    QCOMPARE(listingsAfter, created ? 1 : 0);
    QCOMPARE(failure.done(), fail);
    if (fail) {
        const SeenMessageBox box = failure.seen();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QString::fromUtf8("Création d'un nouveau répertoire"));
        QCOMPARE(box.text, QString::fromUtf8("Le répertoire <b>Projets</b> n'a pas étét crée.\n"
                                             "Erreur: '<i>quota</i> exceeded'"));
        QCOMPARE(box.textFormat, Qt::PlainText);
    }
}

void TestFilePicker::removeEntry_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QString>("question");

    const QString file = QString::fromUtf8("Le fichier /budget.cla va être supprimés\nEtes vous sûr?");
    const QString folder = QString::fromUtf8("Le répertoire  /docs va être supprimés\nEtes vous sûr?");
    QTest::newRow("file, yes") << ""
                               << "budget.cla" << QMessageBox::Yes << false << file;
    QTest::newRow("file, no") << ""
                              << "budget.cla" << QMessageBox::No << false << file;
    QTest::newRow("folder, yes") << ""
                                 << "docs" << QMessageBox::Yes << false << folder;
    QTest::newRow("folder, no") << ""
                                << "docs" << QMessageBox::No << false << folder;
    // Cancel is not among the buttons of the question, so this row makes removeEntry() press
    // Escape instead, which must count as No.
    QTest::newRow("folder, escape") << ""
                                    << "docs" << QMessageBox::Cancel << false << folder;
    QTest::newRow("file, failed") << ""
                                  << "budget.cla" << QMessageBox::Yes << true << file;
    QTest::newRow("file in a folder, yes")
        << "docs"
        << "budget.cla" << QMessageBox::Yes << false
        << QString::fromUtf8("Le fichier /docs/budget.cla va être supprimés\nEtes vous sûr?");
    QTest::newRow("folder in a folder, failed")
        << "docs"
        << "old" << QMessageBox::Yes << true
        << QString::fromUtf8("Le répertoire  /docs/old va être supprimés\nEtes vous sûr?");
}

void TestFilePicker::removeEntry()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, fail);
    Storage s;
    s.store.failRemove = fail;
    // With "docs" and "old" this gives /docs/old. With no folder and "budget.cla" it gives
    // /budget.cla, without a doubled slash.
    const QString path = (folder.isEmpty() ? QString() : QLatin1Char('/') + folder) + QLatin1Char('/') + name;

    SeenMessageBox question;
    ModalAnswerer failure;
    ModalAnswerer confirm;
    confirm.answerWidget("QMessageBox", [&](QWidget *widget) {
        question = readBox(widget);
        // The question is already open here, so the next message box to come is the one about the
        // failure.
        if (fail)
            failure.answerMessageBox(QMessageBox::Ok);
        auto *box = static_cast<QMessageBox *>(widget);
        // button() returns null for a button the box does not have.
        if (QAbstractButton *button = box->button(answer))
            button->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });

    QStringList shown;
    int listings = 0;
    run(s.file, true, QString(), [&](QWidget *dialog) {
        if (!folder.isEmpty())
            click(dialog, folder);
        // The row is made current without a click, since clicking a folder would enter it rather
        // than select it for removal.
        treeOf(dialog)->setCurrentIndex(rowNamed(dialog, name));
        const int before = s.store.listings;
        deleteAction(dialog)->trigger();
        listings = s.store.listings - before;
        shown = namesShown(dialog);
    });
    QVERIFY(m_answered);
    QVERIFY(confirm.done());
    QCOMPARE(question.icon, QMessageBox::Warning);
    QCOMPARE(question.title, QString::fromUtf8("Suppression d'un fichier ou d'un répertoire"));
    QTEST(question.text, "question");
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QCOMPARE(question.textFormat, Qt::PlainText);

    // Only Yes followed by a successful removal changes anything. For "folder, escape" the answer
    // is Cancel, so the entry stays in the store and in the rows, and no new listing is made.
    const bool removed = answer == QMessageBox::Yes && !fail;
    QCOMPARE(!s.store.isFolder(path) && !s.store.files.contains(path), removed);
    QCOMPARE(!shown.contains(name), removed);
    QCOMPARE(listings, removed ? 1 : 0);
    QCOMPARE(failure.done(), fail);
    if (fail) {
        const SeenMessageBox box = failure.seen();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, question.title);
        QCOMPARE(box.text, QString::fromUtf8("Le fichier ou le répertoire %1 n'a pas pu "
                                             "être supprimé.\nErreur: simulated failure")
                               .arg(path));
        QCOMPARE(box.textFormat, Qt::PlainText);
    }
}

void TestFilePicker::removeWhileListingArrives_data()
{
    QTest::addColumn<bool>("fail");
    QTest::newRow("removed") << false;
    QTest::newRow("failed") << true;
}

void TestFilePicker::removeWhileListingArrives()
{
    QFETCH(bool, fail);
    Storage s;
    s.store.failRemove = fail;

    ModalAnswerer confirm;
    confirm.answerMessageBox(QMessageBox::Yes);
    ModalAnswerer failure;
    if (fail)
        failure.answerMessageBox(QMessageBox::Ok);

    const int alive = MemoryObject::alive();
    run(s.file, true, QString(), [&](QWidget *dialog) {
        // A refresh pressed while the removal waits replaces, and deletes,
        // the object being removed.
        s.store.duringRequest = [dialog] { child<QToolButton>(dialog, "refreshView")->click(); };
        // The hook is in place only from here on, so the listing made while the dialog was built
        // was not disturbed by it.
        treeOf(dialog)->setCurrentIndex(rowNamed(dialog, QStringLiteral("notes.txt")));
        deleteAction(dialog)->trigger();
    });
    QVERIFY(m_answered);
    QVERIFY(confirm.done());
    // The file must still be there exactly when the removal failed, whatever the refresh did in
    // between.
    QCOMPARE(s.store.files.contains(QStringLiteral("/notes.txt")), fail);
    QCOMPARE(failure.done(), fail);
    if (fail) {
        // The message still names the right path, although the object it concerns was replaced
        // while the removal waited.
        QCOMPARE(failure.seen().text, QString::fromUtf8("Le fichier ou le répertoire /notes.txt "
                                                        "n'a pas pu être supprimé.\nErreur: "
                                                        "simulated failure"));
    }
    QCOMPARE(MemoryObject::alive(), alive);
}

void TestFilePicker::contextMenu()
{
    Storage s;
    CloudFileDialog dialog(QString(), false, &s.file);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeView *tree = treeOf(&dialog);

    QStringList menuActions;
    // The menu blocks the request that opens it, so it can only be read and closed from a timer.
    // Without the close, the emit below would never return.
    const auto closeMenu = [&menuActions] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (const QAction *action : menu->actions())
                menuActions.append(action->text());
            menu->close();
        }
    };
    // The timer has to be started before the signal is emitted, because nothing after the emit
    // runs until the menu is closed.
    QTimer::singleShot(50, &dialog, closeMenu);
    Q_EMIT tree->customContextMenuRequested(centreOf(&dialog, QStringLiteral("notes.txt")));
    QCOMPARE(menuActions, QStringList(QStringLiteral("&Supprimer")));
    // The menu must be deleted once it has closed. Otherwise each right click would leave one more
    // among the dialog's children.
    QVERIFY(dialog.findChildren<QMenu *>().isEmpty());

    // Over empty space nothing opens. A menu runs modally within the
    // request, so its end tells: no menu was there to close.
    menuActions.clear();
    QTimer::singleShot(50, &dialog, closeMenu);
    // A point five pixels above the lower edge of the viewport lies below the three rows.
    Q_EMIT tree->customContextMenuRequested(QPoint(5, tree->viewport()->height() - 5));
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(menuActions.isEmpty());
    QVERIFY(dialog.findChildren<QMenu *>().isEmpty());
}

// The dialog as a user sees it, kept as filepicker.png beside the test: each
// entry's row has something drawn on it, the tree nothing below the last
// one, and the name typed shows in its field and nowhere else.
void TestFilePicker::screenshotShowsWhatItHolds()
{
    const TinyIconTheme theme({QStringLiteral("go-up"), QStringLiteral("view-refresh"), QStringLiteral("folder-new"),
                               QStringLiteral("list-remove"), QStringLiteral("text-plain"),
                               QStringLiteral("application-octet-stream"), QStringLiteral("image-png")});
    QVERIFY(theme.isValid());
    Storage s;
    // A fixed time keeps the dates in the picture the same from run to run.
    s.store.modified = QDateTime(QDate(2024, 11, 5), QTime(18, 42));
    s.store.folders.insert(QStringLiteral("/Archives 2023"));
    s.store.folders.insert(QStringLiteral("/photos"));
    s.store.files.insert(QStringLiteral("/comptes joints.cla"), QByteArray(48000, 'c'));
    s.store.files.insert(QStringLiteral("/scan.png"), QByteArray(2500000, 'p'));

    CloudFileDialog dialog(QStringLiteral("Fichier korvanel (*.cla);;Tous les fichiers (*)"), true, &s.file);
    dialog.setWindowTitle(QStringLiteral("Enregistrer sous"));
    // The entry for all files brings notes.txt and scan.png into the picture beside the .cla
    // files.
    child<QComboBox>(&dialog, "filterCombo")->setCurrentIndex(1);
    auto *nameEdit = child<QLineEdit>(&dialog, "nameEdit");
    nameEdit->setText(QStringLiteral("budget 2024"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("filepicker.png"));
    const QImage picture = dialog.grab().toImage();
    // Written whole under its name, so that a run of the same build at the
    // same time never reads it half-written.
    QSaveFile saved(file);
    // The three steps depend on each other, and the first failure stops the rest. Without commit()
    // the file under the final name is left as it was.
    QVERIFY(saved.open(QIODevice::WriteOnly) && picture.save(&saved, "PNG") && saved.commit());
    qInfo("dialog shown in %s", qPrintable(file));
    // The saved picture is in device pixels: at a ratio of 2, a dialog of 605 x 417 gives 1210 x
    // 834.
    QCOMPARE(QImage(file).size(), dialog.size() * dialog.devicePixelRatio());
    QVERIFY(!isUniform(picture, picture.rect()));

    QTreeView *tree = treeOf(&dialog);
    const QStringList names = namesShown(&dialog);
    QCOMPARE(names, (QStringList{QStringLiteral("Archives 2023"), QStringLiteral("docs"), QStringLiteral("photos"),
                                 QStringLiteral("budget.cla"), QStringLiteral("comptes joints.cla"),
                                 QStringLiteral("notes.txt"), QStringLiteral("scan.png")}));
    // A null rectangle adds nothing to a union, so after the loop this is the smallest rectangle
    // that holds all the rows.
    QRect rows;
    for (const QString &name : names) {
        const QRect row = inPicture(&dialog, tree->viewport(), tree->visualRect(rowNamed(&dialog, name)));
        QVERIFY2(!isUniform(picture, row), qPrintable(name));
        rows |= row;
    }
    const QRect viewport = inPicture(&dialog, tree->viewport(), tree->viewport()->rect());
    // bottom() is the last line inside a rectangle. With rows ending at 150 and the viewport at
    // 299, the strip starts at 151 and is 149 high, so it ends at 299 as well.
    const QRect belowRows(viewport.left(), rows.bottom() + 1, viewport.width(), viewport.bottom() - rows.bottom());
    // If the rows filled the viewport there would be no strip, and the check for a uniform colour
    // would prove nothing.
    QVERIFY(belowRows.height() > 0);
    QVERIFY(isUniform(picture, belowRows));

    // Clearing the name is the only change between the two pictures, so any difference between
    // them comes from the text.
    nameEdit->clear();
    const QImage withoutName = dialog.grab().toImage();
    const QRect field = inPicture(&dialog, nameEdit, nameEdit->rect());
    QVERIFY(withoutName.copy(field) != picture.copy(field));
    QImage outside = withoutName;
    QImage outsideBefore = picture;
    // The field is painted over in both copies, so only the rest of the dialog is compared. Each
    // painter is a temporary that ends with its statement, so it has let go of its image before
    // the comparison.
    QPainter(&outside).fillRect(field, Qt::black);
    QPainter(&outsideBefore).fillRect(field, Qt::black);
    QVERIFY(outside == outsideBefore);
}

// This supplies main() with a QApplication, which the widgets need. The .moc file is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestFilePicker)
#include "tst_filepicker.moc"
