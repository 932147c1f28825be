#include "package/PackageListing.h"

#include "core/FileHandle.h"
#include "core/SystemError.h"
#include "crypto/Envelope.h"
#include "core/OpenSslUtil.h"
#include "crypto/SessionKey.h"
#include "package/ContainerEntry.h"
#include "package/ContainerHeader.h"
#include "package/EntryHeader.h"
#include "package/PackageContainer.h"
#include "package/RegularFile.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace PxaUtils {

namespace {

// Longest name field taken from an inner container, as the container reader has it.
constexpr uint32_t MaxNameField = 65536;
constexpr size_t ReadBlock = 64 * 1024;

ErrorInfo badFormat()
{
    return ErrorInfo(ErrorCode::BadFormat, CategorySystem);
}

// Parses an inner container from its bytes in order, keeping nothing of the
// file data: the header, then each entry's header and name, skipping its
// data, while the digest runs over every byte from offset 20.
class InnerStreamParser {
public:
    // A failed digest set-up is only remembered here; feed() and finish() then return false.
    InnerStreamParser()
        : m_digest(EVP_MD_CTX_new())
    {
        m_ready = m_digest && EVP_DigestInit_ex(m_digest.get(), EVP_md5(), nullptr) == 1;
    }

    // False once the bytes cannot be an inner container.
    bool feed(const uint8_t* data, size_t size)
    {
        if (!m_ready || m_failed)
            return false;
        // Bytes 0 to 19 (magic and digest) are not digested.
        const size_t undigested = m_position < ContainerDigestedOffset
            ? std::min(size, static_cast<size_t>(ContainerDigestedOffset - m_position))
            : 0;
        // The boundary can fall inside or between pieces. If the first piece has 12 bytes, none is
        // digested; if the next has 30, its first 8 complete the 20 and the other 22 are digested.
        if (size > undigested && EVP_DigestUpdate(m_digest.get(), data + undigested, size - undigested) != 1)
            return fail();
        // Moves on only after the digest step, which needs the position of the piece's first byte.
        m_position += size;
        while (size > 0) {
            // File data can span many pieces, so the remainder is carried over to the next call.
            // This comes before the look at the state, because Done is set while the last entry's
            // data is still to be skipped.
            if (m_skip > 0) {
                const size_t skipped = static_cast<size_t>(std::min<uint64_t>(m_skip, size));
                m_skip -= skipped;
                data += skipped;
                size -= skipped;
                continue;
            }
            const size_t wanted = wantedBytes();
            if (wanted == 0) // every counted entry is read: the rest is only digested
                return true;
            // A field may be split between pieces, so it is gathered until complete. With a 6-byte
            // name, 4 bytes already held and 100 arriving, 2 are taken and 98 stay for the next
            // round.
            const size_t taken = std::min(wanted - m_field.size(), size);
            m_field.insert(m_field.end(), data, data + taken);
            data += taken;
            size -= taken;
            if (m_field.size() == wanted && !fieldComplete())
                return fail();
        }
        return true;
    }

    // True when the whole container was seen and its digest matches.
    bool finish(std::vector<ListedEntry>& entries)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // Done with nothing left to skip means that neither an entry nor its data was cut short.
        // Bytes after the last entry do no harm here as long as the digest covers them.
        if (m_failed || !m_ready || m_state != State::Done || m_skip != 0
            || EVP_DigestFinal_ex(m_digest.get(), digest, &length) != 1 || length != m_header.digest.size()
            || !std::equal(m_header.digest.begin(), m_header.digest.end(), digest))
            return false;
        entries = std::move(m_entries);
        return true;
    }

private:
    enum class State { Header, EntryHeader, Name, Done };

    // Makes a failure final: later calls of feed() and finish() fail too, whatever bytes follow.
    bool fail()
    {
        m_failed = true;
        return false;
    }

    // Gives 0 only in the Done state, which feed() relies on to stop parsing: an entry with an
    // empty name never enters the Name state.
    size_t wantedBytes() const
    {
        switch (m_state) {
        case State::Header: return ContainerHeaderSize;
        case State::EntryHeader: return EntryHeaderSize;
        case State::Name: return m_entry.nameLength;
        case State::Done: return 0;
        }
        return 0;
    }

    bool fieldComplete()
    {
        switch (m_state) {
        case State::Header:
            m_header = ContainerHeader::decode(m_field.data());
            // A count of 0 has to be refused, since the end is found by comparing the count after
            // an entry has been added.
            if (m_header.magic != ContainerMagic || m_header.entryCount == 0)
                return false;
            m_state = State::EntryHeader;
            break;
        case State::EntryHeader:
            m_entry = EntryHeader::decode(m_field.data());
            // The limit on the name length also bounds how much m_field gathers for a name.
            if (m_entry.magic != ContainerMagic || m_entry.nameLength > MaxNameField)
                return false;
            // The next state is set before entryComplete() runs, because that call may replace it
            // with Done.
            m_state = m_entry.nameLength == 0 ? State::EntryHeader : State::Name;
            if (m_entry.nameLength == 0)
                return entryComplete(std::u16string());
            break;
        case State::Name: {
            std::u16string name;
            // Each unit is two bytes, low byte first, and the name ends at the first zero unit: 41
            // 00 42 00 00 00 (hex) gives "AB". An odd last byte is ignored.
            for (size_t i = 0; i + 1 < m_field.size(); i += 2) {
                const auto unit = static_cast<char16_t>(m_field[i] | (m_field[i + 1] << 8));
                if (unit == 0)
                    break;
                name.push_back(unit);
            }
            m_state = State::EntryHeader;
            return entryComplete(name);
        }
        case State::Done:
            break;
        }
        m_field.clear();
        return true;
    }

    bool entryComplete(std::u16string name)
    {
        // Cleared here as well, because the paths that complete an entry return before the
        // clearing at the end of fieldComplete().
        m_field.clear();
        m_entries.push_back({ std::move(name), m_entry.dataSize });
        m_skip = m_entry.dataSize;
        if (m_entries.size() == m_header.entryCount)
            m_state = State::Done;
        return true;
    }

    Ossl::MdCtxPtr m_digest;
    bool m_ready = false;
    bool m_failed = false;
    uint64_t m_position = 0;
    State m_state = State::Header;
    ContainerHeader m_header;
    EntryHeader m_entry;
    std::vector<uint8_t> m_field;
    uint64_t m_skip = 0;
    std::vector<ListedEntry> m_entries;
};

// Reads exactly `size` bytes or fails. A short read continues where it stopped, an interrupted one
// is repeated, and the end of the file before the last byte counts as failure. pread leaves the
// handle's file position alone.
bool readAt(NativeHandle handle, uint8_t* data, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(handle, data, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// A damaged inner container, reported as opening a package reports it.
ErrorInfo reportDamage(ProgressCallback callback, UserParameter* userParameter)
{
    // The callback's answer is ignored: damage ends the listing either way.
    const ErrorInfo damaged = badFormat();
    if (callback && userParameter) {
        userParameter->error = damaged;
        (void)callback(EngineError, 0, 0, userParameter);
    }
    return damaged;
}

ErrorInfo listEncrypted(const ContainerEntry& envelope, const ContainerEntry& ciphertext, ProgressCallback callback,
    UserParameter* userParameter, std::vector<ListedEntry>& entries)
{
    // The size comes from the package, so it is checked before memory of that size is allocated.
    if (envelope.dataSize() == 0 || envelope.dataSize() > MaxEnvelopeSize)
        return reportDamage(callback, userParameter);
    std::vector<uint8_t> envelopeBytes(static_cast<size_t>(envelope.dataSize()));
    if (!readAt(envelope.containerHandle(), envelopeBytes.data(), envelopeBytes.size(), envelope.dataOffset()))
        return reportDamage(callback, userParameter);
    const std::unique_ptr<SessionKey> key = readEnvelope(envelopeBytes.data(), envelopeBytes.size(), callback,
        userParameter);
    if (!key)
        return ErrorInfo(ErrorCode::CannotMake, CategorySystem);

    const Ossl::CipherCtxPtr cipher(EVP_CIPHER_CTX_new());
    if (!cipher || EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_cbc(), nullptr, key->key(), key->iv()) != 1)
        return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
    InnerStreamParser parser;
    std::vector<uint8_t> in(ReadBlock);
    // A decryption step can return more than it was given, as the cipher holds back a block for
    // the padding check. The first full read of 65536 bytes yields 65520, a later one 65536; the
    // extra room covers the most OpenSSL may write.
    std::vector<uint8_t> out(ReadBlock + EVP_MAX_BLOCK_LENGTH);
    const uint64_t total = ciphertext.dataSize();
    uint64_t read = 0;
    uint64_t plain = 0;
    while (read < total) {
        const size_t block = static_cast<size_t>(std::min<uint64_t>(ReadBlock, total - read));
        if (!readAt(ciphertext.containerHandle(), in.data(), block, ciphertext.dataOffset() + read))
            return reportDamage(callback, userParameter);
        read += block;
        int produced = 0;
        if (EVP_DecryptUpdate(cipher.get(), out.data(), &produced, in.data(), static_cast<int>(block)) != 1
            || !parser.feed(out.data(), static_cast<size_t>(produced)))
            return reportDamage(callback, userParameter);
        plain += static_cast<uint64_t>(produced);
        // Plain bytes are measured against the ciphertext's size, so the padding keeps the
        // reported progress slightly below the total. A false answer cancels with `entries` still
        // empty, as only finish() fills it.
        if (callback && userParameter && !callback(Decrypting, total, plain, userParameter))
            return ErrorInfo(ErrorCode::Cancelled, CategoryCancelled);
    }
    int produced = 0;
    // The last block comes out only here, with its padding removed, and must be fed before
    // finish() compares the digest. A ciphertext that is empty or not a whole number of blocks
    // fails in the first call.
    if (EVP_DecryptFinal_ex(cipher.get(), out.data(), &produced) != 1
        || !parser.feed(out.data(), static_cast<size_t>(produced)) || !parser.finish(entries))
        return reportDamage(callback, userParameter);
    return ErrorInfo();
}

} // namespace

ErrorInfo listPackage(const std::u16string& path, ProgressCallback callback, UserParameter* userParameter,
    std::vector<ListedEntry>& entries, bool& encrypted)
{
    entries.clear();
    // Set before anything is opened, so a failure before the content type is known leaves it true.
    encrypted = true;
    NativeHandle handle = InvalidHandle;
    if (!openRegularFile(path, handle).ok())
        return ErrorInfo(ErrorCode::FileInvalid, CategorySystem);

    PackageContainer container;
    container.setCallback(callback, userParameter);
    ErrorInfo result = container.openForReading(handle);
    if (!result.ok())
        return result;
    ContainerEntries listed;
    result = container.listEntries(listed);
    if (!result.ok())
        return reportDamage(callback, userParameter);

    if (!(container.contentType() & EncryptedPackage)) {
        encrypted = false;
        for (const ContainerEntry& entry : listed)
            entries.push_back({ entry.name(), entry.dataSize() });
        return ErrorInfo();
    }
    // As when a package is opened, a later entry of a kind replaces an earlier one.
    const ContainerEntry* envelope = nullptr;
    const ContainerEntry* ciphertext = nullptr;
    for (const ContainerEntry& entry : listed)
        (entry.isEnvelope() ? envelope : ciphertext) = &entry;
    if (!envelope || !ciphertext)
        return reportDamage(callback, userParameter);
    return listEncrypted(*envelope, *ciphertext, callback, userParameter, entries);
}

} // namespace PxaUtils
