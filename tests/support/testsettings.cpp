// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testsettings.h"

#include <QCoreApplication>
#include <QSettings>

namespace {
// Points both settings formats at one folder, with the system scope in a subfolder so that
// fallback lookups stay inside it too. QSettings objects that already exist keep their old paths,
// so a TestSettings must be created before the code under test opens its settings.
void pointSettingsAt(const QString &path)
{
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, path);
        QSettings::setPath(format, QSettings::SystemScope, path + QLatin1String("/system"));
    }
}
}

TestSettings::TestSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("KorvanelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("QKorvanel"));
    pointSettingsAt(m_dir.path());
}

QString TestSettings::path() const
{
    return m_dir.path();
}

QString TestSettings::fileName() const
{
    return QSettings().fileName();
}
