// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "consentpage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ConsentPage", text);
}

QByteArray pageFor(const QUrl &consentUrl)
{
    // The encoded URL is plain ASCII, so Latin-1 loses nothing. Escaping keeps a quote from ending
    // the attribute and turns "a=1&b=2" into "a=1&amp;b=2", which the browser reads back as the
    // original.
    const QByteArray target = QString::fromLatin1(consentUrl.toEncoded()).toHtmlEscaped().toLatin1();
    // The refresh moves on after 0 seconds; the link in the body serves a browser that does not
    // follow it.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
           "<meta name=\"referrer\" content=\"no-referrer\">"
           "<meta http-equiv=\"refresh\" content=\"0;url="
           + target
           + "\">"
             "<title>"
           + tr("Connexion").toHtmlEscaped().toUtf8()
           + "</title></head>\n"
             "<body><p><a href=\""
           + target + "\">" + tr("Continuer vers la page de connexion").toHtmlEscaped().toUtf8()
           + "</a></p></body></html>\n";
}

} // namespace

ConsentPage::ConsentPage() = default;

ConsentPage::~ConsentPage() = default;

// The runtime folder, when it is a folder of the user's that no one else
// can enter.
QString ConsentPage::privateFolder(QString *error)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    struct stat status;
    // lstat() does not follow a symbolic link, so a link in the folder's place fails S_ISDIR. Mode
    // 0700 passes; 0750 does not, as 0750 & 077 leaves 050.
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        *error = tr("Aucun dossier privé n'est disponible pour ouvrir la page de connexion "
                    "(dossier d'exécution : « %1 »).")
                     .arg(QDir::toNativeSeparators(folder));
        return QString();
    }
    return folder;
}

bool ConsentPage::create(const QUrl &consentUrl)
{
    // Dropped first, so that after a failure url() is empty instead of naming an earlier page.
    remove();
    m_error.clear();
    const QString folder = privateFolder(&m_error);
    if (folder.isEmpty())
        return false;
    // Made afresh, owner-only, under a name no one can guess.
    auto file = std::make_unique<QTemporaryFile>(folder + QLatin1String("/korvanel-signin-XXXXXX.html"));
    const QByteArray page = pageFor(consentUrl);
    // flush() brings out a write error, such as a full disk, while it can still be reported.
    if (!file->open() || file->write(page) != page.size() || !file->flush()) {
        m_error = tr("La page de connexion n'a pas pu être écrite : %1").arg(file->errorString());
        return false;
    }
    // Closing keeps the file on disk; it goes when its QTemporaryFile is destroyed, so m_file must
    // outlive the browser's reading.
    file->close();
    m_file = std::move(file);
    return true;
}

void ConsentPage::remove()
{
    m_file.reset();
}

QUrl ConsentPage::url() const
{
    return m_file ? QUrl::fromLocalFile(m_file->fileName()) : QUrl();
}
