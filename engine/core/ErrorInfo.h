#pragma once

#include <cstdint>
#include <string>

namespace PxaUtils {

// Categories of an ErrorInfo.
enum ErrorCategory : uint32_t {
    CategorySuccess = 0,
    CategorySystem = 2,    // code is a (Windows-numbered) system error or HRESULT
    CategoryCancelled = 3, // stopped through a progress callback
};

// Outcome of every engine operation: a code, a category that says how to read
// it, and a message text that is produced only when somebody asks for it.
// "ok" means category 0, whatever the code.
class ErrorInfo {
public:
    ErrorInfo(uint32_t code = 0, uint32_t category = CategorySuccess);

    // A copy carries code and category only; its text is formatted anew.
    ErrorInfo(const ErrorInfo& other);
    // Assignment copies code and category only; the target keeps its cached
    // text, which is re-formatted when the new code differs from it.
    ErrorInfo& operator=(const ErrorInfo& other);

    // The common results by name, so that callers never spell out a code and
    // a category for them.
    [[nodiscard]] static ErrorInfo success() { return ErrorInfo(); }
    // A system error or HRESULT (ErrorCode::...).
    [[nodiscard]] static ErrorInfo system(uint32_t code) { return ErrorInfo(code, CategorySystem); }
    // The user stopped the operation through its progress callback.
    [[nodiscard]] static ErrorInfo stopped();
    // The user answered the overwrite question with Cancel.
    [[nodiscard]] static ErrorInfo overwriteCancelled();
    // A file that is not what it claims to be: a damaged package, key file or store file.
    [[nodiscard]] static ErrorInfo damaged();

    [[nodiscard]] bool ok() const { return m_category == CategorySuccess; }
    // True for a failure of the category system with this code.
    [[nodiscard]] bool is(uint32_t code) const { return m_category == CategorySystem && m_code == code; }
    // Same code and category; the texts are not compared.
    [[nodiscard]] bool operator==(const ErrorInfo& other) const
    {
        return m_code == other.m_code && m_category == other.m_category;
    }
    [[nodiscard]] uint32_t code() const { return m_code; }
    [[nodiscard]] uint32_t category() const { return m_category; }
    void setCode(uint32_t code) { m_code = code; }
    void setCategory(uint32_t category) { m_category = category; }

    // Stores a text of the caller's own, current until the code changes.
    void setMessage(const std::u16string& text);
    // The message for the current code, formatted on first need.
    [[nodiscard]] std::u16string text() const;

    // The code the cached text was made for (the two's complement of the code
    // in a new record, so that the first text() always formats).
    [[nodiscard]] uint32_t formattedCode() const { return m_formattedCode; }

private:
    uint32_t m_code;
    mutable uint32_t m_formattedCode;
    uint32_t m_category;
    mutable std::u16string m_message;
};

} // namespace PxaUtils
