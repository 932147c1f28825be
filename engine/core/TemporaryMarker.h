#pragma once

#include "core/FileHandle.h"

#include <string>

namespace PxaUtils {

// The proof that a temporary file or folder is this program's own, so that a
// leftover sweep removes nothing it did not make, whatever its name.
//
// The marker is the extended attribute "user.parcelix.temporary" holding the
// boot id, set on the open item before it gets its temporary name (an
// unnamed file: O_TMPFILE, the marker, then linkat) or right after it was
// created under that name (while its lock is held). Where the file system
// takes no user attributes (tmpfs on Debian 12's kernel, vfat, some NFS), the
// marker is an entry of that name in the hidden folder
// ".parcelix-temporaries" beside the item, holding its inode number and the
// boot id; the entry goes with the marker, the folder once it is empty.
// Whoever holds the item removes the marker when the item is gone or has
// become the user's (renamed to a final name).
namespace TemporaryMarker {

// The attribute's name and the fallback folder's name.
inline constexpr const char* Attribute = "user.parcelix.temporary";
inline constexpr const char* Folder = ".parcelix-temporaries";

// Marks `item` (open), which is or will be named `name` in `folder`. False
// (errno set) when neither kind of marker can be made; the item then stays
// unmarked, so no sweep ever removes it. EEXIST: a fallback entry of that
// name exists already, so the name is in use; the caller picks another.
bool mark(NativeHandle folder, const std::string& name, NativeHandle item);

// Takes the marker off: from `item` when it is open (InvalidHandle: the item
// named `name`), and the fallback entry `name`.
void unmark(NativeHandle folder, const std::string& name, NativeHandle item = InvalidHandle);

// Whether `item` (open), named `name` in `folder`, carries this program's marker.
[[nodiscard]] bool isMarked(NativeHandle folder, const std::string& name, NativeHandle item);

// Removes fallback entries in `folder` whose item is gone, and the fallback
// folder itself when that leaves it empty.
void dropOrphanEntries(NativeHandle folder);

// The kernel's id of the running boot (/proc/sys/kernel/random/boot_id).
[[nodiscard]] const std::string& bootId();

} // namespace TemporaryMarker

} // namespace PxaUtils
