#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"

#include <string>
#include <string_view>
#include <vector>

namespace PxaUtils {

// The folder a package is extracted into. Stored names come from the package
// and are not trusted: a name is accepted only when each of its
// backslash-separated components is a plain file or folder name, and the
// folders below the destination are walked without following symbolic links,
// so no name can lead outside the destination folder.
class ExtractionFolder {
public:
    ExtractionFolder() = default;
    ~ExtractionFolder();
    ExtractionFolder(const ExtractionFolder&) = delete;
    ExtractionFolder& operator=(const ExtractionFolder&) = delete;

    // Opens the destination folder, which must exist. ErrorCode::Directory when it is not a folder.
    [[nodiscard]] ErrorInfo open(const std::u16string& folder);

    // Splits a stored name into its components as native file names (see
    // nativeFromPath: U+F05C gives a backslash, U+F03A a ':' and so on,
    // U+DC80..U+DCFF the bytes they hold; nothing gives a '/' or a NUL).
    // False for a name that is empty, absolute (a leading backslash), has an
    // empty, "." or ".." component, or contains '/' or a NUL. A component
    // such as "C:" that another program stored is a plain name here: on
    // Linux it cannot leave the destination.
    [[nodiscard]] static bool splitStoredName(const std::u16string& storedName, std::vector<std::string>& components);

    // Opens the folder `relative` below the destination ('/'-separated
    // native components as splitStoredName gives them; empty for the
    // destination itself), without following a link and without creating
    // anything. On success `folder` is its descriptor (the caller closes it;
    // for the destination a duplicate of the destination's). ErrorCode::InvalidData
    // when a component is a symbolic link, otherwise the system's error.
    [[nodiscard]] ErrorInfo openFolder(std::string_view relative, NativeHandle& folder) const;

    // The destination's descriptor (owned by this object).
    [[nodiscard]] NativeHandle handle() const { return m_folder; }

private:
    NativeHandle m_folder = InvalidHandle;
};

} // namespace PxaUtils
