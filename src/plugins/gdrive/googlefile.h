#ifndef GOOGLEFILE_H
#define GOOGLEFILE_H

#include "cloudfile.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

class OAuthGoogle;
class QNetworkReply;
class QNetworkRequest;

// The Drive back-end's file device. Drive names files by identifier, the
// device's URLs by path: this class resolves paths and lists folders; the
// file operations build on that.
class GoogleFile : public CloudFile
{
    Q_OBJECT

public:
    GoogleFile(const QString &scheme, OAuthGoogle *oauth, const QUrl &url, QObject *parent = nullptr);
    ~GoogleFile() override;

    QUrl filename(bool schemeOnly) const override;
    QString scheme() const override;
    void setFilename(const QUrl &url) override;

    // Runs a Drive search; new objects, owned by the caller, are appended.
    bool listObjects(const QString &query, QList<CloudObject *> &objects);
    bool listObjects(const CloudObject *folder) override;
    CloudObject *getObjectFromPath(const QUrl &url, int &status) override;
    CloudObject *getCloudObject() override;

    // A text as a string literal of the Drive search syntax.
    static QString quoted(const QString &text);

protected:
    // A request to Google's API host carrying the access token.
    QNetworkRequest driveRequest(const QUrl &url) const;
    // Waits for the reply, records its error on the device and releases it;
    // false (with one debug line naming the operation) when it failed.
    bool finishRequest(QNetworkReply *reply, const char *signature, QByteArray *body = nullptr);
    QUrl filesUrl(const QString &path = QString()) const;

    QString m_scheme;
    QString m_fileId;
    QPointer<OAuthGoogle> m_oauth;
};

#endif // GOOGLEFILE_H
