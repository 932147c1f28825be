#include "package/SignatureEntry.h"

#include "certstore/CertStore.h"
#include "certstore/CertificateValidity.h"
#include "certstore/KeyStrength.h"
#include "core/Utf.h"
#include "crypto/Envelope.h"
#include "crypto/EnvelopeOwnRecipient.h"
#include "crypto/SessionKey.h"
#include "stream/StreamCipher.h"
#include "package/ContainerHeader.h"
#include "package/DecoySignedData.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <memory>

namespace PxaUtils {

namespace {

struct CmsFree {
    void operator()(CMS_ContentInfo* message) const { CMS_ContentInfo_free(message); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The SignedData is padded to this, so the entry's size does not tell the
// length of the signer's name.
constexpr size_t SignaturePadding = 1024;

void appendLe32(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[4];
    storeLe32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// A DER length field.
void appendDerLength(std::vector<uint8_t>& out, size_t length)
{
    // Lengths below 128 take one byte. Longer ones take a byte 0x80 plus the number of digits,
    // then the digits with the highest first: 300 is 0x012C and becomes 82 01 2C.
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    std::vector<uint8_t> digits;
    for (size_t rest = length; rest > 0; rest >>= 8)
        digits.push_back(static_cast<uint8_t>(rest & 0xff));
    out.push_back(static_cast<uint8_t>(0x80 | digits.size()));
    out.insert(out.end(), digits.rbegin(), digits.rend());
}

template <class T, class Encode>
bool appendDer(std::vector<uint8_t>& out, const T* value, Encode encode)
{
    // The first call with null only measures. The second writes through p, which the OpenSSL
    // encoder advances, so p is a copy and must be taken after the resize, which may move the
    // buffer.
    const int length = encode(value, nullptr);
    if (length <= 0)
        return false;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(length));
    unsigned char* p = out.data() + at;
    return encode(value, &p) == length;
}

// AES-256-CBC of `in` with the session key and `iv`.
bool cipher(bool encrypt, const SessionKey& sessionKey, const uint8_t* iv, const uint8_t* in, size_t size,
    std::vector<uint8_t>& out)
{
    // Only the key is copied into a fresh SessionKey, so the entry uses the IV passed in and the
    // caller's key object stays as it is.
    SessionKey key;
    key.setKey(sessionKey.key());
    key.setIv(iv);
    StreamCipher aes;
    // The two extra blocks leave room for what finish() adds; the buffer is cut to the bytes
    // really written afterwards.
    out.resize(size + 2 * StreamCipher::BlockSize);
    size_t written = 0;
    size_t last = 0;
    if (!aes.start(encrypt, key) || !aes.update(in, size, out.data(), written)
        || !aes.finish(out.data() + written, last))
        return false;
    out.resize(written + last);
    return true;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// AES-256-CBC decryption of whole blocks under the session key and `iv`, the
// padding left in place: whether it is right is decided apart, without
// stopping the check.
bool decryptBlocks(const SessionKey& sessionKey, const uint8_t* iv, const uint8_t* in, size_t size,
    std::vector<uint8_t>& out)
{
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    out.resize(size);
    int written = 0;
    int last = 0;
    const bool ok = context && size <= INT_MAX
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, sessionKey.key(), iv) == 1
        && EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1
        && EVP_DecryptUpdate(context.get(), out.data(), &written, in, static_cast<int>(size)) == 1
        && EVP_DecryptFinal_ex(context.get(), out.data() + written, &last) == 1
        && static_cast<size_t>(written + last) == size;
    if (!ok)
        ERR_clear_error();
    return ok;
}

// Whether the last block of `plain` (at least one block) ends in a right
// PKCS#7 padding, looked at without a branch on its bytes. `length` is what
// comes before it; for a wrong padding, all but the last block.
bool paddingRemoved(const std::vector<uint8_t>& plain, size_t& length)
{
    constexpr size_t Block = StreamCipher::BlockSize;
    const uint8_t count = plain.back();
    uint8_t wrong = static_cast<uint8_t>((count == 0) | (count > Block));
    for (size_t i = 0; i < Block; ++i) {
        const uint8_t inPadding = static_cast<uint8_t>(0u - static_cast<unsigned>(i < count));
        wrong |= inPadding & (plain[plain.size() - 1 - i] ^ count);
    }
    length = plain.size() - (wrong == 0 ? count : Block);
    return wrong == 0;
}

// The signingTime attribute of a SignerInfo in seconds since 1970 UTC.
std::optional<int64_t> signingTimeOf(CMS_SignerInfo* signerInfo)
{
    const int index = CMS_signed_get_attr_by_NID(signerInfo, NID_pkcs9_signingTime, -1);
    X509_ATTRIBUTE* attribute = index >= 0 ? CMS_signed_get_attr(signerInfo, index) : nullptr;
    const ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
    if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME))
        return std::nullopt;
    std::tm utc {};
    if (ASN1_TIME_to_tm(value->value.utctime, &utc) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return static_cast<int64_t>(timegm(&utc));
}

} // namespace

std::vector<uint8_t> SignatureStatement::encode() const
{
    const bool bound = version >= 2;
    std::vector<uint8_t> out;
    appendLe32(out, version);
    out.insert(out.end(), contentDigest.begin(), contentDigest.end());
    if (bound)
        out.insert(out.end(), envelopeDigest.begin(), envelopeDigest.end());
    appendLe32(out, static_cast<uint32_t>(recipients.size()));
    for (size_t i = 0; i < recipients.size(); ++i) {
        appendLe32(out, static_cast<uint32_t>(recipients[i].size()));
        out.insert(out.end(), recipients[i].begin(), recipients[i].end());
        if (bound) {
            const Sha256Digest fingerprint = i < fingerprints.size() ? fingerprints[i] : Sha256Digest {};
            out.insert(out.end(), fingerprint.begin(), fingerprint.end());
        }
    }
    return out;
}

bool SignatureStatement::decode(const uint8_t* data, size_t size, SignatureStatement& statement)
{
    SignatureStatement read;
    size_t at = 0;
    // The next `count` bytes, or null when fewer are left.
    const auto take = [&](size_t count) -> const uint8_t* {
        if (size - at < count)
            return nullptr;
        at += count;
        return data + at - count;
    };
    const auto takeDigest = [&](Sha256Digest& digest) {
        const uint8_t* bytes = take(digest.size());
        if (bytes)
            std::copy_n(bytes, digest.size(), digest.begin());
        return bytes != nullptr;
    };
    const uint8_t* field = take(4);
    if (!field)
        return false;
    read.version = loadLe32(field);
    if (read.version != FirstVersion && read.version != CurrentVersion)
        return false;
    const bool bound = read.version >= 2;
    if (!takeDigest(read.contentDigest) || (bound && !takeDigest(read.envelopeDigest)) || !(field = take(4)))
        return false;
    const uint32_t count = loadLe32(field);
    // Each recipient takes at least its length field (and its fingerprint).
    const size_t least = bound ? 4 + Sha256Digest().size() : 4;
    if (count > (size - at) / least)
        return false;
    read.recipients.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!(field = take(4)))
            return false;
        const uint32_t length = loadLe32(field);
        const uint8_t* identifier = take(length);
        if (!identifier)
            return false;
        read.recipients.emplace_back(identifier, identifier + length);
        if (bound && !takeDigest(read.fingerprints.emplace_back()))
            return false;
    }
    if (at != size)
        return false;
    statement = std::move(read);
    return true;
}

Sha256Digest sha256Of(const std::vector<uint8_t>& bytes)
{
    Sha256Digest digest {};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1
        || length != digest.size()) {
        ERR_clear_error();
        return Sha256Digest {};
    }
    return digest;
}

bool recipientIdentifiers(CMS_ContentInfo* envelope, std::vector<std::vector<uint8_t>>& identifiers)
{
    identifiers.clear();
    // A null envelope, as from a failed decode, ends in false here, so callers can pass the result
    // of decoding unchecked.
    STACK_OF(CMS_RecipientInfo)* infos = envelope ? CMS_get0_RecipientInfos(envelope) : nullptr;
    if (!infos)
        return false;
    for (int i = 0; i < sk_CMS_RecipientInfo_num(infos); ++i) {
        CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
        ASN1_OCTET_STRING* keyId = nullptr;
        X509_NAME* issuer = nullptr;
        ASN1_INTEGER* serial = nullptr;
        // Only key transport recipients named by issuer and serial number are accepted; one named
        // by key identifier leaves issuer and serial null. The pointers belong to the envelope and
        // are not freed.
        if (CMS_RecipientInfo_type(info) != CMS_RECIPINFO_TRANS
            || CMS_RecipientInfo_ktri_get0_signer_id(info, &keyId, &issuer, &serial) <= 0 || !issuer || !serial)
            return false;
        // IssuerAndSerialNumber ::= SEQUENCE { issuer Name, serialNumber INTEGER }
        std::vector<uint8_t> body;
        if (!appendDer(body, issuer, [](const X509_NAME* v, unsigned char** p) { return i2d_X509_NAME(v, p); })
            || !appendDer(body, serial,
                [](const ASN1_INTEGER* v, unsigned char** p) { return i2d_ASN1_INTEGER(v, p); }))
            return false;
        // 0x30 is the DER tag of a SEQUENCE. Its length is known only once both members are
        // encoded, so they are gathered in body first.
        std::vector<uint8_t> sequence {0x30};
        appendDerLength(sequence, body.size());
        sequence.insert(sequence.end(), body.begin(), body.end());
        identifiers.push_back(std::move(sequence));
    }
    // An envelope without recipients counts as a failure, so an empty list never matches a
    // statement with an empty list.
    return !identifiers.empty();
}

bool packageStatement(const Sha256Digest& contentDigest, const std::vector<uint8_t>& envelope,
    X509* const* certificates, size_t count, SignatureStatement& statement)
{
    SignatureStatement made;
    made.contentDigest = contentDigest;
    made.envelopeDigest = sha256Of(envelope);
    const CmsPtr decoded(decodeEnvelope(envelope.data(), envelope.size()));
    if (!recipientIdentifiers(decoded.get(), made.recipients) || made.recipients.size() != count)
        return false;
    STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(decoded.get());
    for (size_t i = 0; i < count; ++i) {
        ASN1_OCTET_STRING* keyId = nullptr;
        X509_NAME* issuer = nullptr;
        ASN1_INTEGER* serial = nullptr;
        CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, static_cast<int>(i));
        if (!certificates[i] || CMS_RecipientInfo_ktri_get0_signer_id(info, &keyId, &issuer, &serial) <= 0
            || !namesCertificate(certificates[i], issuer, serial))
            return false;
        made.fingerprints.push_back(sha256Of(CertRef::share(certificates[i]).der()));
    }
    statement = std::move(made);
    return true;
}

bool makeSignatureEntry(const SignatureStatement& statement, X509* certificate, EVP_PKEY* key,
    const SessionKey& sessionKey, std::vector<uint8_t>& entry, std::optional<int64_t> signingTime)
{
    const std::vector<uint8_t> content = statement.encode();
    const BioPtr in(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    constexpr unsigned int flags = CMS_BINARY | CMS_NOSMIMECAP;
    const CmsPtr message(in ? CMS_sign(nullptr, nullptr, nullptr, nullptr, flags | CMS_PARTIAL) : nullptr);
    CMS_SignerInfo* signerInfo = message ? CMS_add1_signer(message.get(), certificate, key, EVP_sha256(), flags)
                                         : nullptr;
    // A signing time given here is kept; otherwise CMS_final adds the current one.
    bool timed = signerInfo != nullptr;
    if (timed && signingTime) {
        ASN1_TIME* time = ASN1_TIME_set(nullptr, static_cast<time_t>(*signingTime));
        timed = time
            && CMS_signed_add1_attr_by_NID(signerInfo, NID_pkcs9_signingTime, time->type, time, -1) == 1;
        ASN1_TIME_free(time);
    }
    const bool signedOk = timed && CMS_final(message.get(), in.get(), nullptr, flags) == 1;
    const int length = signedOk ? i2d_CMS_ContentInfo(message.get(), nullptr) : 0;
    if (length <= 0) {
        ERR_clear_error();
        return false;
    }
    std::vector<uint8_t> padded((static_cast<size_t>(length) + SignaturePadding - 1) / SignaturePadding
        * SignaturePadding, 0);
    unsigned char* p = padded.data();
    if (i2d_CMS_ContentInfo(message.get(), &p) != length)
        return false;

    uint8_t iv[StreamCipher::BlockSize];
    std::vector<uint8_t> encrypted;
    if (RAND_bytes(iv, sizeof iv) != 1 || !cipher(true, sessionKey, iv, padded.data(), padded.size(), encrypted))
        return false;
    entry.assign(iv, iv + sizeof iv);
    entry.insert(entry.end(), encrypted.begin(), encrypted.end());
    return entry.size() <= MaxSignatureEntrySize;
}

bool openSignatureEntry(const uint8_t* data, size_t size, const SessionKey& sessionKey, SignedStatement& opened)
{
    // The size is known to whoever changed the entry: refusing it early
    // tells nothing.
    if (size < 2 * StreamCipher::BlockSize || size % StreamCipher::BlockSize != 0 || size > MaxSignatureEntrySize)
        return false;
    // From here on every step runs whatever an earlier one found, each
    // failure only noted, so that the time does not tell which check failed
    // (spliced blocks would otherwise make these checks a padding oracle).
    std::vector<uint8_t> plain;
    if (!decryptBlocks(sessionKey, data, data + StreamCipher::BlockSize, size - StreamCipher::BlockSize, plain))
        return false;
    size_t length = 0;
    const bool padded = paddingRemoved(plain, length);

    const unsigned char* p = plain.data();
    CmsPtr message(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(length)));
    // Nothing but the zero padding may follow the SignedData.
    uint8_t trailing = 0;
    for (size_t i = message ? static_cast<size_t>(p - plain.data()) : length; i < length; ++i)
        trailing |= plain[i];
    STACK_OF(CMS_SignerInfo)* signerInfos = message ? CMS_get0_SignerInfos(message.get()) : nullptr;
    const bool shaped = message && trailing == 0 && OBJ_obj2nid(CMS_get0_type(message.get())) == NID_pkcs7_signed
        && signerInfos && sk_CMS_SignerInfo_num(signerInfos) == 1;
    if (!shaped) {
        // What follows is done on the decoy instead, at the same cost.
        size_t decoySize = 0;
        const unsigned char* decoy = decoySignedData(decoySize);
        message.reset(d2i_CMS_ContentInfo(nullptr, &decoy, static_cast<long>(decoySize)));
        signerInfos = message ? CMS_get0_SignerInfos(message.get()) : nullptr;
        if (!signerInfos || sk_CMS_SignerInfo_num(signerInfos) != 1) {
            ERR_clear_error();
            return false;
        }
    }
    const std::optional<int64_t> signingTime = signingTimeOf(sk_CMS_SignerInfo_value(signerInfos, 0));

    const BioPtr out(BIO_new(BIO_s_mem()));
    const bool verified = out
        && CMS_verify(message.get(), nullptr, nullptr, nullptr, out.get(), CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY)
            == 1;
    STACK_OF(X509)* signers = CMS_get0_signers(message.get());
    const bool oneSigner = signers && sk_X509_num(signers) == 1;
    CertRef signer = oneSigner ? CertRef::share(sk_X509_value(signers, 0)) : CertRef();
    sk_X509_free(signers);
    // A certificate that does not survive its own encoding is no signer.
    if (signer)
        signer = CertRef::fromDer(signer.der());
    char* content = nullptr;
    const long contentSize = out ? BIO_get_mem_data(out.get(), &content) : -1;
    SignatureStatement statement;
    const bool decoded = contentSize >= 0
        && SignatureStatement::decode(reinterpret_cast<const uint8_t*>(content), static_cast<size_t>(contentSize),
            statement);
    ERR_clear_error();
    if (!padded || !shaped || !verified || !signer || !decoded)
        return false;
    opened.signer = std::move(signer);
    opened.statement = std::move(statement);
    opened.signingTime = signingTime;
    return true;
}

bool openPackageSignature(const std::vector<uint8_t>& entry, const std::vector<uint8_t>& envelope,
    const SessionKey& sessionKey, const OwnRecipientMatch& match, SignedStatement& opened)
{
    // The envelope's side is computed whether the entry opened or not: the
    // same work either way.
    SignedStatement read;
    const bool entryOpened = openSignatureEntry(entry.data(), entry.size(), sessionKey, read);
    const CmsPtr decoded(decodeEnvelope(envelope.data(), envelope.size()));
    std::vector<std::vector<uint8_t>> recipients;
    const bool identified = recipientIdentifiers(decoded.get(), recipients);
    const Sha256Digest envelopeDigest = sha256Of(envelope);
    const Sha256Digest ownFingerprint = match.certificate ? sha256Of(match.certificate.der()) : Sha256Digest {};
    const SignatureStatement& statement = read.statement;
    bool bound = entryOpened && identified && recipients == statement.recipients;
    if (statement.version >= 2) {
        const bool listed = match.index >= 0 && static_cast<size_t>(match.index) < statement.fingerprints.size();
        // The envelope was opened by the own subject: no certificate of the
        // user's names that RecipientInfo, so there is none to compare.
        bound = bound && statement.envelopeDigest == envelopeDigest && listed
            && (!match.certificate || statement.fingerprints[static_cast<size_t>(match.index)] == ownFingerprint);
    }
    if (!bound)
        return false;
    read.sentToCertificateNoLongerKept = !match.certificate;
    opened = std::move(read);
    return true;
}

SignatureOutcome describeSigner(const CertRef& signer, SignatureState state)
{
    SignatureOutcome outcome;
    outcome.state = state;
    outcome.signerName = CertStore::displayName(signer);
    outcome.fingerprint = fromUtf8(signer.sha256Hex());
    outcome.signerKeyBits = rsaKeyBits(signer);
    outcome.signerCertificate = signer.der();
    return outcome;
}

SignatureOutcome signatureOutcome(const SignedStatement& opened, bool contentChecked, int64_t now)
{
    SignatureOutcome outcome = matchSigner(opened.signer);
    outcome.signingTime = opened.signingTime;
    outcome.contentChecked = contentChecked;
    if (opened.signingTime && *opened.signingTime > now + SigningTimeTolerance)
        outcome.warn(SignatureWarning::SigningTimeInFuture);
    // A weak key may have been broken by whoever made the signature; a
    // certificate outside its validity was expired or not yet issued for use
    // when it signed. The signature still shows who holds the key.
    if (keyStrength(outcome.signerKeyBits) != KeyStrength::Strong)
        outcome.warn(SignatureWarning::WeakSignerKey);
    if (opened.signingTime && validityAt(opened.signer, *opened.signingTime) != Validity::Valid)
        outcome.warn(SignatureWarning::SignerNotValidWhenSigned);
    if (opened.sentToCertificateNoLongerKept)
        outcome.warn(SignatureWarning::SentToCertificateNoLongerKept);
    return outcome;
}

SignatureOutcome matchSigner(const CertRef& signer)
{
    // The same certificate, or else one filed under the same name.
    const CertRef stored = CertStore::findDuplicate(signer);
    if (!stored)
        return describeSigner(signer, SignatureState::SignedByStranger);
    if (CertStore::sameCertificate(stored, signer) && stored.sha256Hex() == signer.sha256Hex())
        return describeSigner(signer, SignatureState::SignedByContact);
    // A certificate renewed for the same key pair (an earlier or later one of
    // the same name): the contact's own key made the signature.
    const EVP_PKEY* storedKey = X509_get0_pubkey(stored.x509());
    const bool sameKey = storedKey && EVP_PKEY_eq(storedKey, X509_get0_pubkey(signer.x509())) == 1;
    ERR_clear_error();
    if (sameKey && CertStore::displayName(stored) == CertStore::displayName(signer))
        return describeSigner(signer, SignatureState::SignedByContact);
    return describeSigner(signer, SignatureState::SignedWithOtherKey);
}

} // namespace PxaUtils
