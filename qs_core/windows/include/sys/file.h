#pragma once

// flock of the stand-in core, on Windows: LockFileEx on the whole file, released with the handle.

#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8

int flock(int fd, int operation);
