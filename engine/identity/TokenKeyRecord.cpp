#include "identity/TokenKeyRecord.h"

#include <openssl/x509.h>

#include <cstring>
#include <string>

namespace PxaUtils {

namespace {

constexpr char Magic[] = "PXATOKN1";
constexpr size_t MagicSize = 8;
// A URI or a public key of any sensible size is far below this.
constexpr uint32_t MaxField = 16 * 1024;

void putLength(std::vector<uint8_t>& out, size_t length)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(length >> shift));
}

// Reads one length-prefixed field at `offset`; false when it does not fit.
bool field(const std::vector<uint8_t>& bytes, size_t& offset, std::vector<uint8_t>& out)
{
    if (bytes.size() - offset < 4)
        return false;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length = (length << 8) | bytes[offset + static_cast<size_t>(i)];
    offset += 4;
    if (length == 0 || length > MaxField || bytes.size() - offset < length)
        return false;
    out.assign(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + length));
    offset += length;
    return true;
}

} // namespace

bool TokenKeyRecord::isRecord(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= MagicSize && std::memcmp(bytes.data(), Magic, MagicSize) == 0;
}

std::optional<TokenKeyRecord> TokenKeyRecord::parse(const std::vector<uint8_t>& bytes)
{
    if (!isRecord(bytes))
        return std::nullopt;
    size_t offset = MagicSize;
    std::vector<uint8_t> uriBytes;
    TokenKeyRecord record;
    if (!field(bytes, offset, uriBytes) || !field(bytes, offset, record.publicKeyDer) || offset != bytes.size())
        return std::nullopt;
    std::optional<Pkcs11Uri> uri = Pkcs11Uri::parse(std::string(uriBytes.begin(), uriBytes.end()));
    if (!uri || uri->id.empty() || !record.publicKey())
        return std::nullopt;
    record.uri = std::move(*uri);
    return record;
}

std::vector<uint8_t> TokenKeyRecord::bytes() const
{
    const std::string text = uri.text();
    std::vector<uint8_t> out(Magic, Magic + MagicSize);
    putLength(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
    putLength(out, publicKeyDer.size());
    out.insert(out.end(), publicKeyDer.begin(), publicKeyDer.end());
    return out;
}

PublicKey TokenKeyRecord::publicKey() const
{
    const unsigned char* p = publicKeyDer.data();
    PublicKey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(publicKeyDer.size())));
    if (!key || p != publicKeyDer.data() + publicKeyDer.size() || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return PublicKey();
    return key;
}

} // namespace PxaUtils
