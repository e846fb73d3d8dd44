// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef DIALOGWALK_H
#define DIALOGWALK_H

#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QTreeView;

// The open/save dialog of the remote back-ends as a user goes through it,
// by the object names of its widgets.
namespace DialogWalk {

template<typename T>
T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

QTreeView *treeOf(QWidget *dialog);
// The text of the label "path": the folder shown.
QString pathShown(QWidget *dialog);
// The names that the tree shows, in order.
QStringList namesShown(QWidget *dialog);
// The first-column index of the row that shows the name; invalid when none
// does.
QModelIndex rowNamed(QWidget *dialog, const QString &name);
// The middle of that row.
QPoint centreOf(QWidget *dialog, const QString &name);

// A click on the row: a folder is entered, a file's name goes into the
// name field.
void click(QWidget *dialog, const QString &name);
// A double click as a user makes it: a click, then the double click.
void doubleClick(QWidget *dialog, const QString &name);
void pressOk(QWidget *dialog);
// Clicks the file and presses OK.
void choose(QWidget *dialog, const QString &name);
// The context menu's action "&Supprimer".
QAction *deleteAction(QWidget *dialog);

} // namespace DialogWalk

#endif // DIALOGWALK_H
