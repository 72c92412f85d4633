#pragma once

// A restore is written to a staging folder beside the user's folder, `<data>/<userId>.restore`,
// and only takes effect at the next init: a staging folder with its completion marker is swapped in
// for the user's folder (which is kept as `<userId>.previous` until the restored database has
// opened, and put back when it does not); one without the marker is discarded. A swap that a dead
// process left half done is finished or undone first.

#include <filesystem>
#include <functional>
#include <string>

namespace norvale::qs_core {

class ApiObject;

namespace restore_staging {

inline constexpr const char* kCompleteMarker = "complete";

std::filesystem::path stagingFolder(const std::filesystem::path& dataRoot, const std::string& userId);
std::filesystem::path previousFolder(const std::filesystem::path& dataRoot, const std::string& userId);
// Where a restore is written before it is complete (`<userId>.restore.part`); one left by a dead
// process is removed at the next init.
std::filesystem::path partialStagingFolder(const std::filesystem::path& dataRoot, const std::string& userId);

// The folder that holds the users' folders, for an API object.
std::filesystem::path dataRootOf(ApiObject& api);

// Applies the restores staged under `dataRoot` (none of a user whose database an API object of this
// process has open). `beforeSwap` runs once before the first swap (the caller drops the stored
// session there). True when a restore was swapped in.
bool applyStagedRestores(const std::filesystem::path& dataRoot, const std::function<void()>& beforeSwap);

} // namespace restore_staging

} // namespace norvale::qs_core
