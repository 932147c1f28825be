#pragma once

#include <string>

namespace PxaUtils {

// Owns the name of a temporary file and removes the file when it goes out of
// scope, so every exit path of an operation cleans up after itself.
class TemporaryPath {
public:
    TemporaryPath() = default;
    explicit TemporaryPath(std::u16string path);
    ~TemporaryPath();
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;

    // Removes the current file (if any) and takes over `path`.
    void reset(std::u16string path = std::u16string());
    // Gives up ownership: the file stays, the caller now removes it.
    [[nodiscard]] std::u16string release();

    [[nodiscard]] const std::u16string& path() const { return m_path; }
    [[nodiscard]] bool empty() const { return m_path.empty(); }

private:
    std::u16string m_path;
};

} // namespace PxaUtils
