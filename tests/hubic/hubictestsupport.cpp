// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hubictestsupport.h"

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

QUrl hubicUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("hubic"));
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

QStringList namesShown(QTreeView *tree)
{
    QStringList names;
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        names.append(tree->model()->index(row, 0).data().toString());
    return names;
}

QPoint centreOf(QTreeView *tree, const QString &name)
{
    for (int row = 0; row < tree->model()->rowCount(); ++row) {
        const QModelIndex index = tree->model()->index(row, 0);
        if (index.data().toString() == name)
            return tree->visualRect(index).center();
    }
    return QPoint(-1, -1);
}

void enterFolder(QTreeView *tree, const QString &name)
{
    const QPoint at = centreOf(tree, name);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

void chooseFile(QWidget *dialog, QTreeView *tree, const QString &name)
{
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(tree, name));
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    if (dialog->isVisible())
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
}
