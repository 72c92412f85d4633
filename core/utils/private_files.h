#pragma once

// Folders and files that only their owner may read: Norvale's data folder holds the session, the
// logs and the accounts file, so what Norvale creates there is owner-only whatever the umask.

#include <QFile>
#include <QString>

namespace norvale::core {

// Creates `folder` with its missing parents; each folder created here is owner-only (0700),
// whatever the umask. Folders that were there are left as they are. Returns whether `folder` is a
// folder afterwards.
bool makePrivateFolders(const QString& folder);

// The folder <base>/Norvale/<relative> (Norvale itself for an empty `relative`), made with
// makePrivateFolders; then Norvale and each of its folders on the way down to it are made
// owner-only as well, those from before included. Refused (false, nothing made or changed) when
// one of them is a link or a file (misplacedNorvaleFolder). Returns whether the folder is there.
bool makeNorvaleFolder(const QString& base, const QString& relative);

// The first of <base>/Norvale and its folders on the way down to <base>/Norvale/<relative> that is
// there but is no folder of our own: a link (to a folder elsewhere, say) or a file. Empty when
// each is a real folder or missing. Nothing of ours is ever read, written, moved or made
// owner-only through such a link.
QString misplacedNorvaleFolder(const QString& base, const QString& relative);

// Opens `file` (named already) with `mode`; a file created by this call is owner-only (0600),
// whatever the umask. A file that was there keeps its rights.
bool openPrivateFile(QFile& file, QIODevice::OpenMode mode);

} // namespace norvale::core
