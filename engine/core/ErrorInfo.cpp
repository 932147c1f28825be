#include "core/ErrorInfo.h"

#include "core/SystemError.h"

namespace PxaUtils {

// Code 5 gives the marker 0xFFFFFFFB, so the first text() formats.
ErrorInfo::ErrorInfo(uint32_t code, uint32_t category)
    : m_code(code)
    , m_formattedCode(0u - code)
    , m_category(category)
{
}

ErrorInfo::ErrorInfo(const ErrorInfo& other)
    : ErrorInfo(other.m_code, other.m_category)
{
}

ErrorInfo& ErrorInfo::operator=(const ErrorInfo& other)
{
    m_code = other.m_code;
    m_category = other.m_category;
    return *this;
}

ErrorInfo ErrorInfo::stopped()
{
    return ErrorInfo(ErrorCode::Cancelled, CategoryCancelled);
}

ErrorInfo ErrorInfo::overwriteCancelled()
{
    return ErrorInfo(ErrorCode::FileExists, CategoryCancelled);
}

ErrorInfo ErrorInfo::damaged()
{
    return ErrorInfo(ErrorCode::BadFormat, CategorySystem);
}

void ErrorInfo::setMessage(const std::u16string& text)
{
    m_message = text;
    // Marks the text as current, so text() returns it unformatted.
    m_formattedCode = m_code;
}

std::u16string ErrorInfo::text() const
{
    if (m_formattedCode != m_code) {
        m_message = systemMessage(m_code);
        m_formattedCode = m_code;
    }
    return m_message;
}

} // namespace PxaUtils
