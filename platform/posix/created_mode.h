#pragma once
// The permissions a file created with a mode in a directory gets: the directory's default ACL
// with that mode applied, or the mode less the umask. For a new file that was made private and
// is to look, once complete, as if it had been created with that mode.
#include <sys/types.h>

// Gives the file open as file what a file created in the directory open as directory with mode
// would have got. Returns 0 or the errno.
int CreatedModeApply(int directory, int file, mode_t mode);
