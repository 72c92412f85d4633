#pragma once

// One running instance per machine and user: an flock'ed file in the instance folder. The folder is
// the value of QS_CORE_INSTANCE_DIR when set, otherwise "norvale" under XDG_RUNTIME_DIR, otherwise
// /tmp/norvale-<uid>. The lock is held for the life of the process; a second process is refused
// while the first runs, a second init in the same process is not.

#include <string>

namespace norvale::qs_core {

enum class InstanceLockResult { acquired, alreadyRunning, failed };

inline constexpr const char* kInstanceDirVariable = "QS_CORE_INSTANCE_DIR";

// Takes the lock once per process; later calls return `acquired` at once. `error` says why on
// failure.
InstanceLockResult acquireInstanceLock(std::string& error);

} // namespace norvale::qs_core
