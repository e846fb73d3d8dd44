// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef OAUTHHUBIC_H
#define OAUTHHUBIC_H

#include "browsersignin.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkReply;

// Sign-in of the hubiC storage: the browser sign-in with a redirect to
// localhost:8080, then the storage credentials (object storage endpoint and
// token) fetched from the account interface with the access token. A
// sign-in ends once the credentials are there.
class OAuthHubic : public BrowserSignIn
{
    Q_OBJECT

public:
    // The scheme names the token-store keys and the settings ("hubic").
    explicit OAuthHubic(const QString &scheme, QObject *parent = nullptr);

    // Signs in again when the storage token is about to expire, then hands
    // out the storage endpoint (account URL + "/default") and token.
    void authenticate(QString &endpoint, QString &token);

    static constexpr quint16 RedirectPort = 8080;

Q_SIGNALS:
    // The storage credentials are available. Kept for the host: nothing in
    // the plug-ins connects it.
    void connected();

public Q_SLOTS:
    // Fetches the storage credentials.
    void onAuthenticated();

protected:
    void continueAfterTokens() override;
    void tokenRequestFailed(QNetworkReply::NetworkError error, const QString &errorText) override;
    void signInEnded() override;

private:
    void onCredentialsReply(QNetworkReply *reply);

    QString m_storageEndpoint;
    QString m_storageToken;
    QDateTime m_storageExpires;
    QUrl m_credentialsUrl;
    QPointer<QNetworkReply> m_credentialsReply;
};

#endif // OAUTHHUBIC_H
