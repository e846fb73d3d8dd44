// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CLOUDFILE_H
#define CLOUDFILE_H

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <limits>

#include "cloudobject.h"

class QWidget;

// A file of a storage provider held whole in memory: opening fetches the
// stored file (unless it is opened to be written from scratch), reads and
// writes work on the buffer and flush() stores all of it again. Back-ends
// derive from it and supply the storage side. The virtual operations are
// called through the host's own copy of this declaration: their order is
// fixed.
class CloudFile : public QIODevice
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultFlushThreshold = Q_INT64_C(1073741824);
    // The position is a signed 32-bit number: neither it nor the buffer may
    // grow past this.
    static constexpr qint64 MaximumSize = std::numeric_limits<int>::max();

    // Error codes stored besides the network error numbers of a back-end.
    enum ErrorCode {
        // A flush() refused while another operation of the device waits:
        // the value of QNetworkReply::ContentConflictError.
        OperationUnderWayError = 206,
        CorruptDataError = 299,
        MissingPathError = 403
    };

    // scheme: the provider's, given back by scheme() and put into the URLs
    // that the file choosers build.
    CloudFile(const QString &scheme, const QUrl &url, QObject *parent);
    ~CloudFile() override;

    bool open(QIODevice::OpenMode mode) override;
    void close() override;
    qint64 pos() const override;
    // The size of the buffer, so that atEnd(), bytesAvailable() and readAll()
    // see the whole document as they do with a QBuffer.
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool reset() override;

    // With true, a URL made of the scheme alone; with false, the file's URL.
    virtual QUrl filename(bool schemeOnly) const;
    virtual QString scheme() const;
    // Re-points the device; buffer, position and counts stay.
    virtual void setFilename(const QUrl &url);
    virtual bool copy(const QUrl &target);
    virtual bool copy(const QUrl &source, const QUrl &target) = 0;
    virtual bool remove();
    virtual bool remove(const QUrl &url) = 0;
    virtual bool remove(const CloudObject *object) = 0;
    virtual bool rename(const QUrl &target);
    virtual bool rename(const QUrl &source, const QUrl &target);
    virtual bool exists(QString &etag);
    virtual bool exists(const QUrl &url, QString &etag);
    // Emits objectList with one new object per entry; the receiver owns them.
    virtual bool listObjects(const CloudObject *folder) = 0;
    // A new object owned by the caller; status is one of PathStatus.
    virtual CloudObject *getObjectFromPath(const QUrl &url, int &status) = 0;
    // A new object owned by the caller, denoting the root folder.
    virtual CloudObject *getCloudObject() = 0;
    virtual bool mkdir(CloudObject *folder, const QString &name) = 0;
    virtual QUrl getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    virtual QUrl getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    // Replaces the buffer with the whole stored content; called by open().
    virtual bool getFile() = 0;
    // Stores the whole buffer; called by flush().
    virtual bool putFile() = 0;

    // Stores the buffer; only a device open with write access stores, and
    // only while no other operation of it waits (a fetch, a store, a
    // request): then it fails with OperationUnderWayError.
    bool flush();

    qint64 flushThreshold() const;
    void setFlushThreshold(qint64 threshold);
    bool overwrite() const;
    void setOverwrite(bool overwrite);
    int errorCode() const;
    void setErrorCode(int code);
    // True when every given flag is set in the current open mode.
    bool isMode(QIODeviceBase::OpenMode flags) const;

public Q_SLOTS:
    void abort();

Q_SIGNALS:
    void objectList(QList<CloudObject *> objects);
    void operationAborted();
    void progress(int percent);

protected:
    // Marks an operation that may wait as under way for its lifetime, and
    // tells whether the device went meanwhile.
    class Busy
    {
    public:
        explicit Busy(CloudFile *file);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;
        bool deviceGone() const { return !m_file; }

    private:
        QPointer<CloudFile> m_file;
    };

    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;
    bool event(QEvent *event) override;
    // Emits progress as a percentage of a known total.
    void reportProgress(qint64 done, qint64 total);

    QUrl m_url;
    QByteArray m_buffer;

private Q_SLOTS:
    void setProgress(qint64 done, qint64 total);

private:
    QUrl chooseFile(const QString &caption, const QString &filter, bool saveMode);
    void setPosition(qint64 position);

    int m_errorCode = 0;
    qint64 m_flushThreshold = DefaultFlushThreshold;
    qint64 m_written = 0;
    bool m_overwrite = true;
    int m_pos = 0;
    // Past the fields that the host's declaration lists.
    QString m_scheme;
    int m_operations = 0;
};

#endif // CLOUDFILE_H
