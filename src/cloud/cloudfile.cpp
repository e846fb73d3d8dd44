// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloudfile.h"

#include "filepicker.h"

#include <QPointer>
#include <QtGlobal>

#include <cstring>

CloudFile::CloudFile(const QString &scheme, const QUrl &url, QObject *parent)
    : QIODevice(parent)
    , m_url(url)
    , m_scheme(scheme)
{
    qRegisterMetaType<CloudObject *>();
    qRegisterMetaType<QList<CloudObject *>>();
}

CloudFile::~CloudFile() = default;

bool CloudFile::open(QIODevice::OpenMode mode)
{
    const bool fromScratch = mode.testFlag(WriteOnly) && (mode.testFlag(Truncate) || !mode.testFlag(Append));
    // Unbuffered, so that the base device never reads ahead of the position.
    if (fromScratch) {
        if (!QIODevice::open(mode | QIODevice::Unbuffered))
            return false;
        m_buffer.clear();
        setPosition(0);
        return true;
    }

    // Opened only once the document is there: until then nothing is written
    // into a buffer about to be replaced, and nothing is stored over the
    // document. A failed fetch leaves the device closed; a file too large
    // for the position counts as failed. The host may delete the device
    // while the fetch waits: then nothing of it is touched.
    if (isOpen())
        CloudFile::close();
    bool fetched = false;
    {
        const Busy busy(this);
        fetched = getFile();
        if (busy.deviceGone())
            return false;
    }
    if (!fetched || m_buffer.size() > MaximumSize || !QIODevice::open(mode | QIODevice::Unbuffered))
        return false;
    // Writing appends and reading starts at the beginning; a mode with
    // neither keeps the position.
    qint64 position = m_pos;
    if (mode.testFlag(WriteOnly))
        position = m_buffer.size();
    else if (mode.testFlag(ReadOnly))
        position = 0;
    setPosition(position);
    return true;
}

void CloudFile::close()
{
    if (isOpen())
        m_pos = int(QIODevice::pos());
    QIODevice::close();
}

// QIODevice moves its own position back after peek(), ungetChar() and a
// rolled-back transaction, and brings the device in step only at the next
// read, write or seek: while open, its position is the one to report.
qint64 CloudFile::pos() const
{
    return isOpen() ? QIODevice::pos() : m_pos;
}

qint64 CloudFile::size() const
{
    return m_buffer.size();
}

bool CloudFile::seek(qint64 pos)
{
    if (pos < 0 || pos > m_buffer.size())
        return false;
    setPosition(pos);
    return true;
}

bool CloudFile::reset()
{
    QIODevice::reset();
    setPosition(0);
    return true;
}

QUrl CloudFile::filename(bool schemeOnly) const
{
    return schemeOnly ? QUrl(m_scheme) : m_url;
}

QString CloudFile::scheme() const
{
    return m_scheme;
}

void CloudFile::setFilename(const QUrl &url)
{
    m_url = url;
}

bool CloudFile::copy(const QUrl &target)
{
    return copy(m_url, target);
}

bool CloudFile::remove()
{
    close();
    return remove(m_url);
}

bool CloudFile::rename(const QUrl &target)
{
    return rename(m_url, target);
}

bool CloudFile::rename(const QUrl &source, const QUrl &target)
{
    // The device may be deleted while the copy waits.
    const QPointer<CloudFile> alive(this);
    if (!copy(source, target) || !alive)
        return false;
    return remove(source);
}

bool CloudFile::exists(QString &etag)
{
    return exists(m_url, etag);
}

bool CloudFile::exists(const QUrl &url, QString &etag)
{
    int status = PathNotFound;
    CloudObject *object = getObjectFromPath(url, status);
    bool found = false;
    if (status != PathNotFound && object) {
        etag = object->etag();
        found = !object->isFolder();
    }
    delete object;
    return found;
}

QUrl CloudFile::getOpenFileName(QWidget *, const QString &caption, const QString &, const QString &filter)
{
    return chooseFile(caption, filter, false);
}

QUrl CloudFile::getSaveFileName(QWidget *, const QString &caption, const QString &, const QString &filter)
{
    return chooseFile(caption, filter, true);
}

QUrl CloudFile::chooseFile(const QString &caption, const QString &filter, bool saveMode)
{
    CloudFileDialog dialog(filter, saveMode, this, nullptr);
    dialog.setWindowTitle(caption);
    if (dialog.exec() != QDialog::Accepted)
        return QUrl();
    return dialog.selectedFile();
}

bool CloudFile::flush()
{
    // The buffer of a device that is still fetching is not the document,
    // and a second store beside one under way could create the file twice.
    if (m_operations > 0) {
        setErrorCode(OperationUnderWayError);
        setErrorString(tr("Une autre opération est en cours sur ce document : "
                          "il n'a pas été enregistré."));
        return false;
    }
    // A device without write access holds nothing the user wrote: storing
    // its buffer would replace the stored file with stale content.
    if (!isWritable())
        return false;
    const Busy busy(this);
    return putFile();
}

qint64 CloudFile::flushThreshold() const
{
    return m_flushThreshold;
}

void CloudFile::setFlushThreshold(qint64 threshold)
{
    m_flushThreshold = qMax<qint64>(threshold, 0);
}

bool CloudFile::overwrite() const
{
    return m_overwrite;
}

void CloudFile::setOverwrite(bool overwrite)
{
    m_overwrite = overwrite;
}

int CloudFile::errorCode() const
{
    return m_errorCode;
}

void CloudFile::setErrorCode(int code)
{
    m_errorCode = code;
}

bool CloudFile::isMode(QIODeviceBase::OpenMode flags) const
{
    return (openMode() & flags) == flags;
}

void CloudFile::abort()
{
    Q_EMIT operationAborted();
}

qint64 CloudFile::readData(char *data, qint64 maxSize)
{
    const qint64 available = m_buffer.size() - m_pos;
    if (available <= 0 || maxSize <= 0)
        return 0;
    const qint64 count = qMin(maxSize, available);
    std::memcpy(data, m_buffer.constData() + m_pos, size_t(count));
    m_pos += int(count);
    return count;
}

qint64 CloudFile::writeData(const char *data, qint64 size)
{
    if (size < 0 || size > MaximumSize - m_buffer.size())
        return -1;
    if (size == 0)
        return 0;
    const qsizetype at = qMin<qsizetype>(m_pos, m_buffer.size());
    m_buffer.insert(at, data, size);
    m_written += size;
    if (m_written > m_flushThreshold) {
        // The device may be deleted while the store waits.
        const QPointer<CloudFile> alive(this);
        flush();
        if (!alive)
            return -1;
    }
    m_pos = int(at + size);
    return size;
}

// The host's declaration of the class overrides event(); QIODevice has none
// of its own, so it is QObject's.
bool CloudFile::event(QEvent *event)
{
    return QObject::event(event);
}

void CloudFile::setProgress(qint64 done, qint64 total)
{
    reportProgress(done, total);
}

void CloudFile::reportProgress(qint64 done, qint64 total)
{
    // Qt reports -1 for a total it does not know.
    if (total <= 0)
        return;
    Q_EMIT progress(int(qBound(qint64(0), done * 100 / total, qint64(100))));
}

CloudFile::Busy::Busy(CloudFile *file)
    : m_file(file)
{
    ++file->m_operations;
}

CloudFile::Busy::~Busy()
{
    if (m_file)
        --m_file->m_operations;
}

void CloudFile::setPosition(qint64 position)
{
    m_pos = int(position);
    // Keeps the base device's own position in step.
    if (isOpen())
        QIODevice::seek(position);
}
