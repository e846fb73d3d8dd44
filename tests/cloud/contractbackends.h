// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CONTRACTBACKENDS_H
#define CONTRACTBACKENDS_H

#include "fakehttpserver.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

class CloudFile;

// A back-end under the device contract: its device over a stand-in for its
// storage, into which documents are put and looked at directly. Paths begin
// with "/"; the storage always holds the folder /docs.
class ContractBackend
{
public:
    virtual ~ContractBackend() = default;

    // Why the back-end cannot be tested in this run; empty when it can.
    virtual QString unavailable() const { return QString(); }
    // Empties the storage, but for /docs.
    virtual void reset() = 0;
    virtual QUrl url(const QString &path) const = 0;
    // A new device on the path, owned by the caller.
    virtual CloudFile *device(const QString &path) = 0;
    virtual void put(const QString &path, const QByteArray &content) = 0;
    virtual bool contains(const QString &path) const = 0;
    // How many documents the path names: more than one where a service
    // allows several of one name.
    virtual int count(const QString &path) const { return contains(path) ? 1 : 0; }
    virtual QByteArray stored(const QString &path) const = 0;
    // Whether the device lists folders.
    virtual bool lists() const { return true; }

    // The service that a remote back-end's requests reach, null for the
    // others. The override answers the requests first: any answer with a
    // status other than 0 is taken.
    virtual FakeHttpServer *server() { return nullptr; }
    virtual void setOverride(FakeHttpServer::Handler) {}
    virtual QString scheme() const = 0;
    // The step of a sign-in that waits for good.
    enum class SignInStep {
        TokenRefresh,
        Credentials,
        Browser
    };
    // A back-end whose device signs in within its operations: the next
    // request signs in again first, against the server returned, and the
    // sign-in waits at the step. Null for the others. reset() lets the next
    // sign-in through.
    virtual FakeHttpServer *signInAgainNext(SignInStep) { return nullptr; }
    virtual bool isDownload(const FakeHttpRequest &) const { return false; }
    virtual bool isUpload(const FakeHttpRequest &) const { return false; }

    // Every back-end by its row name; "swift" is hubiC's against the real
    // object store. The remote ones sign in to their fakes through the
    // application's settings, which must be a test's own, while a browser
    // that opens nothing stands by.
    static std::unique_ptr<ContractBackend> create(const QString &name);
    static QStringList names();
    // Those that list folders.
    static QStringList listingNames();
    // Those whose requests reach a fake, which can hold them back.
    static QStringList remoteNames();
};

#endif // CONTRACTBACKENDS_H
