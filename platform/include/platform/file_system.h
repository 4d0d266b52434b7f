// Files by name: replacing, deleting, their permissions.
// Names are 8-bit texts: bytes on POSIX, the ANSI code page on Windows,
// where the calls below are the wide ones.
#ifndef VORN_PLATFORM_FILE_SYSTEM_H_
#define VORN_PLATFORM_FILE_SYSTEM_H_

#include <cstdio>
#include <string>

namespace vorn_platform {

// Renames `from` over `to`, replacing the file there in one step, a
// read-only one too (as rename() does on POSIX; on Windows its attribute is
// lifted for the move). False with errno set.
bool replaceFile(const std::string& from, const std::string& to);

// Like replaceFile(), for a `to` whose contents no crash needs to keep (a
// working file of the caller's, an archive with nothing in it). On Linux the two names are
// exchanged (renameat2() with RENAME_EXCHANGE) and the old file, now at
// `from`, is removed: ext4 writes a file's data out before a rename that
// replaces another file, so that a crash cannot leave an empty file where a
// document was, and for a file of hundreds of megabytes that write-out
// costs a tenth of the time taken to make it. Elsewhere, and where the
// filesystem cannot exchange names or nothing is at `to`, it is
// replaceFile(). False with errno set.
bool replaceWorkingFile(const std::string& from, const std::string& to);

// Removes the file at `path`; a link is removed, not what it points to. A
// directory, even an empty one, is refused and left in place (std::remove()
// would delete an empty one on POSIX). False with errno set.
bool deleteFile(const std::string& path);

// Gives the open `file` the permission bits of the file at `existing`, so the
// file written to replace it keeps them. Does nothing when nothing is at
// `existing`, and nothing on Windows, whose only such bit is the read-only
// flag (and a read-only file cannot be replaced by a rename anyway).
void keepPermissions(const std::string& existing, std::FILE* file);

// Makes every file the process creates from now on private to its owner (a
// umask of 077), so that a file written to replace another shows nothing
// before it is given the other's permissions. Returns the permission bits an
// ordinary new file got until now (0666 less the former umask). Windows,
// whose files have no such bits: changes nothing and returns 0666.
unsigned makeNewFilesPrivate();

// Gives the file at `path` the permission bits `mode`. Windows: does
// nothing. False with errno set.
bool setPermissions(const std::string& path, unsigned mode);

// Gives the file at `replacement` the group and the permission bits of the
// file at `existing` (following links), so that it may take its place. The
// group goes first, as a change of group clears the set-group-ID bit. Where
// the group cannot be given (one the user is not a member of), the group's
// bits are not given either: they would grant a different group access.
// Windows: gives it the attributes a user sets (read-only, hidden, system,
// archive, not content-indexed) instead. False with errno set when
// `existing` cannot be looked at or the bits cannot be set.
bool keepAccess(const std::string& existing, const std::string& replacement);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_FILE_SYSTEM_H_
