#pragma once

#include "core/ErrorInfo.h"
#include "core/SystemError.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace PxaUtils {

// What a function that can fail returns when it also gives a value: the
// value, or the ErrorInfo that says why there is none. A function that gives
// no value returns a plain ErrorInfo. The error keeps its text: an ErrorInfo
// copy formats its text anew, so the reason a failure carries is set again
// on the copy kept here, and again on every copy or move of the Result.
template <typename T>
class Result {
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    // `error` must be a failure; a success without a value is a failure of
    // its own (InvalidParameter) rather than a Result that holds nothing.
    Result(const ErrorInfo& error)
        : m_error(error.ok() ? ErrorInfo::system(ErrorCode::InvalidParameter) : error)
    {
        if (!error.ok())
            m_error.setMessage(error.text());
    }
    Result(const Result& other)
        : m_value(other.m_value)
        , m_error(other.m_error)
    {
        keepText(other);
    }
    Result(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
        : m_value(std::move(other.m_value))
        , m_error(other.m_error)
    {
        keepText(other);
    }
    Result& operator=(const Result& other)
    {
        m_value = other.m_value;
        m_error = other.m_error;
        keepText(other);
        return *this;
    }
    Result& operator=(Result&& other) noexcept(std::is_nothrow_move_assignable_v<T>)
    {
        m_value = std::move(other.m_value);
        m_error = other.m_error;
        keepText(other);
        return *this;
    }

    [[nodiscard]] bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // Success when there is a value.
    [[nodiscard]] const ErrorInfo& error() const { return m_error; }

    // The value; only when ok() (else std::bad_optional_access, so that a
    // caller that did not look fails at once rather than reads nothing).
    [[nodiscard]] T& value() { return m_value.value(); }
    [[nodiscard]] const T& value() const { return m_value.value(); }
    [[nodiscard]] T take() { return std::move(m_value.value()); }
    // The value, or `fallback` when there is none (for callers to whom a
    // failure means only "nothing", such as a CertRef that is none).
    [[nodiscard]] T valueOr(T fallback) const& { return m_value ? *m_value : std::move(fallback); }
    [[nodiscard]] T valueOr(T fallback) && { return m_value ? std::move(*m_value) : std::move(fallback); }

private:
    void keepText(const Result& other)
    {
        if (!other.m_error.ok())
            m_error.setMessage(other.m_error.text());
    }

    std::optional<T> m_value;
    ErrorInfo m_error;
};

} // namespace PxaUtils
