#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace PxaUtils {

// The AES-256 session key of one package together with its CBC IV. It holds
// the raw bytes, is never copied, and wipes them when it goes away.
class SessionKey {
public:
    static constexpr size_t KeyLength = 32;
    static constexpr size_t IvLength = 16;

    SessionKey() = default;
    ~SessionKey();
    SessionKey(const SessionKey&) = delete;
    SessionKey& operator=(const SessionKey&) = delete;

    [[nodiscard]] const uint8_t* key() const { return m_key.data(); }
    [[nodiscard]] const uint8_t* iv() const { return m_iv.data(); }
    // An IV that was never set is all zero, as with a fresh provider key.
    [[nodiscard]] bool hasIv() const { return m_hasIv; }

    void setKey(const uint8_t* bytes);
    void setIv(const uint8_t* bytes);

private:
    std::array<uint8_t, KeyLength> m_key {};
    std::array<uint8_t, IvLength> m_iv {};
    bool m_hasIv = false;
};

} // namespace PxaUtils
