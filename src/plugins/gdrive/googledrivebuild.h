// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef GOOGLEDRIVEBUILD_H
#define GOOGLEDRIVEBUILD_H

#include <QtGlobal>

// What the two Drive plug-ins differ in: each gives one of these to the one
// back-end. gdriveapp keeps the documents in the application's data folder,
// gdrivefiles in the user's drive.
struct GoogleDriveBuild
{
    // The provider's scheme, also the settings group of the tokens.
    const char *scheme;
    // The one OAuth scope token asked for.
    const char *scope;
    // The value of the listing's "spaces" query item.
    const char *space;
    // Drive's alias for the top folder of the space.
    const char *rootId;
    // The provider's display name, translated in the QObject context.
    const char *displayName;

    static constexpr char FolderMimeType[] = "application/vnd.google-apps.folder";
    // The type of every document that the back-end creates.
    static constexpr char DocumentMimeType[] = "application/qkorvanel";
};

inline constexpr GoogleDriveBuild AppFolderBuild{"gdapp", "https://www.googleapis.com/auth/drive.appfolder",
                                                 "appDataFolder", "appDataFolder",
                                                 QT_TRANSLATE_NOOP("QObject", "Google Drive (Privé QKorvanel)")};

inline constexpr GoogleDriveBuild MyDriveBuild{"gdrive", "https://www.googleapis.com/auth/drive.file", "drive", "root",
                                               QT_TRANSLATE_NOOP("QObject", "Google Drive (Mon Drive)")};

#endif // GOOGLEDRIVEBUILD_H
