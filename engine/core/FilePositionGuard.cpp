/*
 * Seeks back only to a position it really read, so an invalid or unseekable handle is left alone.
 */
#include "core/FilePositionGuard.h"

#include "core/FileIo.h"

namespace PxaUtils {

FilePositionGuard::FilePositionGuard(NativeHandle handle)
    : m_handle(handle)
{
    if (m_handle != InvalidHandle)
        m_valid = currentPosition(m_handle, m_position);
}

FilePositionGuard::~FilePositionGuard()
{
    if (m_handle != InvalidHandle && m_valid)
        (void)seekTo(m_handle, m_position);
}

} // namespace PxaUtils
