#pragma once

#include <QString>
#include <QtGlobal>

// Limits of one download. The defaults suit the update description and the
// banner picture, which are small; tests shorten them.
struct DownloadOptions
{
    int connectTimeoutMs = 15000;              // until the request has gone out
    int totalTimeoutMs = 60000;                // the whole transfer, redirects included
    qint64 maxBytes = 4 * 1024 * 1024;         // a longer body is refused
    int maxRedirects = 15;
};

// Fetches an http:// or https:// address with a GET (redirects followed) and
// writes the whole body to fileName in one piece, replacing any file there.
// False when the transfer fails, times out, is too large, ends in an error
// status, or the file cannot be written; then no file is written at all.
// Never throws, keeps no state between calls, and works on any thread (it runs
// a local event loop on the calling thread). The program calls it only from
// its online workers' own threads, where that loop serves the transfer and
// nothing of the window's; never call it on the window's thread.
bool DownloadToFile(const QString &address, const QString &fileName);
bool DownloadToFile(const QString &address, const QString &fileName, const DownloadOptions &options);

// Ends every download under way on any thread (each returns false soon after)
// and refuses every later one. Called once when the program shuts down.
void AbortAllDownloads();
