// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef HOSTREADING_H
#define HOSTREADING_H

#include <QByteArray>
#include <QMetaType>
#include <QStringList>

class QIODevice;

// How a host reads a whole document from a device it has opened, and the
// checks that every back-end's device passes for each way.
namespace HostReading {

enum Method {
    ReadAll,
    TextStreamLines, // QTextStream::readLine() until atEnd()
    DataStreamBlocks // QDataStream::readRawData() until atEnd()
};

// The columns "document" and "method", and a row for every document that a
// method gives back unchanged: an empty one, lines of text, binary bytes.
// With tags, the rows once for each, named "tag, row".
void addRows(const QStringList &tags = QStringList());

// The columns "document" and "stored": a document, and what the store holds
// after the writes of verifySizeFollowsWrites() and a flush.
void addWriteRows(const QStringList &tags = QStringList());

QByteArray read(QIODevice *device, Method method);

// On a device just opened for reading on the document: the size and the
// bytes available are the document's, and the method reads all of it.
void verifyWholeRead(QIODevice *device, const QByteArray &document, Method method);

// On a device just opened to append to the document: writes at the end and
// at the start, and the size and bytes available follow the buffer.
void verifySizeFollowsWrites(QIODevice *device, const QByteArray &document);

} // namespace HostReading

Q_DECLARE_METATYPE(HostReading::Method)

#endif // HOSTREADING_H
