// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "contractbackends.h"

#include "fakegoogle.h"
#include "fakehubicservice.h"
#include "fakeoauthserver.h"
#include "fakeobjectstore.h"
#include "googledrivebuild.h"
#include "googlefile.h"
#include "hubicfile.h"
#include "localfile.h"
#include "memoryfile.h"
#include "memorystore.h"
#include "o2settingsstore.h"
#include "oauthgoogle.h"
#include "oauthhubic.h"
#include "swiftaccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// The token store's built-in key text.
const QString KeyText = QStringLiteral("K27R41T08W63");
// The settings group of the flow against the real object store.
const QString SwiftGroup = QStringLiteral("hubicswift");

// Cuts off the last part of a path: "/docs/a" gives "/docs". For "/a" nothing is left in front of
// the name, so the root is returned as "/" and not as an empty string.
QString folderOf(const QString &path)
{
    const QString folder = path.section(QLatin1Char('/'), 0, -2);
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

// The URL of a path as the file chooser builds it.
QUrl urlOf(const QString &scheme, const QString &path)
{
    QUrl url;
    url.setScheme(scheme);
    // DecodedMode takes the path literally. A name that contains "%20" keeps these three
    // characters, where the default mode would read them as a space.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

// Keeps the documents in a MemoryStore that all its devices share by pointer, so the back-end has
// to outlive the devices it makes. put() and stored() go to the store directly, without a device
// in between.
class MemoryBackend : public ContractBackend
{
public:
    void reset() override
    {
        m_store.files.clear();
        // "/docs" is the folder that the back-ends have after a reset, so the same paths can be
        // used with each of them.
        m_store.folders = {QStringLiteral("/docs")};
    }
    QUrl url(const QString &path) const override { return QUrl(QStringLiteral("mem:") + path); }
    CloudFile *device(const QString &path) override { return new MemoryFile(&m_store, url(path)); }
    void put(const QString &path, const QByteArray &content) override { m_store.files.insert(path, content); }
    bool contains(const QString &path) const override { return m_store.files.contains(path); }
    QByteArray stored(const QString &path) const override { return m_store.files.value(path); }
    QString scheme() const override { return QStringLiteral("mem"); }

private:
    MemoryStore m_store;
};

// Works in a temporary folder on the disk. m_dir is null until the first reset(), which create()
// calls before it hands out the back-end; url(), put() and stored() use it without a check.
class LocalBackend : public ContractBackend
{
public:
    void reset() override
    {
        // The new folder replaces the old one, which is deleted with its contents. The path
        // changes too, so a URL made before a reset does not lead to the new folder.
        m_dir = std::make_unique<QTemporaryDir>();
        QDir(m_dir->path()).mkdir(QStringLiteral("docs"));
    }
    QUrl url(const QString &path) const override { return QUrl::fromLocalFile(m_dir->path() + path); }
    CloudFile *device(const QString &path) override { return new LocalFile(scheme(), url(path), nullptr); }
    void put(const QString &path, const QByteArray &content) override
    {
        // QFile does not create missing folders, so the parent folders of the document are made
        // first.
        QDir().mkpath(m_dir->path() + folderOf(path));
        QFile file(m_dir->path() + path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }
    bool contains(const QString &path) const override { return QFileInfo::exists(m_dir->path() + path); }
    // Gives an empty array for a missing file as well as for an empty one. contains() tells the
    // two apart.
    QByteArray stored(const QString &path) const override
    {
        QFile file(m_dir->path() + path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // In step with listingNames(), which leaves out "local".
    bool lists() const override { return false; }
    QString scheme() const override { return QStringLiteral("file"); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The build whose documents live in the application's data folder.
class DriveBackend : public ContractBackend
{
public:
    DriveBackend()
    {
        // The fake server and the stored refresh token are ready before the flow is made, so the
        // flow finds both no matter when it first looks for them. The token stands for an earlier
        // sign-in, so no browser is needed.
        m_google.listen();
        m_google.configure(scheme());
        O2SettingsStore(KeyText).setValue(scheme() + QLatin1String("/refreshtoken"),
                                          FakeOAuthServer::EarlierRefreshToken);
        m_flow = std::make_unique<OAuthGoogle>(AppFolderBuild);
        m_flow->isAuthenticated();
    }
    void reset() override
    {
        // Takes away a handler set by the test before, then empties the drive and the list of
        // requests. The flow is kept, so a reset does not sign in again.
        m_google.setOverride(nullptr);
        m_google.clearFiles();
        m_google.clearRecords();
        m_google.addFolder(QLatin1String(AppFolderBuild.rootId), QStringLiteral("docs"));
    }
    QUrl url(const QString &path) const override { return urlOf(scheme(), path); }
    CloudFile *device(const QString &path) override { return new GoogleFile(AppFolderBuild, m_flow.get(), url(path)); }
    void put(const QString &path, const QByteArray &content) override
    {
        // Entries hang on the identifier of their folder, not on a path, so the folder has to
        // exist before the document is put into it.
        m_google.addDocument(idOf(folderOf(path)), path.section(QLatin1Char('/'), -1), content);
    }
    bool contains(const QString &path) const override { return !idOf(path).isEmpty(); }
    // Drive allows several entries of the same name in one folder, so the result can be more than
    // 1, where contains() only says that there is one. A missing folder gives 0.
    int count(const QString &path) const override
    {
        const QString folder = idOf(folderOf(path));
        return folder.isEmpty() ? 0 : int(m_google.entriesNamed(folder, path.section(QLatin1Char('/'), -1)).size());
    }
    QByteArray stored(const QString &path) const override { return m_google.entry(idOf(path)).content; }
    FakeHttpServer *server() override { return &m_google.oauth().http(); }
    void setOverride(FakeHttpServer::Handler handler) override { m_google.setOverride(std::move(handler)); }
    QString scheme() const override { return QLatin1String(AppFolderBuild.scheme); }
    bool isDownload(const FakeHttpRequest &request) const override
    {
        // The slash at the end of the prefix matters: a listing asks for "/drive/v3/files" with a
        // query and does not match.
        return request.method == "GET" && request.path().startsWith(QLatin1String("/drive/v3/files/"));
    }
    bool isUpload(const FakeHttpRequest &request) const override
    {
        return request.path().startsWith(QLatin1String("/upload/"));
    }

private:
    // The identifier of the entry at the path; empty when there is none.
    QString idOf(const QString &path) const
    {
        // Goes down from the root one name at a time: "/docs/a" looks for "docs" in the root, then
        // for "a" in the folder found. The path "/" has no names and gives the root itself. Of
        // several entries with the same name the first is followed.
        QString id = QLatin1String(AppFolderBuild.rootId);
        for (const QString &name : path.mid(1).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QList<FakeGoogle::Entry> found = m_google.entriesNamed(id, name);
            if (found.isEmpty())
                return QString();
            id = found.constFirst().id;
        }
        return id;
    }

    // Declared before the flow, so it is destroyed after it: members go in reverse order, and the
    // flow does not outlast its server.
    FakeGoogle m_google;
    std::unique_ptr<OAuthGoogle> m_flow;
};

class HubicBackend : public ContractBackend
{
public:
    // The hubiC service gets the address of the object store, so m_store has to stay declared
    // before m_hubic. Both listen before the flow is made and granted.
    HubicBackend()
        : m_hubic(&m_store)
    {
        m_store.listen();
        m_hubic.listen();
        QSettings().setValue(QStringLiteral("hubic/oauth/apiUrl"), m_hubic.apiUrl().toString());
        O2SettingsStore(KeyText).setValue(QStringLiteral("hubic/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
        // With a day to go, the storage credentials do not come up for renewal during a test
        // unless signInAgainNext() brings that about.
        m_hubic.setStorageExpiry(QDateTime::currentDateTime().addDays(1));
        m_flow = std::make_unique<OAuthHubic>(scheme());
        m_flow->grant();
    }
    void reset() override
    {
        // Put back at each reset, because the Browser step of signInAgainNext() empties it.
        O2SettingsStore(KeyText).setValue(QStringLiteral("hubic/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
        m_store.setOverride(nullptr);
        m_store.clearObjects();
        m_store.clearRequests();
        m_store.putFolder(QStringLiteral("docs"));
    }
    QUrl url(const QString &path) const override { return urlOf(scheme(), path); }
    CloudFile *device(const QString &path) override { return new HubicFile(scheme(), m_flow.get(), url(path)); }
    // Object names have no leading slash: "/docs/a" is stored as "docs/a". The other accessors cut
    // the path in the same way.
    void put(const QString &path, const QByteArray &content) override { m_store.putObject(path.mid(1), content); }
    bool contains(const QString &path) const override { return m_store.contains(path.mid(1)); }
    QByteArray stored(const QString &path) const override { return m_store.object(path.mid(1)).data; }
    FakeHttpServer *server() override { return &m_store.http(); }
    void setOverride(FakeHttpServer::Handler handler) override { m_store.setOverride(std::move(handler)); }
    QString scheme() const override { return QStringLiteral("hubic"); }
    // Storage credentials due for renewal; the sign-in that renews them
    // waits at the step: for a token, for credentials, or for the user in
    // the browser, there being no refresh token.
    FakeHttpServer *signInAgainNext(SignInStep step) override
    {
        // The order matters. The grant fetches credentials with only 30 seconds left, which are
        // due for renewal at the next use. Then the expiry goes back to a day, so the credentials
        // of that renewal last and it happens once.
        m_hubic.setStorageExpiry(QDateTime::currentDateTime().addSecs(30));
        m_flow->grant();
        m_hubic.setStorageExpiry(QDateTime::currentDateTime().addDays(1));
        switch (step) {
        case SignInStep::TokenRefresh:
            m_hubic.oauth().queueTokenResponse(FakeHttpResponse::hang());
            // The answer is queued after the grant above. Queued earlier, it would be used up by
            // that grant, which would then wait itself.
            break;
        case SignInStep::Credentials:
            m_hubic.queueCredentialsResponse(FakeHttpResponse::hang());
            break;
        case SignInStep::Browser:
            O2SettingsStore(KeyText).setValue(QStringLiteral("hubic/refreshtoken"), QString());
            break;
        }
        // The server of the sign-in, not the object store that server() returns, since it is there
        // that the next request is to be awaited.
        return &m_hubic.oauth().http();
    }
    bool isDownload(const FakeHttpRequest &request) const override
    {
        // A listing carries a query, a request for an object does not.
        return request.method == "GET" && request.rawQuery().isEmpty();
    }
    bool isUpload(const FakeHttpRequest &request) const override { return request.method == "PUT"; }

private:
    FakeObjectStore m_store;
    FakeHubicService m_hubic;
    std::unique_ptr<OAuthHubic> m_flow;
};

// hubiC's device against a real object store on loopback, the fake hubiC
// API handing out its storage URL and token. Its flow keeps its tokens
// apart from the other hubiC back-end's.
class SwiftBackend : public ContractBackend
{
public:
    SwiftBackend()
        : m_swift(SwiftAccount::ofRunningStore(&m_unavailable))
    {
        // Without a running store the other members stay null and unavailable() gives the reason.
        // Such a back-end can be reset, but its devices and documents must not be used.
        if (!m_swift)
            return;
        m_hubic = std::make_unique<FakeHubicService>(m_swift->storageUrl(), m_swift->token());
        m_hubic->listen();
        QSettings().setValue(SwiftGroup + QLatin1String("/oauth/apiUrl"), m_hubic->apiUrl().toString());
        O2SettingsStore(KeyText).setValue(SwiftGroup + QLatin1String("/refreshtoken"),
                                          FakeOAuthServer::EarlierRefreshToken);
        m_flow = std::make_unique<OAuthHubic>(SwiftGroup);
        m_flow->grant();
    }
    QString unavailable() const override { return m_unavailable; }
    void reset() override
    {
        if (!m_swift)
            return;
        QString error;
        // The folder marker is written only when clearing has worked, and the store has to answer
        // 201 for it. reset() has no result to return, so a failure is only logged.
        if (!m_swift->clear(&error)
            || m_swift->put(QStringLiteral("docs"), QByteArray(), {{"Content-Type", "application/directory"}}).status
                   != 201)
            qWarning("The object store could not be reset: %s", qPrintable(error));
    }
    QUrl url(const QString &path) const override { return urlOf(scheme(), path); }
    CloudFile *device(const QString &path) override { return new HubicFile(scheme(), m_flow.get(), url(path)); }
    void put(const QString &path, const QByteArray &content) override { m_swift->put(path.mid(1), content); }
    bool contains(const QString &path) const override { return m_swift->head(path.mid(1)).status == 200; }
    QByteArray stored(const QString &path) const override { return m_swift->get(path.mid(1)).body; }
    // The same scheme as HubicBackend, because the device is the same; only the settings group of
    // the flow differs.
    QString scheme() const override { return QStringLiteral("hubic"); }

private:
    // Has to stay declared before m_swift: the initializer of m_swift gets its address and may
    // write the reason into it, so the string must already be constructed.
    QString m_unavailable;
    std::unique_ptr<SwiftAccount> m_swift;
    std::unique_ptr<FakeHubicService> m_hubic;
    std::unique_ptr<OAuthHubic> m_flow;
};

} // namespace

// Makes the back-end of the given name and passes its ownership to the caller. An unknown name
// gives a null pointer.
std::unique_ptr<ContractBackend> ContractBackend::create(const QString &name)
{
    std::unique_ptr<ContractBackend> backend;
    if (name == QLatin1String("memory"))
        backend = std::make_unique<MemoryBackend>();
    else if (name == QLatin1String("local"))
        backend = std::make_unique<LocalBackend>();
    else if (name == QLatin1String("drive"))
        backend = std::make_unique<DriveBackend>();
    else if (name == QLatin1String("hubic"))
        backend = std::make_unique<HubicBackend>();
    else if (name == QLatin1String("swift"))
        backend = std::make_unique<SwiftBackend>();
    // Called here and not in the constructors, so each back-end is handed out with an empty store
    // and its "docs" folder.
    if (backend)
        backend->reset();
    return backend;
}

// These are the names create() knows; a new back-end has to be added in both places, and in the
// lists below if it fits them.
QStringList ContractBackend::names()
{
    return {QStringLiteral("memory"), QStringLiteral("local"), QStringLiteral("drive"), QStringLiteral("hubic"),
            QStringLiteral("swift")};
}

QStringList ContractBackend::listingNames()
{
    return {QStringLiteral("memory"), QStringLiteral("drive"), QStringLiteral("hubic"), QStringLiteral("swift")};
}

// The back-ends with a fake server of their own, whose answers a test can replace through
// setOverride(). "swift" talks to a real store and offers neither server() nor setOverride(), so
// it is left out.
QStringList ContractBackend::remoteNames()
{
    return {QStringLiteral("drive"), QStringLiteral("hubic")};
}
