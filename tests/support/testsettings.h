// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef TESTSETTINGS_H
#define TESTSETTINGS_H

#include <QString>
#include <QTemporaryDir>

// Gives a test its own application settings: while the object lives, every
// default QSettings reads and writes a file in a fresh temporary folder.
class TestSettings
{
public:
    TestSettings();

    TestSettings(const TestSettings &) = delete;
    TestSettings &operator=(const TestSettings &) = delete;

    QString path() const;
    QString fileName() const;

private:
    QTemporaryDir m_dir;
};

#endif // TESTSETTINGS_H
