// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialogwalk.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace DialogWalk {

// The dialog must have a child named "treeView": the helpers below use the result without testing
// for null.
QTreeView *treeOf(QWidget *dialog)
{
    return child<QTreeView>(dialog, "treeView");
}

QString pathShown(QWidget *dialog)
{
    return child<QLabel>(dialog, "path")->text();
}

QStringList namesShown(QWidget *dialog)
{
    // Asks the view for its model on each call, so the names are those of the folder shown now.
    // Only top-level rows count.
    const QAbstractItemModel *model = treeOf(dialog)->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

QModelIndex rowNamed(QWidget *dialog, const QString &name)
{
    const QAbstractItemModel *model = treeOf(dialog)->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Exact and case-sensitive; of several rows with the same name the first wins.
        if (index.data().toString() == name)
            return index;
    }
    return QModelIndex();
}

// In viewport coordinates, so clicks have to go to the viewport and not to the tree itself. The
// name must be shown, as an invalid index has no rectangle.
QPoint centreOf(QWidget *dialog, const QString &name)
{
    return treeOf(dialog)->visualRect(rowNamed(dialog, name)).center();
}

void click(QWidget *dialog, const QString &name)
{
    QTest::mouseClick(treeOf(dialog)->viewport(), Qt::LeftButton, {}, centreOf(dialog, name));
}

void doubleClick(QWidget *dialog, const QString &name)
{
    QWidget *viewport = treeOf(dialog)->viewport();
    // Taken once, before the first click: that click may enter a folder and replace the rows, and
    // the second has to land on the same spot.
    const QPoint point = centreOf(dialog, name);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
}

void pressOk(QWidget *dialog)
{
    // click() does nothing on a disabled button.
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

void choose(QWidget *dialog, const QString &name)
{
    click(dialog, name);
    pressOk(dialog);
}

QAction *deleteAction(QWidget *dialog)
{
    const QList<QAction *> actions = dialog->findChildren<QAction *>();
    for (QAction *action : actions) {
        // The text includes the ampersand that marks the shortcut key. Null is returned when no
        // action matches.
        if (action->text() == QLatin1String("&Supprimer"))
            return action;
    }
    return nullptr;
}

} // namespace DialogWalk
