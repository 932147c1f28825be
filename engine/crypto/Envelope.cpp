#include "crypto/Envelope.h"

#include "core/FileHandle.h"
#include "core/FileIo.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "crypto/EnvelopeOwnRecipient.h"
#include "crypto/EnvelopeRecipientOrder.h"
#include "identity/KeyContainer.h"
#include "crypto/KeyEnvelope.h"
#include "crypto/SessionKey.h"
#include "identity/CertificateKey.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

// These deleters let every early return below release its OpenSSL objects.
struct CmsFree {
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct X509StackFree {
    // The stack only borrows the certificates.
    void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;

// The key belongs to the certificate and is not freed. A certificate whose key cannot be decoded
// gives null and counts as not RSA.
bool hasRsaKey(X509* certificate)
{
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    return key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
}

// The DER ContentInfo of the envelope of `key` for the given certificates.
bool encodeEnvelopeDer(const SessionKey& key, X509* const* certificates, size_t count, std::vector<uint8_t>& der)
{
    X509StackPtr recipients(sk_X509_new_null());
    if (!recipients)
        return false;
    for (size_t i = 0; i < count; ++i) {
        // One unusable certificate fails the whole envelope; leaving it out would silently shut
        // that recipient out of the package.
        if (!certificates[i] || !hasRsaKey(certificates[i]))
            return false;
        if (!sk_X509_push(recipients.get(), certificates[i]))
            return false;
    }

    // BIO_new_mem_buf does not copy, so `record` has to outlive `content`. Declaring it first
    // ensures this, as locals are destroyed in reverse order.
    const KeyEnvelope record(key);
    BioPtr content(BIO_new_mem_buf(record.data(), static_cast<int>(record.size())));
    if (!content)
        return false;
    // CMS_BINARY: the record is bytes, not text to be canonicalised. The
    // triple-DES key and IV are drawn afresh for this message.
    CmsPtr cms(CMS_encrypt(recipients.get(), content.get(), EVP_des_ede3_cbc(), CMS_BINARY));
    if (!cms)
        return false;
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped)
        return false;
    // Makes sure that each certificate got its entry before anything is encoded.
    if (recipientCount(cms.get()) != static_cast<int>(count))
        return false;

    // With a null output the call only measures. The second call writes and moves the pointer it
    // is given past the end, which is why it gets `out` rather than the vector's own pointer.
    const int length = i2d_CMS_ContentInfo(cms.get(), nullptr);
    if (length <= 0 || static_cast<size_t>(length) > MaxEnvelopeSize)
        return false;
    der.resize(static_cast<size_t>(length));
    unsigned char* out = der.data();
    if (i2d_CMS_ContentInfo(cms.get(), &out) != length)
        return false;
    // CMS holds recipients as a SET OF, whose elements DER sorts by their encoded bytes. The order
    // of `certificates` is therefore lost in the encoding and has to be supplied again here.
    return putRecipientsInListOrder(der, certificates, count);
}

// Reads the whole envelope file, refusing an empty one and one above the cap.
bool readEnvelopeFile(const std::u16string& path, std::vector<uint8_t>& bytes)
{
    FileHandle file;
    if (!file.open(path, FileDisposition::OpenExisting, FileAccess::Read, FileShare::Read))
        return false;
    uint64_t size = 0;
    // Checked before the buffer is sized, so a huge file costs no memory.
    if (!fileSize(file.handle(), size) || size == 0 || size > MaxEnvelopeSize)
        return false;
    bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    if (!readFile(file.handle(), bytes.data(), bytes.size(), got) || got != bytes.size())
        return false;
    // The file must not have grown behind our back either.
    uint8_t extra = 0;
    return readFile(file.handle(), &extra, 1, got) && got == 0;
}

void reportError(ProgressCallback callback, UserParameter* userParameter, const ErrorInfo& error)
{
    // Both are needed: the error travels in the user parameter, which is filled in before the
    // callback runs so that the callback can read it there.
    if (!callback || !userParameter)
        return;
    userParameter->error = error;
    // The answer does not matter: reading fails either way.
    (void)callback(EngineError, 0, 0, userParameter);
}

void reportNotARecipient(ProgressCallback callback, UserParameter* userParameter)
{
    reportError(callback, userParameter, ErrorInfo(ErrorCode::RecipientNotFound, CategorySystem));
}

} // namespace

bool writeEnvelope(const std::u16string& path, const SessionKey& key, X509* const* certificates, size_t count)
{
    // These checks come before the file is opened, so failing them leaves whatever is at `path`
    // alone.
    if (path.empty() || !KeyContainer::acquireContext())
        return false;
    FileHandle file;
    if (!file.open(path, FileDisposition::CreateAlways, FileAccess::Write, FileShare::Read))
        return false;

    std::vector<uint8_t> der;
    // The target is already open at this point, so any failure in encoding or writing has to
    // remove it; otherwise an empty or partial envelope would stay behind.
    if (!certificates || count == 0 || !encodeEnvelopeDer(key, certificates, count, der)
        || !writeFile(file.handle(), der.data(), der.size())) {
        file.closeAndDelete();
        return false;
    }
    // Closing can still report a failed write. The handle can no longer delete the file then, so
    // it is removed by its path.
    if (!file.close()) {
        ::unlink(toUtf8(path).c_str());
        return false;
    }
    return true;
}

bool writeEnvelope(const std::u16string& path, const SessionKey& key, const std::vector<X509*>& certificates)
{
    return writeEnvelope(path, key, certificates.data(), certificates.size());
}

// The caller owns the returned message and frees it with CMS_ContentInfo_free; null means that the
// bytes are not an acceptable envelope.
CMS_ContentInfo* decodeEnvelope(const uint8_t* data, size_t size)
{
    if (!data || size == 0 || size > MaxEnvelopeSize)
        return nullptr;
    const unsigned char* p = data;
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(size)));
    // d2i moves `p` past what it parsed. Anything short of the end means extra bytes after the
    // message, which are refused.
    if (!cms || p != data + size)
        return nullptr;
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped)
        return nullptr;
    return cms.release();
}

// Gives 0 for a null message, so readEnvelope covers a failed decode and an empty recipient list
// with one check.
int recipientCount(CMS_ContentInfo* message)
{
    if (!message)
        return 0;
    STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(message);
    return infos ? sk_CMS_RecipientInfo_num(infos) : 0;
}

int findOwnRecipient(CMS_ContentInfo* message, int count)
{
    // `own` must stay alive during the search because x509() is passed on as a plain pointer.
    // Without an own certificate the result is -1, the same as for no match.
    const CertRef own = CertStore::findOwnCertificate();
    return own ? findRecipient(message, count, own.x509()) : -1;
}

int findRecipient(CMS_ContentInfo* message, int count, X509* certificate)
{
    if (!message || !certificate)
        return -1;
    STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(message);
    if (!infos)
        return -1;
    const int available = sk_CMS_RecipientInfo_num(infos);
    // Bounded by the caller's `count` and by what the message really holds. The index returned is
    // the position in the full list, so skipped entries count too: a match after one skipped entry
    // is 1.
    for (int i = 0; i < count && i < available; ++i) {
        CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
        // Only key transport entries can be asked for their identifier by the call below.
        if (CMS_RecipientInfo_type(info) != CMS_RECIPINFO_TRANS)
            continue;
        ASN1_OCTET_STRING* keyId = nullptr;
        X509_NAME* infoIssuer = nullptr;
        ASN1_INTEGER* infoSerial = nullptr;
        if (CMS_RecipientInfo_ktri_get0_signer_id(info, &keyId, &infoIssuer, &infoSerial) <= 0)
            continue;
        // A recipient named by a subject key identifier has no issuer and serial number, so it
        // cannot be compared here and is passed over.
        if (!infoIssuer || !infoSerial)
            continue;
        if (namesCertificate(certificate, infoIssuer, infoSerial))
            return i;
    }
    return -1;
}

bool openRecipient(CMS_ContentInfo* message, X509* certificate, EVP_PKEY* privateKey, SessionKey& key)
{
    if (!message || !certificate || !privateKey)
        return false;
    // Unwraps the content-encryption key from the first RecipientInfo that
    // names the certificate; the private key stays the caller's.
    if (CMS_decrypt_set1_pkey(message, privateKey, certificate) <= 0)
        return false;

    // The content-encryption key is now set on the message; decrypt with it.
    // The secure memory BIO wipes the record when it is freed.
    BioPtr out(BIO_new(BIO_s_secmem()));
    // No key or certificate is passed because the step above has already set the content key on
    // the message.
    if (!out || CMS_decrypt(message, nullptr, nullptr, nullptr, out.get(), 0) <= 0)
        return false;
    // `data` points into the BIO's own memory and is not a copy, so the record must be unpacked
    // before `out` is destroyed.
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    if (length <= 0 || !data)
        return false;
    return KeyEnvelope::unpack(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length), key);
}

// Same envelope as writeEnvelope makes, but left in memory; here too the arguments are checked
// before the encoder uses them.
bool encodeEnvelope(const SessionKey& key, X509* const* certificates, size_t count, std::vector<uint8_t>& der)
{
    if (!certificates || count == 0 || !KeyContainer::acquireContext())
        return false;
    return encodeEnvelopeDer(key, certificates, count, der);
}

// Loads the file and hands over to the overload for bytes. A file that cannot be read gives null
// without a call to the callback.
std::unique_ptr<SessionKey> readEnvelope(const std::u16string& path, ProgressCallback callback,
    UserParameter* userParameter)
{
    std::vector<uint8_t> bytes;
    if (!readEnvelopeFile(path, bytes))
        return nullptr;
    return readEnvelope(bytes.data(), bytes.size(), callback, userParameter);
}

namespace {

std::unique_ptr<SessionKey> openEnvelope(const uint8_t* data, size_t size, ProgressCallback callback,
    UserParameter* userParameter, OwnRecipientMatch* match, bool randomKeyOnFailure)
{
    if (!KeyContainer::acquireContext())
        return nullptr;
    const CmsPtr cms(decodeEnvelope(data, size));
    const int count = recipientCount(cms.get());
    if (count <= 0)
        return nullptr;

    auto key = std::make_unique<SessionKey>();
    const Result<OwnRecipientResult> opened = openAsOwnRecipient(cms.get(), *key, match);
    if (!opened) {
        // A key its keeper (the desktop keyring, a token) cannot give now is
        // told as such.
        reportError(callback, userParameter, opened.error());
        return nullptr;
    }
    switch (opened.value()) {
    case OwnRecipientResult::Opened:
        return key;
    case OwnRecipientResult::NotARecipient:
        reportNotARecipient(callback, userParameter);
        return nullptr;
    case OwnRecipientResult::Failed:
        break;
    }
    if (!randomKeyOnFailure)
        return nullptr;
    uint8_t bytes[SessionKey::KeyLength + SessionKey::IvLength];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return nullptr;
    key->setKey(bytes);
    key->setIv(bytes + SessionKey::KeyLength);
    OPENSSL_cleanse(bytes, sizeof bytes);
    return key;
}

} // namespace

std::unique_ptr<SessionKey> readEnvelope(const uint8_t* data, size_t size, ProgressCallback callback,
    UserParameter* userParameter, OwnRecipientMatch* match)
{
    return openEnvelope(data, size, callback, userParameter, match, false);
}

std::unique_ptr<SessionKey> readPackageEnvelope(const uint8_t* data, size_t size, ProgressCallback callback,
    UserParameter* userParameter, OwnRecipientMatch* match)
{
    return openEnvelope(data, size, callback, userParameter, match, true);
}

bool envelopeHasRecipients(const uint8_t* data, size_t size)
{
    const CmsPtr cms(decodeEnvelope(data, size));
    return recipientCount(cms.get()) > 0;
}

} // namespace PxaUtils
