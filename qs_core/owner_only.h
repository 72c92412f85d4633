#pragma once

// Folders and files of the core that only their owner may read, whatever the umask: the databases
// hold the stored session and the device keys.

#include <string>

namespace norvale::qs_core {

// Creates `dir` with its missing parents, each folder created here owner-only (0700). Folders that
// were there are left as they are. Returns false, with `error`, when `dir` is no folder afterwards.
bool makeOwnerOnlyFolders(const std::string& dir, std::string& error);

// Creates the file at `path` owner-only (0600) when it is missing, and makes a regular file that
// was there owner-only too. A link there is neither followed nor changed; failures are left to the
// file's real user to find.
void makeOwnerOnlyFile(const std::string& path);

} // namespace norvale::qs_core
