// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef HUBICTESTSUPPORT_H
#define HUBICTESTSUPPORT_H

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>

class QTreeView;
class QWidget;

// The hubic URL of a path, taken as it stands ("%" included).
QUrl hubicUrl(const QString &path);

// The names that the open/save dialog's tree shows, in order.
QStringList namesShown(QTreeView *tree);
// The middle of the row that shows the name; (-1, -1) when none does.
QPoint centreOf(QTreeView *tree, const QString &name);
// Opens the folder that the tree shows under that name, as a user does: a
// click, then a double click.
void enterFolder(QTreeView *tree, const QString &name);
// Picks the file of that name and presses OK; leaves the dialog when that
// did not close it.
void chooseFile(QWidget *dialog, QTreeView *tree, const QString &name);

#endif // HUBICTESTSUPPORT_H
