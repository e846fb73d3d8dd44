#ifndef GOOGLEDRIVEBUILD_H
#define GOOGLEDRIVEBUILD_H

#include <QtGlobal>

// The constants in which the two Drive builds differ. The sources are
// compiled once with KORVANEL_GDRIVE_APPFOLDER (documents in the
// application's data folder) and once without (documents in the user's
// drive).
namespace GoogleDriveBuild {

#ifdef KORVANEL_GDRIVE_APPFOLDER
inline constexpr char scope[] = "https://www.googleapis.com/auth/drive.appfolder";
inline constexpr char space[] = "appDataFolder";
inline constexpr char rootId[] = "appDataFolder";
inline constexpr char scheme[] = "gdapp";
inline constexpr char displayName[] = QT_TRANSLATE_NOOP("QObject", "Google Drive (Privé QKorvanel)");
#else
inline constexpr char scope[] = "https://www.googleapis.com/auth/drive.file";
inline constexpr char space[] = "drive";
inline constexpr char rootId[] = "root";
inline constexpr char scheme[] = "gdrive";
inline constexpr char displayName[] = QT_TRANSLATE_NOOP("QObject", "Google Drive (Mon Drive)");
#endif

inline constexpr char folderMimeType[] = "application/vnd.google-apps.folder";

} // namespace GoogleDriveBuild

#endif // GOOGLEDRIVEBUILD_H
