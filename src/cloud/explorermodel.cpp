// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "explorermodel.h"

#include <QIcon>
#include <QLocale>

#include <iterator>

namespace {

enum Column {
    NameColumn,
    SizeColumn,
    ModifiedColumn,
    ColumnCount
};

const char *const Units[] = {
    QT_TRANSLATE_NOOP("ExplorerModel", "kB"),      QT_TRANSLATE_NOOP("ExplorerModel", "MB"),
    QT_TRANSLATE_NOOP("ExplorerModel", "GB"),      QT_TRANSLATE_NOOP("ExplorerModel", "TB"),
    QT_TRANSLATE_NOOP("ExplorerModel", "PB"),      QT_TRANSLATE_NOOP("ExplorerModel", "EB"),
    QT_TRANSLATE_NOOP("ExplorerModel", "ZB"),      QT_TRANSLATE_NOOP("ExplorerModel", "YB"),
    QT_TRANSLATE_NOOP("ExplorerModel", "Inconnu"),
};
// The divisions in bytesToHuman() stop here, so a value too large for the named units ends in the
// last entry instead of running off the table.
constexpr int LastUnit = int(std::size(Units)) - 1;

} // namespace

ExplorerModel::ExplorerModel(QObject *parent)
    : QAbstractItemModel(parent)
{
    qRegisterMetaType<CloudObject *>();
    qRegisterMetaType<QList<CloudObject *>>();
}

ExplorerModel::~ExplorerModel()
{
    qDeleteAll(m_objects);
}

QModelIndex ExplorerModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex() checks against rowCount() and columnCount(), which are 0 under a valid parent, so
    // nothing below a row gets an index.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex ExplorerModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int ExplorerModel::rowCount(const QModelIndex &parent) const
{
    // Flat: no row has children.
    return parent.isValid() ? 0 : int(m_objects.size());
}

int ExplorerModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ExplorerModel::data(const QModelIndex &index, int role) const
{
    const CloudObject *object = getObject(index);
    if (!object)
        return QVariant();

    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return object->fileName();
        case SizeColumn:
            if (object->isFolder())
                return QVariant();
            return bytesToHuman(double(object->bytes()));
        case ModifiedColumn:
            return QLocale::system().toString(object->lastModified(), QLocale::ShortFormat);
        }
        break;
    case Qt::DecorationRole:
        // The name alone: matching by content would read a local file of
        // that name relative to the working folder.
        if (index.column() == NameColumn) {
            const QMimeType type = m_mimeDatabase.mimeTypeForFile(object->fileName(), QMimeDatabase::MatchExtension);
            return QIcon::fromTheme(type.iconName());
        }
        break;
    case Qt::UserRole:
        return QVariant::fromValue(const_cast<CloudObject *>(object));
    }
    return QVariant();
}

QVariant ExplorerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return tr("Nom");
    case SizeColumn:
        return tr("Taille");
    case ModifiedColumn:
        return tr("Dernière modification");
    }
    return QVariant();
}

CloudObject *ExplorerModel::getObject(const QModelIndex &index) const
{
    // A proxy's index is turned away: its row number counts the sorted rows and would pick another
    // object here.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return getObject(index.row());
}

CloudObject *ExplorerModel::getObject(int row) const
{
    return row >= 0 && row < m_objects.size() ? m_objects.at(row) : nullptr;
}

CloudObject *ExplorerModel::objectAt(const QModelIndex &index)
{
    return index.data(Qt::UserRole).value<CloudObject *>();
}

QString ExplorerModel::bytesToHuman(double bytes) const
{
    const QLocale locale;
    if (bytes < 1024)
        return tr("%1 Octets").arg(locale.toString(bytes, 'f', 2));

    // 1536 bytes give 1.5 with unit 0, shown as 1.50 kB; 1048576 bytes give 1024, which is divided
    // once more and shown as 1.00 MB.
    double value = bytes / 1024;
    int unit = 0;
    while (value >= 1024 && unit < LastUnit) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(locale.toString(value, 'f', 2), tr(Units[unit]));
}

void ExplorerModel::onUpdateObjects(QList<CloudObject *> objects)
{
    if (!m_objects.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, int(m_objects.size()) - 1);
        const QList<CloudObject *> removed = std::exchange(m_objects, {});
        endRemoveRows();
        qDeleteAll(removed);
    }
    if (objects.isEmpty())
        return;

    beginInsertRows(QModelIndex(), 0, int(objects.size()) - 1);
    m_objects = objects;
    endInsertRows();
    Q_EMIT dataChanged(index(0, 0), index(int(m_objects.size()) - 1, ColumnCount - 1), {});
}
