// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tinyicontheme.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>

namespace {
const QString ThemeName = QStringLiteral("tiny");
}

TinyIconTheme::TinyIconTheme(const QStringList &iconNames)
    : m_previousSearchPaths(QIcon::themeSearchPaths())
    , m_previousTheme(QIcon::themeName())
{
    const QDir theme(m_dir.filePath(ThemeName));
    if (!m_dir.isValid() || !theme.mkpath(QStringLiteral("16x16")))
        return;

    QFile index(theme.filePath(QStringLiteral("index.theme")));
    if (!index.open(QIODevice::WriteOnly))
        return;
    index.write("[Icon Theme]\nName=tiny\nDirectories=16x16\n\n[16x16]\nSize=16\nType=Fixed\n");
    index.close();

    QImage image(16, 16, QImage::Format_ARGB32);
    int hue = 0;
    for (const QString &name : iconNames) {
        image.fill(QColor::fromHsv(hue, 200, 200));
        // Hues run 0, 67, 134 and so on, wrapping at 360, so neighbouring icons differ in colour.
        hue = (hue + 67) % 360;
        if (!image.save(theme.filePath(QStringLiteral("16x16/%1.png").arg(name))))
            return;
    }

    QIcon::setThemeSearchPaths({m_dir.path()});
    QIcon::setThemeName(ThemeName);
    m_valid = true;
}

TinyIconTheme::~TinyIconTheme()
{
    QIcon::setThemeSearchPaths(m_previousSearchPaths);
    QIcon::setThemeName(m_previousTheme);
}

bool TinyIconTheme::isValid() const
{
    return m_valid;
}
