#pragma once

#include "core/appversion.h"
#include "core/settingsfile.h"

#include <QByteArray>
#include <QString>

// Host (and optional :port) of the update server, chosen when building; the
// default host is in the reserved ".invalid" domain and never resolves.
#ifndef TALVORO_UPDATE_SERVER
#define TALVORO_UPDATE_SERVER "update.talvoro.invalid"
#endif

// The program's own version code; a description announcing a greater one
// means a newer release exists.
constexpr int AppVersionCode = TALVORO_VERSION_CODE;

// The section "UpdateInfo" of an update description, each key with the value
// it has when the file does not give a usable one.
struct UpdateInfo
{
    int AppVerCode = 0;
    QString upUrl;                                // download page
    QString Quit = QStringLiteral("no");          // "yes": end the program after the notice
    QString adpic;                                // banner picture address
    QString adurl;                                // banner link
    int adheight = 45;                            // banner strip height
    QString Uptip;                                // what changed
};

// Reads a description file as the settings file is read (names without regard
// to case, values trimmed and unquoted, at most 2047 characters) with integers
// in decimal or in hexadecimal after "0x", "0X" or "$". UTF-8 with or without
// a byte-order mark, UTF-16 with one, and GB18030 are understood. A missing or
// unreadable file gives the defaults.
UpdateInfo ReadUpdateInfo(const QString &fileName);
UpdateInfo ParseUpdateInfo(const QByteArray &bytes);

// A newer release than this program is announced.
bool IsNewerVersion(const UpdateInfo &info);
// The notice telling the user about it ("\r" separates its lines).
QString UpdateNotice(const UpdateInfo &info);

// The banner picture's file name: what follows the address's last "/" (the
// whole value when it has none, nothing when it ends in one).
QString BannerFileName(const QString &adPicUrl);

// The update check was built in: a build with an empty TALVORO_UPDATE_SERVER
// has none.
constexpr bool UpdateCheckBuiltIn = sizeof(TALVORO_UPDATE_SERVER) > 1;
// Whether the window checks for updates at start: built in, and not switched
// off by "Global"/"CheckUpdate"=0 in the settings file (default on).
bool UpdateCheckWanted(const TSettingsFile &settings);

// The address the update description is fetched from: the folder "/wx/update/"
// of the update server chosen when the program was built.
QString UpdateAddress();
// Points the update check somewhere else (tests use a server on 127.0.0.1);
// an empty text restores the built-in address.
void SetUpdateAddress(const QString &address);
