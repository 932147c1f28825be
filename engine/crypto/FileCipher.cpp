#include "crypto/FileCipher.h"

#include "core/FileIo.h"
#include "core/Utf.h"
#include "crypto/Envelope.h"
#include "identity/KeyContainer.h"
#include "crypto/ContainerDigest.h"
#include "crypto/SessionKey.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

// Files are read in blocks of whole pieces so that the piece reports fall out
// of simple arithmetic; memory stays at two such blocks whatever the file size.
constexpr size_t PiecesPerBlock = 1024;
// Must fit in an int, since the cipher call takes its input length as one.
constexpr size_t BlockSize = FileCipher::PieceSize * PiecesPerBlock;
constexpr size_t AesBlockSize = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// A heap buffer that is wiped before it is released (it holds plaintext).
class WipedBuffer {
public:
    // Allocation failure leaves the buffer null instead of throwing, so test the object before
    // using data().
    explicit WipedBuffer(size_t size)
        : m_data(new (std::nothrow) uint8_t[size])
        , m_size(size)
    {
    }
    ~WipedBuffer()
    {
        if (m_data)
            OPENSSL_cleanse(m_data.get(), m_size);
    }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    [[nodiscard]] uint8_t* data() const { return m_data.get(); }
    [[nodiscard]] explicit operator bool() const { return m_data != nullptr; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size;
};

} // namespace

FileCipher::FileCipher(ProgressCallback callback, UserParameter* userParameter)
    : m_callback(callback)
    , m_userParameter(userParameter)
{
}

// Having no callback counts as consent to go on. False means the callback asked to stop, and
// callers treat that like any other failure.
bool FileCipher::report(uint32_t operation, uint64_t total, uint64_t done) const
{
    return !m_callback || m_callback(operation, total, done, m_userParameter);
}

// Returns null if the key container context cannot be had or the random generator fails, so a
// partly filled key never gets out.
std::unique_ptr<SessionKey> FileCipher::generateSessionKey(bool withIv) const
{
    if (!KeyContainer::acquireContext())
        return nullptr;
    auto key = std::make_unique<SessionKey>();
    uint8_t bytes[SessionKey::KeyLength];
    // The outcome is kept in a flag rather than returned at once, so that the stack copy of the
    // key is wiped on both paths.
    const bool drawn = RAND_priv_bytes(bytes, sizeof bytes) == 1;
    if (drawn)
        key->setKey(bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    if (!drawn)
        return nullptr;
    if (withIv && !setIv(*key))
        return nullptr;
    return key;
}

// With a null `iv` a random one is drawn. An IV is not secret, which is why this uses the public
// generator and skips the wiping done for the key.
bool FileCipher::setIv(SessionKey& key, const uint8_t* iv) const
{
    if (iv) {
        key.setIv(iv);
        return true;
    }
    uint8_t bytes[SessionKey::IvLength];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    key.setIv(bytes);
    return true;
}

// The input is opened before the output is created, so a missing input leaves an existing output
// file untouched. An empty input is refused in both directions.
bool FileCipher::transform(bool encrypt, const std::u16string& inputPath, const std::u16string& outputPath,
    const SessionKey& key) const
{
    const uint32_t operation = encrypt ? Encrypting : Decrypting;
    FileHandle input;
    if (!input.open(inputPath, FileDisposition::OpenExisting, FileAccess::Read, FileShare::Read))
        return false;
    FileHandle output;
    if (!output.open(outputPath, FileDisposition::CreateAlways, FileAccess::Write, FileShare::Read))
        return false;

    // A lambda, so that every early return inside it still reaches the one cleanup below.
    auto run = [&]() -> bool {
        uint64_t total = 0;
        if (!fileSize(input.handle(), total) || total == 0)
            return false;
        CipherContextPtr context(EVP_CIPHER_CTX_new());
        if (!context
            || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.key(), key.iv(), encrypt ? 1 : 0)
                != 1)
            return false;
        WipedBuffer in(BlockSize);
        // One cipher block larger than the input, because a decrypting update can also release the
        // block held back from the previous call.
        WipedBuffer out(BlockSize + AesBlockSize);
        if (!in || !out)
            return false;
        (void)::posix_fadvise(input.handle(), 0, 0, POSIX_FADV_SEQUENTIAL);

        uint64_t pieces = 0;
        uint64_t written = 0;
        for (;;) {
            size_t got = 0;
            if (!readFile(input.handle(), in.data(), BlockSize, got))
                return false;
            int length = 0;
            if (got > 0 && EVP_CipherUpdate(context.get(), out.data(), &length, in.data(), static_cast<int>(got)) != 1)
                return false;
            if (length > 0 && !writeFile(output.handle(), out.data(), static_cast<size_t>(length)))
                return false;
            written += static_cast<uint64_t>(length);

            // One report per full piece of this block. Encryption has written
            // every such piece whole; decryption holds its latest block back
            // until it knows whether that block carries the padding.
            for (size_t i = 0; i < got / PieceSize; ++i) {
                ++pieces;
                const uint64_t done = pieces * PieceSize - (encrypt ? 0 : AesBlockSize);
                if (!report(operation, total, done))
                    return false;
            }
            // A full block means there may be more. An input that is an exact multiple of
            // BlockSize therefore takes one further pass with got == 0, which goes straight to the
            // final step.
            if (got == BlockSize)
                continue;

            // Fewer bytes than a block came: the rest (possibly nothing) is the
            // final piece, which adds or checks and removes the padding.
            int finalLength = 0;
            // Encrypting 100 bytes writes 96 in the update and 16 here, 112 in all; decrypting
            // those 112 writes 96 and then 4. When decrypting, earlier plaintext is already in the
            // output before the padding is checked, so the file counts only once the result is
            // true.
            if (EVP_CipherFinal_ex(context.get(), out.data(), &finalLength) != 1)
                return false;
            if (finalLength > 0 && !writeFile(output.handle(), out.data(), static_cast<size_t>(finalLength)))
                return false;
            written += static_cast<uint64_t>(finalLength);
            // `done` counts output bytes while `total` is the input size, so the last report need
            // not match it: 112 of 100 when encrypting that example, 100 of 112 when decrypting.
            // Stopping here still fails the whole call.
            return report(operation, total, written);
        }
    };

    const bool ok = run();
    input.close();
    if (!ok) {
        // A partial ciphertext is useless and is removed here; a partial
        // plaintext is left to the caller, which owns that file.
        if (encrypt)
            output.closeAndDelete();
        else
            output.close();
        return false;
    }
    // Closing can surface a late write error, so its failure fails the call and the ciphertext is
    // removed by path.
    if (!output.close()) {
        if (encrypt)
            ::unlink(toUtf8(outputPath).c_str());
        return false;
    }
    return true;
}

bool FileCipher::encryptFile(const std::u16string& inputPath, const std::u16string& outputPath,
    const SessionKey& key) const
{
    return transform(true, inputPath, outputPath, key);
}

bool FileCipher::decryptFile(const std::u16string& inputPath, const std::u16string& outputPath,
    const SessionKey& key) const
{
    return transform(false, inputPath, outputPath, key);
}

bool FileCipher::encryptPackage(const std::u16string& plainPath, const std::u16string& cipherPath,
    const std::u16string& envelopePath, X509* const* certificates, size_t count) const
{
    if (plainPath.empty() || cipherPath.empty() || envelopePath.empty() || !certificates || count == 0)
        return false;
    const std::unique_ptr<SessionKey> key = generateSessionKey(true);
    if (!key)
        return false;
    // The envelope comes first, so a certificate that cannot be used ends the call before anything
    // is created at `cipherPath`.
    if (!writeEnvelope(envelopePath, *key, certificates, count))
        return false;
    return encryptFile(plainPath, cipherPath, *key);
}

bool FileCipher::encryptPackage(const std::u16string& plainPath, const std::u16string& cipherPath,
    const std::u16string& envelopePath, const std::vector<X509*>& certificates) const
{
    return encryptPackage(plainPath, cipherPath, envelopePath, certificates.data(), certificates.size());
}

bool FileCipher::decryptPackage(const std::u16string& cipherPath, const std::u16string& outputPath,
    const std::u16string& envelopePath) const
{
    // The callback is passed on so that a user the envelope does not name is reported; without a
    // key, `outputPath` is never touched.
    const std::unique_ptr<SessionKey> key = readEnvelope(envelopePath, m_callback, m_userParameter);
    if (!key)
        return false;
    return decryptFile(cipherPath, outputPath, *key);
}

// Progress goes to the callback passed in, not to the one held by the object.
std::optional<std::array<uint8_t, 16>> FileCipher::fileDigest(NativeHandle handle, ProgressCallback callback,
    UserParameter* userParameter)
{
    return containerDigest(handle, callback, userParameter);
}

} // namespace PxaUtils
