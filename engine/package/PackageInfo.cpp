#include "package/PackageInfo.h"

#include "identity/KeyContainer.h"

#include "core/FileHandle.h"
#include "core/FileIo.h"
#include "core/SystemError.h"
#include "certstore/CertStore.h"
#include "crypto/Envelope.h"
#include "crypto/EnvelopeOwnRecipient.h"
#include "crypto/SessionKey.h"
#include "package/ContainerEntry.h"
#include "package/ContainerHeader.h"
#include "package/PackageContainer.h"
#include "package/RegularFile.h"
#include "package/SignatureEntry.h"
#include "identity/CertificateKey.h"

#include <openssl/cms.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace PxaUtils {

namespace {

struct CmsFree {
    void operator()(CMS_ContentInfo* message) const { CMS_ContentInfo_free(message); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;

ErrorInfo badFormat()
{
    return ErrorInfo(ErrorCode::BadFormat, CategorySystem);
}

PackageRecipient describe(CMS_RecipientInfo* recipient, const std::u16string& ownerName)
{
    PackageRecipient described;
    ASN1_OCTET_STRING* keyId = nullptr;
    X509_NAME* issuer = nullptr;
    ASN1_INTEGER* serial = nullptr;
    if (CMS_RecipientInfo_type(recipient) != CMS_RECIPINFO_TRANS
        || CMS_RecipientInfo_ktri_get0_signer_id(recipient, &keyId, &issuer, &serial) <= 0 || !issuer || !serial)
        return described;
    const CertRef certificate = CertStore::findByIssuerAndSerial(issuer, serial);
    if (!certificate)
        return described;
    described.known = true;
    described.name = CertStore::displayName(certificate);
    described.fingerprint = certificate.sha256Hex();
    described.own = !ownerName.empty() && certificate.commonName() == ownerName
        && CertStore::hasPrivateKey(certificate);
    return described;
}

} // namespace

std::u16string PackageInfo::signerHiddenText()
{
    return u"The signer is shown when you decrypt the package.";
}

ErrorInfo PackageInfo::read(const std::u16string& path, const std::u16string& ownerName, PackageInfo& info)
{
    info = PackageInfo();
    NativeHandle handle = InvalidHandle;
    if (!openRegularFile(path, handle).ok())
        return ErrorInfo(ErrorCode::FileInvalid, CategorySystem);
    uint64_t size = 0;
    if (!fileSize(handle, size)) {
        const ErrorInfo failed(lastSystemError(), CategorySystem);
        FileHandle owner(handle);
        return failed;
    }

    PackageContainer container;
    ErrorInfo result = container.openForReading(handle);
    if (!result.ok())
        return result;
    if (!(container.contentType() & EncryptedPackage)) {
        container.close();
        return badFormat();
    }
    ContainerEntries entries;
    result = container.listEntries(entries);
    // As when a package is opened, a later entry of a kind replaces an earlier one.
    const ContainerEntry* envelope = nullptr;
    const ContainerEntry* signature = nullptr;
    for (const ContainerEntry& entry : entries) {
        if (entry.isEnvelope())
            envelope = &entry;
        else if (entry.isSignature())
            signature = &entry;
    }
    // The entries' bytes are read straight from the package: nothing is
    // written anywhere to tell who a package is for or who sent it.
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> signatureBytes;
    if (result.ok() && (!envelope || envelope->dataSize() == 0 || !envelope->readData(MaxEnvelopeSize, bytes)))
        result = badFormat();
    const bool signatureRead = result.ok() && signature
        && signature->readData(MaxSignatureEntrySize, signatureBytes);
    container.close();
    if (!result.ok())
        return result;

    const CmsPtr message(decodeEnvelope(bytes.data(), bytes.size()));
    const int count = recipientCount(message.get());
    if (count <= 0)
        return badFormat();
    STACK_OF(CMS_RecipientInfo)* recipients = CMS_get0_RecipientInfos(message.get());
    for (int i = 0; i < count; ++i) {
        info.recipients.push_back(describe(sk_CMS_RecipientInfo_value(recipients, i), ownerName));
        info.forUser = info.forUser || info.recipients.back().own;
    }
    info.size = size;

    // Only the signature entry is decrypted, never the content: the signer it
    // names is not yet checked against the files. Whatever keeps it from
    // being shown here gets one answer, so that reading a package's
    // information tells nothing about which of its checks failed; opening
    // the package decides.
    if (signature && info.forUser) {
        OwnRecipientMatch match;
        // A key on a smart card or token is not used here: reading the
        // signature would need its PIN, which only opening asks for.
        const std::unique_ptr<SessionKey> key = signatureRead && !KeyContainer::isOnToken(ownerName)
            ? readEnvelope(bytes.data(), bytes.size(), nullptr, nullptr, &match)
            : nullptr;
        SignedStatement opened;
        if (key && openPackageSignature(signatureBytes, bytes, *key, match, opened))
            info.signature = signatureOutcome(opened, false, static_cast<int64_t>(std::time(nullptr)));
        else
            info.signerHidden = true;
    }
    return ErrorInfo();
}

} // namespace PxaUtils
