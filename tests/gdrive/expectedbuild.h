// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef EXPECTEDBUILD_H
#define EXPECTEDBUILD_H

#include "googledrivebuild.h"

#include <QMetaType>
#include <QtTest>

// What the tests expect of each build of the Drive back-end.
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
Q_DECLARE_METATYPE(const ExpectedBuild *)

inline constexpr ExpectedBuild AppFolderExpected{"gdapp",         "https://www.googleapis.com/auth/drive.appfolder",
                                                 "appDataFolder", "appDataFolder",
                                                 "gdriveapp",     AppFolderBuild};
inline constexpr ExpectedBuild MyDriveExpected{
    "gdrive", "https://www.googleapis.com/auth/drive.file", "drive", "root", "gdrivefiles", MyDriveBuild};

// A test of the back-end or of its plug-ins runs each of its functions over
// both builds: its initTestCase_data() adds them as global rows, and
// expected() is the build of the row under way.
inline void addBuildRows()
{
    QTest::addColumn<const ExpectedBuild *>("build");
    QTest::newRow("gdriveapp") << &AppFolderExpected;
    QTest::newRow("gdrivefiles") << &MyDriveExpected;
}

inline const ExpectedBuild &expected()
{
    QFETCH_GLOBAL(const ExpectedBuild *, build);
    return *build;
}

#endif // EXPECTEDBUILD_H
