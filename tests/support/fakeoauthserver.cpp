// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakeoauthserver.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <utility>

namespace {

// Keeps a '&', '=' or '#' inside a code or state from being read as part of the redirect URL's own
// syntax.
QByteArray encoded(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

// The parameters of a query or a form body as a server reads them ("+" is
// a blank); the name of one sent twice goes to *twice.
QHash<QString, QString> parametersOf(const QByteArray &encodedItems, QString *twice)
{
    QHash<QString, QString> parameters;
    const QList<QByteArray> items = encodedItems.split('&');
    for (QByteArray item : items) {
        if (item.isEmpty())
            continue;
        // Done before the percent-decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a
        // b+c".
        item.replace('+', ' ');
        const qsizetype equal = item.indexOf('=');
        const QString name = QUrl::fromPercentEncoding(item.left(equal));
        // The later value replaces the earlier: "client_id=a&client_id=b" gives b, with *twice set
        // to client_id. Callers that care must check *twice before they use the values.
        if (parameters.contains(name))
            *twice = name;
        parameters.insert(name, equal < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(equal + 1)));
    }
    return parameters;
}

// RFC 7636, 4.6.
bool verifierMatches(const QString &verifier, const QString &challenge, const QString &method)
{
    if (method == QLatin1String("plain"))
        return verifier == challenge;
    // Any method other than "plain" is taken as S256. The 32-byte digest makes 43 characters of
    // unpadded base64url; with padding or the ordinary alphabet it would not equal the challenge a
    // client sends.
    const QByteArray hash = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
           == challenge;
}

// The tokens of a token reply, JSON or form.
QHash<QString, QString> tokensOf(const FakeHttpResponse &response)
{
    QHash<QString, QString> tokens;
    // A body that is not a JSON object gives an empty object here, and is then read as a form.
    const QJsonObject object = QJsonDocument::fromJson(response.body).object();
    if (!object.isEmpty()) {
        // toString() gives an empty string for a value that is not a string, such as a numeric
        // expires_in. That does no harm to rememberTokens(), which looks at the two tokens alone.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            tokens.insert(it.key(), it.value().toString());
        return tokens;
    }
    QString twice;
    return parametersOf(response.body, &twice);
}

} // namespace

const QString FakeOAuthServer::EarlierRefreshToken = QStringLiteral("stored-refresh");

// The earlier refresh token counts as issued from the start, so a refresh request with it is
// accepted without any sign-in before.
FakeOAuthServer::FakeOAuthServer(QObject *parent)
    : QObject(parent)
    , m_refreshTokens({EarlierRefreshToken})
{
}

bool FakeOAuthServer::listen(const QString &authorizationPath, const QString &tokenPath)
{
    m_authorizationPath = authorizationPath;
    m_tokenPath = tokenPath;
    // Routes are tried in the order added, so one that a test puts on http() before this call goes
    // ahead of these two.
    m_http.on("GET", authorizationPath, [this](const FakeHttpRequest &request) { return authorize(request); });
    m_http.on("POST", tokenPath, [this](const FakeHttpRequest &request) { return token(request); });
    return m_http.listen();
}

QUrl FakeOAuthServer::authorizationUrl() const
{
    // The port is part of the base URL, so this and tokenUrl() are to be called after listen().
    return baseUrl().resolved(QUrl(m_authorizationPath));
}

QUrl FakeOAuthServer::tokenUrl() const
{
    return baseUrl().resolved(QUrl(m_tokenPath));
}

void FakeOAuthServer::setCode(const QString &code)
{
    m_code = code;
    // Makes the next authorization hand out this code as it stands; issueCode() would otherwise
    // add a suffix to it. Codes issued before stay known.
    m_codeIssued = false;
}

void FakeOAuthServer::queueTokenResponse(const FakeHttpResponse &response)
{
    m_tokenResponses.append(response);
}

void FakeOAuthServer::clearTokenResponses()
{
    m_tokenResponses.clear();
}

void FakeOAuthServer::clearRecords()
{
    m_authorizationRequests.clear();
    m_tokenRequests.clear();
    m_refusals.clear();
    // The HTTP server keeps its own list of the same requests, which is emptied along with these.
    // Queued token replies, codes and tokens stay.
    m_http.clear();
}

FakeHttpResponse FakeOAuthServer::goodTokens(const QString &accessToken, const QString &refreshToken, int expiresIn)
{
    QJsonObject object{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                       {QStringLiteral("expires_in"), expiresIn}};
    // An empty refreshToken leaves the member out altogether, as in a reply that grants no new
    // refresh token.
    if (!refreshToken.isEmpty())
        object.insert(QStringLiteral("refresh_token"), refreshToken);
    return FakeHttpResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeHttpResponse FakeOAuthServer::tokenError(int status, const QByteArray &error)
{
    // The error text goes into the JSON unescaped, so it must be a plain word such as
    // invalid_grant.
    return FakeHttpResponse::json("{\"error\":\"" + error + "\"}", status);
}

QUrl FakeOAuthServer::refusingUrl(const QString &path)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() would be 0. The system chose this port as
    // free, and closing the probe leaves nobody listening on it.
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

FakeHttpResponse FakeOAuthServer::authorize(const FakeHttpRequest &request)
{
    // Recorded before any check, so requests answered with 400 are listed too.
    m_authorizationRequests.append(request);
    QString twice;
    const Parameters parameters = parametersOf(request.rawQuery(), &twice);
    const QString redirectUri = parameters.value(QStringLiteral("redirect_uri"));
    // Nowhere to send the user back to: the server shows its own page.
    if (redirectUri.isEmpty() || !twice.isEmpty())
        return FakeHttpResponse::text("bad authorization request", 400);

    QString state = parameters.value(QStringLiteral("state"));
    // The state "xyz" goes back as "xyz-other", and an absent one as "-other", so it differs from
    // the request's in either case.
    if (m_consent == WrongState || m_consent == RefuseWithWrongState)
        state += QStringLiteral("-other");
    QByteArray location = redirectUri.toUtf8();
    // A redirect URI with a query of its own is extended: "/cb?x=1" becomes "/cb?x=1&code=...",
    // and "/cb" becomes "/cb?code=...".
    location += redirectUri.contains(QLatin1Char('?')) ? '&' : '?';
    // A refusal does not reach issueCode(), so a code given with setCode() stays for the next
    // authorization that is granted.
    if (m_consent == Refuse || m_consent == RefuseWithWrongState)
        location += "error=access_denied";
    else
        location += "code=" + encoded(issueCode(parameters));
    location += "&state=" + encoded(state);
    return FakeHttpResponse::empty(302).withHeader("Location", location);
}

QString FakeOAuthServer::issueCode(const Parameters &authorization)
{
    // section() drops the suffix of the code before, so suffixes do not pile up: "code-1" is
    // followed by "code-1~1" and "code-1~2". setCode() does not reset the counter, so after these
    // a new code "x" is followed by "x~3".
    if (m_codeIssued)
        m_code = m_code.section(QLatin1Char('~'), 0, 0) + QLatin1Char('~') + QString::number(++m_codesIssued);
    m_codeIssued = true;
    // Keeps what the token request must repeat or prove. A code issued again under the same name
    // replaces its entry and is unused once more. A challenge without a method counts as plain,
    // the default of RFC 7636.
    m_codes.insert(m_code, {authorization.value(QStringLiteral("redirect_uri")),
                            authorization.value(QStringLiteral("client_id")),
                            authorization.value(QStringLiteral("code_challenge")),
                            authorization.value(QStringLiteral("code_challenge_method"), QStringLiteral("plain"))});
    return m_code;
}

FakeHttpResponse FakeOAuthServer::token(const FakeHttpRequest &request)
{
    m_tokenRequests.append(request);
    QString twice;
    const Parameters parameters = parametersOf(request.body, &twice);
    // A repeated parameter is refused before refusalOf() is called, since it is unclear which
    // value to check. The code in such a request is therefore not used up.
    const QString refusal = twice.isEmpty() ? refusalOf(parameters) : twice + QStringLiteral(" sent twice");
    if (!refusal.isEmpty()) {
        m_refusals.append(refusal);
        qInfo("The fake authorization server refused a token request: %s", qPrintable(refusal));
        const bool malformed = !twice.isEmpty();
        return FakeHttpResponse::json("{\"error\":\"" + QByteArray(malformed ? "invalid_request" : "invalid_grant")
                                          + "\",\"error_description\":\"" + refusal.toUtf8() + "\"}",
                                      400);
    }
    // Only an accepted request gets here, so a refused one takes nothing from the queue.
    const FakeHttpResponse response = m_tokenResponses.isEmpty() ? goodTokens() : m_tokenResponses.takeFirst();
    // Remembered before the reply leaves, so the client's next refresh request finds its token
    // known.
    rememberTokens(response);
    return response;
}

QString FakeOAuthServer::refusalOf(const Parameters &parameters)
{
    const QString grantType = parameters.value(QStringLiteral("grant_type"));
    if (grantType == QLatin1String("authorization_code"))
        return codeRefusal(parameters);
    if (grantType != QLatin1String("refresh_token"))
        return QStringLiteral("grant type \"%1\"").arg(grantType);
    // The token is not removed when used: the same refresh token is accepted again and again.
    if (!m_refreshTokens.contains(parameters.value(QStringLiteral("refresh_token"))))
        return QStringLiteral("unknown refresh token \"%1\"").arg(parameters.value(QStringLiteral("refresh_token")));
    return QString();
}

// RFC 6749, 4.1.3, and RFC 7636, 4.6.
QString FakeOAuthServer::codeRefusal(const Parameters &parameters)
{
    const QString code = parameters.value(QStringLiteral("code"));
    // The entry itself is needed, not a copy, because the next check marks it as used. A request
    // refused for a wrong verifier thus spends the code, and a second try with the right one is
    // told "used before".
    const auto issued = m_codes.find(code);
    if (issued == m_codes.end())
        return QStringLiteral("unknown code \"%1\"").arg(code);
    // A code serves one request, whatever its outcome.
    if (std::exchange(issued->used, true))
        return QStringLiteral("code \"%1\" used before").arg(code);
    // The comparison is exact, character for character after decoding. authorize() issues no code
    // for an empty redirect_uri, so the stored one has a value.
    if (!parameters.contains(QStringLiteral("redirect_uri"))
        || parameters.value(QStringLiteral("redirect_uri")) != issued->redirectUri)
        return QStringLiteral("redirect URI \"%1\", the authorization's being \"%2\"")
            .arg(parameters.value(QStringLiteral("redirect_uri")), issued->redirectUri);
    // The id is read from the form body alone. One missing from both requests compares as equal.
    if (parameters.value(QStringLiteral("client_id")) != issued->clientId)
        return QStringLiteral("client \"%1\", the authorization's being \"%2\"")
            .arg(parameters.value(QStringLiteral("client_id")), issued->clientId);
    const bool verified = parameters.contains(QStringLiteral("code_verifier"));
    // An empty challenge means that the authorization did not use PKCE. A verifier is then refused
    // too, which shows a client that forgot to send its challenge.
    if (issued->challenge.isEmpty())
        return verified ? QStringLiteral("a PKCE verifier, where no challenge was asked") : QString();
    if (!verifierMatches(parameters.value(QStringLiteral("code_verifier")), issued->challenge, issued->challengeMethod))
        return QStringLiteral("a PKCE verifier that does not match the challenge");
    return QString();
}

void FakeOAuthServer::rememberTokens(const FakeHttpResponse &response)
{
    // Error replies, hung or closed connections and streams grant nothing, whatever their body
    // holds.
    if (response.action != FakeHttpResponse::Reply || response.status != 200)
        return;
    const QHash<QString, QString> tokens = tokensOf(response);
    if (!tokens.value(QStringLiteral("access_token")).isEmpty())
        m_accessTokens.insert(tokens.value(QStringLiteral("access_token")));
    // An empty token must stay out of the set: a refresh request without its refresh_token
    // parameter looks up the empty string and would be accepted.
    if (!tokens.value(QStringLiteral("refresh_token")).isEmpty())
        m_refreshTokens.insert(tokens.value(QStringLiteral("refresh_token")));
}
