// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef EXPLORERMODEL_H
#define EXPLORERMODEL_H

#include <QAbstractItemModel>
#include <QFileIconProvider>
#include <QList>
#include <QMimeDatabase>

#include "cloudobject.h"

// Flat table of the objects of one folder listing: name, size and last
// modification. The model owns the objects it holds.
class ExplorerModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit ExplorerModel(QObject *parent = nullptr);
    ~ExplorerModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    using QObject::parent;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The object of a row; null for a row outside the listing.
    CloudObject *getObject(const QModelIndex &index) const;
    CloudObject *getObject(int row) const;
    // The object that an index of such a model, or of a proxy over one,
    // carries; null for an index without one.
    static CloudObject *objectAt(const QModelIndex &index);
    QString bytesToHuman(double bytes) const;

public Q_SLOTS:
    // Replaces every row with the given objects, deleting the previous ones.
    void onUpdateObjects(QList<CloudObject *> objects);

private:
    QList<CloudObject *> m_objects;
    QFileIconProvider m_iconProvider;
    QMimeDatabase m_mimeDatabase;
};

#endif // EXPLORERMODEL_H
