// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef TINYICONTHEME_H
#define TINYICONTHEME_H

#include <QStringList>
#include <QTemporaryDir>

// An icon theme of a few plain icons, installed as the current theme while
// the object lives.
class TinyIconTheme
{
public:
    explicit TinyIconTheme(const QStringList &iconNames);
    ~TinyIconTheme();

    TinyIconTheme(const TinyIconTheme &) = delete;
    TinyIconTheme &operator=(const TinyIconTheme &) = delete;

    bool isValid() const;

private:
    QTemporaryDir m_dir;
    QStringList m_previousSearchPaths;
    QString m_previousTheme;
    bool m_valid = false;
};

#endif // TINYICONTHEME_H
