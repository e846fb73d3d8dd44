#ifndef GOOGLEFILE_H
#define GOOGLEFILE_H

#include "cloudfile.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class OAuthGoogle;
class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The Drive back-end's file device. Drive names files by identifier, the
// device's URLs by path: every operation first resolves the paths it is
// given, one listing request per path component.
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

    bool getFile() override;
    bool putFile() override;
    bool mkdir(CloudObject *folder, const QString &name) override;
    using CloudFile::copy;
    bool copy(const QUrl &source, const QUrl &target) override;
    using CloudFile::rename;
    bool rename(const QUrl &source, const QUrl &target) override;
    using CloudFile::remove;
    bool remove(const QUrl &url) override;
    bool remove(const CloudObject *object) override;

    // A text as a string literal of the Drive search syntax.
    static QString quoted(const QString &text);

protected:
    enum DebugLine {
        ErrorText,        // the signature and the error text
        ErrorCodeAndText  // the signature, the code, " - " and the error text
    };

    // A request to Google's API host carrying the access token.
    QNetworkRequest driveRequest(const QUrl &url) const;
    // Sends the request through the flow's manager; null, with the error on
    // the device, when the flow is gone.
    QNetworkReply *startRequest(const QByteArray &verb, const QNetworkRequest &request,
                                const QByteArray &data = QByteArray());
    // The same with a body device, which the reply takes over.
    QNetworkReply *startRequest(const QByteArray &verb, const QNetworkRequest &request, QIODevice *body);
    // Waits for the reply, records its error on the device and releases it;
    // false (with one debug line naming the operation) when it failed.
    bool finishRequest(QNetworkReply *reply, const char *signature, QByteArray *body = nullptr,
                       DebugLine line = ErrorText);
    QUrl filesUrl(const QString &path = QString()) const;
    QUrl uploadUrl(const QString &path = QString()) const;

    QString m_scheme;
    QString m_fileId;
    QPointer<OAuthGoogle> m_oauth;

private:
    // The flow's manager; null, with the error on the device, when the flow is gone.
    QNetworkAccessManager *manager();

    // A copy or a rename: the source, and where it lands (the folder named
    // by the target URL, and the file already there, if any).
    struct Move
    {
        std::unique_ptr<CloudObject> source;
        QString sourceFolder;
        QString folderId;
        QString existingId;
        QString name;
    };
    bool resolveMove(const QUrl &source, const QUrl &target, Move *move);
    bool removeId(const QString &id);
    bool sendJson(const QByteArray &verb, QNetworkRequest request, const QJsonObject &json,
                  const char *signature, QByteArray *body = nullptr);
};

#endif // GOOGLEFILE_H
