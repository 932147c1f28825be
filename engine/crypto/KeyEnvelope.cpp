/*
 * Packs a session key and its IV into a flat record of two length-prefixed fields, and parses such
 * a record back. The constructor and unpack each work out the offsets themselves, so a layout
 * change must be made in both. Lengths are written and read by shifts, which keeps the record
 * independent of the host's byte order.
 */
#include "crypto/KeyEnvelope.h"

#include "crypto/SessionKey.h"

#include <cstring>
#include <openssl/crypto.h>

namespace PxaUtils {

namespace {

void putU32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t getU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16
        | static_cast<uint32_t>(in[3]) << 24;
}

} // namespace

KeyEnvelope::KeyEnvelope(const SessionKey& key)
{
    uint8_t* p = m_bytes.data();
    putU32(p, SessionKey::KeyLength);
    std::memcpy(p + 4, key.key(), SessionKey::KeyLength);
    putU32(p + 4 + SessionKey::KeyLength, SessionKey::IvLength);
    std::memcpy(p + 8 + SessionKey::KeyLength, key.iv(), SessionKey::IvLength);
}

KeyEnvelope::~KeyEnvelope()
{
    // OPENSSL_cleanse is not optimised away, as a memset just before destruction could be.
    OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

bool KeyEnvelope::unpack(const uint8_t* record, size_t size, SessionKey& key)
{
    if (!record || size < 8)
        return false;
    const uint64_t k = getU32(record);
    if (k == 0 || k >= size || k != SessionKey::KeyLength)
        return false;
    // The IV length field must lie inside the record before it can be read.
    if (8 + k > size)
        return false;
    const uint64_t v = getU32(record + 4 + k);
    // The sums are 64-bit, so a V near 2^32 cannot wrap past the bound. With K = 32, V = 16 needs
    // size >= 56.
    if (v == 0 || v >= size || 8 + k + v > size || v < SessionKey::IvLength)
        return false;
    key.setKey(record + 4);
    key.setIv(record + 8 + k);
    return true;
}

} // namespace PxaUtils
