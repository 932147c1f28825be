#pragma once

#include <string>

namespace PxaUtils {

// The sweep that clears what interrupted operations left behind, so that a
// kill at any moment costs no more than the space until the next operation.
//
// Removes this user's leftovers in `folder` and in the temporary folder:
// hidden ".PXA….tmp" files and staging folders that carry this program's
// temporary marker (TemporaryMarker) and whose lock is free, and only inside
// the temporary folder the "PXA…" files and folders of earlier versions,
// which carry no marker, when older than the current boot or than a day. A
// file that only has such a name is never removed, nor anything another
// process holds. Operations call it for their own folders; the program calls
// it once at start (empty folder: the temporary folder only).
void removeStaleTemporaries(const std::u16string& folder);

} // namespace PxaUtils
