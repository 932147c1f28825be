#include "crypto/EnvelopeOwnRecipient.h"

#include "core/ErrorInfo.h"
#include "certstore/CertStore.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/KeyContainer.h"
#include "crypto/KeyEnvelope.h"
#include "crypto/SessionKey.h"
#include "identity/OwnCertificate.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace PxaUtils {

namespace {

struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};

// The issuer and serial number a key-transport RecipientInfo names; false for
// any other kind.
bool recipientId(CMS_RecipientInfo* info, X509_NAME*& issuer, ASN1_INTEGER*& serial)
{
    ASN1_OCTET_STRING* keyId = nullptr;
    issuer = nullptr;
    serial = nullptr;
    return CMS_RecipientInfo_type(info) == CMS_RECIPINFO_TRANS
        && CMS_RecipientInfo_ktri_get0_signer_id(info, &keyId, &issuer, &serial) > 0 && issuer && serial;
}

// Unwraps the content key of this one RecipientInfo with `privateKey` (which
// stays the caller's), then decrypts the content with it and unpacks the key
// record. `exactRecord` accepts only a record of exactly KeyEnvelope::Size
// bytes.
//
// The record is decrypted whether the RSA block unwrapped or not. When it did
// not, no content key is set and CMS decrypts with a random key of its own
// (as it does for an unwrapped key of the wrong length), so the record fails
// as under any wrong key. Anyone can put a RecipientInfo in the user's name
// into a package and have it opened; if the answer or the work done depended
// on whether the RSA padding of its block conformed, each try would tell them
// one bit about an RSA block of their choosing, and enough tries recover the
// content key of any package sent to the user (an adaptive chosen-ciphertext
// attack on PKCS#1 v1.5). Here both sides run the same steps and end in the
// same check of the record.
bool openRecipientInfo(CMS_ContentInfo* message, CMS_RecipientInfo* info, EVP_PKEY* privateKey, SessionKey& key,
    bool exactRecord)
{
    // The RecipientInfo takes a reference of its own, which setting no key
    // afterwards gives back.
    if (EVP_PKEY_up_ref(privateKey) != 1)
        return false;
    if (CMS_RecipientInfo_set0_pkey(info, privateKey) != 1) {
        EVP_PKEY_free(privateKey);
        ERR_clear_error();
        return false;
    }
    const bool unwrapped = CMS_RecipientInfo_decrypt(message, info) == 1;
    (void)CMS_RecipientInfo_set0_pkey(info, nullptr);
    // CMS_decrypt without a key only decrypts the content, with the content
    // key the unwrap set (or a random one). The secure memory BIO wipes the
    // record.
    const std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_secmem()));
    const bool decrypted = out && CMS_decrypt(message, nullptr, nullptr, nullptr, out.get(), 0) > 0;
    ERR_clear_error();
    char* data = nullptr;
    const long length = decrypted ? BIO_get_mem_data(out.get(), &data) : 0;
    SessionKey record;
    const bool unpacked = length > 0 && data && (!exactRecord || static_cast<size_t>(length) == KeyEnvelope::Size)
        && KeyEnvelope::unpack(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length), record);
    // A record that a random key happened to open is not the sender's.
    if (!unwrapped || !unpacked)
        return false;
    key.setKey(record.key());
    key.setIv(record.iv());
    return true;
}

} // namespace

Result<OwnRecipientResult> openAsOwnRecipient(CMS_ContentInfo* message, SessionKey& key, OwnRecipientMatch* match)
{
    OwnRecipientMatch ignored;
    OwnRecipientMatch& opened = match ? *match : ignored;
    opened = OwnRecipientMatch();
    STACK_OF(CMS_RecipientInfo)* infos = message ? CMS_get0_RecipientInfos(message) : nullptr;
    if (!infos)
        return OwnRecipientResult::NotARecipient;
    const int count = sk_CMS_RecipientInfo_num(infos);

    const CertRef owner = OwnCertificate::find(CertStore::ownSubject());
    std::vector<CertRef> own;
    if (owner)
        own.push_back(owner);
    for (CertRef& earlier : EarlierOwnCertificates::all())
        if (!earlier.sameCertificate(owner))
            own.push_back(std::move(earlier));

    // The first RecipientInfo that names one of the user's certificates.
    for (int i = 0; i < count; ++i) {
        CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
        X509_NAME* issuer = nullptr;
        ASN1_INTEGER* serial = nullptr;
        if (!recipientId(info, issuer, serial))
            continue;
        for (const CertRef& cert : own) {
            if (!namesCertificate(cert.x509(), issuer, serial))
                continue;
            // A certificate whose key is no longer held is not the user's.
            const Result<PrivateKey> privateKey = KeyContainer::keyFor(cert.x509());
            if (!privateKey && KeyContainer::isKeyKeeperError(privateKey.error()))
                return privateKey.error();
            if (!privateKey)
                continue;
            opened.index = i;
            opened.certificate = cert;
            return openRecipientInfo(message, info, privateKey.value().get(), key, false) ? OwnRecipientResult::Opened
                                                                                           : OwnRecipientResult::Failed;
        }
    }

    // A certificate of the same name and key pair that is no longer known:
    // its issuer is the own subject, and only the own key can tell.
    if (!owner)
        return OwnRecipientResult::NotARecipient;
    const X509_NAME* subject = X509_get_subject_name(owner.x509());
    PrivateKey ownKey;
    for (int i = 0; i < count; ++i) {
        CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
        X509_NAME* issuer = nullptr;
        ASN1_INTEGER* serial = nullptr;
        if (!recipientId(info, issuer, serial) || !sameNameBytes(issuer, subject))
            continue;
        if (!ownKey) {
            Result<PrivateKey> found = KeyContainer::keyFor(owner.x509());
            if (!found) {
                if (!KeyContainer::isKeyKeeperError(found.error()))
                    return OwnRecipientResult::NotARecipient;
                return found.error();
            }
            ownKey = found.take();
        }
        if (openRecipientInfo(message, info, ownKey.get(), key, true)) {
            opened.index = i;
            return OwnRecipientResult::Opened;
        }
    }
    return OwnRecipientResult::NotARecipient;
}

} // namespace PxaUtils
