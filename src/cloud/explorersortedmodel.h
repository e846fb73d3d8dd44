// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef EXPLORERSORTEDMODEL_H
#define EXPLORERSORTEDMODEL_H

#include <QList>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStringList>

// Sorts a folder listing of an ExplorerModel and filters it: hidden entries
// (names starting with ".") unless asked for, and files whose name matches
// none of the wildcard patterns. Folders are never filtered by pattern.
class ExplorerSortedModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ExplorerSortedModel(QObject *parent = nullptr);

    bool showHiddenFiles() const;
    const QStringList &filterList() const;

public Q_SLOTS:
    void setShowHiddenFiles(bool show);
    void setFilterList(QStringList filters);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    bool m_showHiddenFiles = false;
    QStringList m_filters;
    // The patterns compiled once, not for every row.
    QList<QRegularExpression> m_expressions;
};

#endif // EXPLORERSORTEDMODEL_H
