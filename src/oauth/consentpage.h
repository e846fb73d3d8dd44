// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CONSENTPAGE_H
#define CONSENTPAGE_H

#include <QString>
#include <QUrl>

#include <memory>

class QTemporaryFile;

// A private page that sends the browser on to a consent page. The browser
// is started with a command line that every local user can read: opened on
// this page, it shows there only the page's path, not the consent URL with
// its "state". The page is the user's alone (mode 0600, in the runtime
// folder, which only the user can enter) and goes with the object.
class ConsentPage
{
public:
    ConsentPage();
    ~ConsentPage();

    ConsentPage(const ConsentPage &) = delete;
    ConsentPage &operator=(const ConsentPage &) = delete;

    // Writes the page; false, with errorString() set, when there is no
    // private folder for it or it cannot be written.
    bool create(const QUrl &consentUrl);
    void remove();
    QUrl url() const;
    QString errorString() const { return m_error; }

private:
    static QString privateFolder(QString *error);

    std::unique_ptr<QTemporaryFile> m_file;
    QString m_error;
};

#endif // CONSENTPAGE_H
