// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef EXPECTEDBUILD_H
#define EXPECTEDBUILD_H

#include "googledrivebuild.h"

// What the tests expect of the build they are compiled for.
struct ExpectedBuild
{
    const char *scheme;
    const char *scope;
    const char *space;
    const char *rootId;
    const char *plugin;
    // The build given to the back-end.
    const GoogleDriveBuild &build;
};

#ifdef KORVANEL_GDRIVE_APPFOLDER
inline constexpr ExpectedBuild Expected{"gdapp", "https://www.googleapis.com/auth/drive.appfolder",
                                        "appDataFolder", "appDataFolder", "gdriveapp", AppFolderBuild};
#else
inline constexpr ExpectedBuild Expected{"gdrive", "https://www.googleapis.com/auth/drive.file",
                                        "drive", "root", "gdrivefiles", MyDriveBuild};
#endif

#endif // EXPECTEDBUILD_H
