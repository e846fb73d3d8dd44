// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "explorersortedmodel.h"

#include "cloudobject.h"
#include "explorermodel.h"

#include <QRegularExpression>

ExplorerSortedModel::ExplorerSortedModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool ExplorerSortedModel::showHiddenFiles() const
{
    return m_showHiddenFiles;
}

const QStringList &ExplorerSortedModel::filterList() const
{
    return m_filters;
}

// Each change rebuilds the mapping whole: Qt's update row by row takes
// time that grows with the square of a large listing when matches
// interleave.
void ExplorerSortedModel::setShowHiddenFiles(bool show)
{
    m_showHiddenFiles = show;
    invalidate();
}

void ExplorerSortedModel::setFilterList(QStringList filters)
{
    m_filters = std::move(filters);
    m_expressions.clear();
    for (const QString &pattern : std::as_const(m_filters)) {
        QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern));
        expression.optimize();
        m_expressions.append(expression);
    }
    invalidate();
}

bool ExplorerSortedModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const CloudObject *object = ExplorerModel::objectAt(sourceModel()->index(sourceRow, 0, QModelIndex()));
    if (!object)
        return false;
    const QString name = object->fileName();
    if (!m_showHiddenFiles && name.startsWith(QLatin1Char('.')))
        return false;
    if (object->isFolder())
        return true;
    for (const QRegularExpression &expression : m_expressions) {
        if (expression.match(name).hasMatch())
            return true;
    }
    return false;
}

// Folders after files and names in reverse: the view's initial descending
// order shows folders first, then names from A to Z.
bool ExplorerSortedModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const CloudObject *first = ExplorerModel::objectAt(left);
    const CloudObject *second = ExplorerModel::objectAt(right);
    if (!first || !second)
        return false;
    if (first->isFolder() != second->isFolder())
        return second->isFolder();
    return QString::compare(first->fileName(), second->fileName(), Qt::CaseInsensitive) > 0;
}
