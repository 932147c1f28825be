#pragma once

// A package's outer container taken apart and put together again, as anyone
// can without the key (its digest has none), and AES-256-CBC with a known
// key: for tests that change packages the way an attacker or a recipient
// would.

#include "crypto/SessionKey.h"
#include "package/ContainerHeader.h"
#include "package/EntryHeader.h"

#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace CliTest::PackageBytes {

using Bytes = std::vector<uint8_t>;

struct OuterEntry {
    uint32_t flags = 0;
    Bytes name; // the name field as stored
    Bytes data;
};

// The outer container's entries, in file order.
inline std::vector<OuterEntry> entriesOf(const Bytes& package)
{
    std::vector<OuterEntry> entries;
    size_t at = PxaUtils::ContainerHeaderSize;
    const uint32_t count = PxaUtils::loadLe32(package.data() + 28);
    for (uint32_t i = 0; i < count; ++i) {
        const PxaUtils::EntryHeader header = PxaUtils::EntryHeader::decode(package.data() + at);
        at += PxaUtils::EntryHeaderSize;
        OuterEntry entry;
        entry.flags = header.flags;
        entry.name.assign(package.begin() + at, package.begin() + at + header.nameLength);
        at += header.nameLength;
        entry.data.assign(package.begin() + at, package.begin() + at + header.dataSize);
        at += header.dataSize;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// MD5 of every byte from offset 20 into the digest field at offset 4.
inline void fixDigest(Bytes& container)
{
    unsigned int length = 0;
    EVP_Digest(container.data() + 20, container.size() - 20, container.data() + 4, &length, EVP_md5(), nullptr);
}

inline Bytes packageOf(const std::vector<OuterEntry>& entries)
{
    PxaUtils::ContainerHeader header;
    header.contentType = PxaUtils::EncryptedPackage;
    header.entryCount = static_cast<uint32_t>(entries.size());
    const PxaUtils::ContainerHeader::Bytes head = header.encode();
    Bytes package(head.begin(), head.end());
    for (const OuterEntry& entry : entries) {
        PxaUtils::EntryHeader entryHeader;
        entryHeader.flags = entry.flags;
        entryHeader.nameLength = static_cast<uint32_t>(entry.name.size());
        entryHeader.dataSize = entry.data.size();
        const PxaUtils::EntryHeader::Bytes bytes = entryHeader.encode();
        package.insert(package.end(), bytes.begin(), bytes.end());
        package.insert(package.end(), entry.name.begin(), entry.name.end());
        package.insert(package.end(), entry.data.begin(), entry.data.end());
    }
    fixDigest(package);
    return package;
}

inline Bytes aes(bool encrypt, const PxaUtils::SessionKey& key, const Bytes& in, bool padding)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 32);
    int written = 0;
    int last = 0;
    EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, key.key(), key.iv(), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0);
    EVP_CipherUpdate(context, out.data(), &written, in.data(), static_cast<int>(in.size()));
    EVP_CipherFinal_ex(context, out.data() + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<size_t>(written + last));
    return out;
}

// The data of the first entry with these flags, or none.
inline OuterEntry* entryWithFlags(std::vector<OuterEntry>& entries, uint32_t flags)
{
    for (OuterEntry& entry : entries)
        if (entry.flags == flags)
            return &entry;
    return nullptr;
}

} // namespace CliTest::PackageBytes
