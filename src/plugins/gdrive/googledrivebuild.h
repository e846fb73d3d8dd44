// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef GOOGLEDRIVEBUILD_H
#define GOOGLEDRIVEBUILD_H

#include <QtGlobal>

// The constants in which the two Drive builds differ. The sources are
// compiled once with KORVANEL_GDRIVE_APPFOLDER (documents in the
// application's data folder) and once without (documents in the user's
// drive).
namespace GoogleDriveBuild {

#ifdef KORVANEL_GDRIVE_APPFOLDER
inline constexpr char Scope[] = "https://www.googleapis.com/auth/drive.appfolder";
inline constexpr char Space[] = "appDataFolder";
inline constexpr char RootId[] = "appDataFolder";
inline constexpr char Scheme[] = "gdapp";
inline constexpr char DisplayName[] = QT_TRANSLATE_NOOP("QObject", "Google Drive (Privé QKorvanel)");
#else
inline constexpr char Scope[] = "https://www.googleapis.com/auth/drive.file";
inline constexpr char Space[] = "drive";
inline constexpr char RootId[] = "root";
inline constexpr char Scheme[] = "gdrive";
inline constexpr char DisplayName[] = QT_TRANSLATE_NOOP("QObject", "Google Drive (Mon Drive)");
#endif

inline constexpr char FolderMimeType[] = "application/vnd.google-apps.folder";
// The type of every document that the back-end creates.
inline constexpr char DocumentMimeType[] = "application/qkorvanel";

} // namespace GoogleDriveBuild

#endif // GOOGLEDRIVEBUILD_H
