#ifndef HUBICFILE_H
#define HUBICFILE_H

#include "cloudfile.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <memory>

class OAuthHubic;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class ReplyBodyReader;

// A file of the hubiC object storage, in the container "default": the
// whole-file device of the storage framework, with its remote operations
// carried out as object-storage requests. Each request first asks the
// sign-in flow for the current endpoint and storage token.
class HubicFile : public CloudFile
{
    Q_OBJECT

public:
    HubicFile(const QString &scheme, OAuthHubic *flow, const QUrl &url);
    ~HubicFile() override;

    QUrl filename(bool schemeOnly) const override;
    QString scheme() const override;
    void setFilename(const QUrl &url) override;
    using CloudFile::copy;
    bool copy(const QUrl &source, const QUrl &target) override;
    using CloudFile::remove;
    bool remove(const QUrl &url) override;
    bool remove(const CloudObject *object) override;
    using CloudFile::rename;
    bool rename(const QUrl &source, const QUrl &target) override;
    bool listObjects(const CloudObject *folder) override;
    CloudObject *getObjectFromPath(const QUrl &url, int &status) override;
    CloudObject *getCloudObject() override;
    bool mkdir(CloudObject *folder, const QString &name) override;
    bool getFile() override;
    bool putFile() override;

private:
    struct LaterDeleter
    {
        void operator()(QNetworkReply *reply) const;
    };
    using Reply = std::unique_ptr<QNetworkReply, LaterDeleter>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    enum class Progress {
        None,
        Download,
        Upload
    };

    bool signIn();
    // Signs in, then sends the request for the object at the path; null
    // when it could not be sent or the device went away meanwhile. The
    // reader, if any, takes the reply's body as it arrives.
    Reply requestObject(const QByteArray &verb, const QString &path, const Headers &headers,
                        const QByteArray &body, Progress progress, const char *failurePrefix,
                        ReplyBodyReader *reader = nullptr);
    static bool succeeded(const Reply &reply);
    void refuseName(const QString &path);
    Reply send(QNetworkAccessManager *manager, const QByteArray &verb, const QUrl &url,
               const Headers &headers, const QByteArray &body, Progress progress,
               const char *failurePrefix, ReplyBodyReader *reader = nullptr);
    void setFailure(int code, const QString &text);

    QString schemeName;
    QPointer<OAuthHubic> oauthFlow;
    QString storageEndpoint;
    QString storageToken;
};

#endif // HUBICFILE_H
