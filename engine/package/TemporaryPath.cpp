/*
 * Holds one file path and unlinks that file on reset or destruction; release() empties the stored
 * path, so the destructor then has nothing to remove.
 */
#include "package/TemporaryPath.h"

#include "core/Utf.h"

#include <unistd.h>
#include <utility>

namespace PxaUtils {

TemporaryPath::TemporaryPath(std::u16string path)
    : m_path(std::move(path))
{
}

TemporaryPath::~TemporaryPath()
{
    reset();
}

void TemporaryPath::reset(std::u16string path)
{
    if (!m_path.empty())
        ::unlink(toUtf8(m_path).c_str());
    m_path = std::move(path);
}

std::u16string TemporaryPath::release()
{
    return std::exchange(m_path, std::u16string());
}

} // namespace PxaUtils
