#pragma once

#include <QString>

// Every outside address the program shows or opens from its help and about
// windows, kept together so that a distributor changes them in one place.
// The maker's addresses are placeholders under the reserved ".example" domain.
namespace AboutLinks {

// The support mailbox named in the about window's first line.
inline QString SupportEmail() { return QStringLiteral("support@talvoro.example"); }
// The forum page of common questions, the about window's last line.
inline QString ForumPage() { return QStringLiteral("https://forum.talvoro.example/faq.html"); }
// The maker's site, shown and opened by the about window's link.
inline QString MakerSite() { return QStringLiteral("https://www.talvoro.example/"); }
// The download page of iTools, the phone tool the help picture explains.
inline QString IToolsDownload() { return QStringLiteral("https://www.itools.cn/"); }

} // namespace AboutLinks
