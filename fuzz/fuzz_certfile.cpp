// Fuzz target for the contact key file reader: arbitrary file contents must
// give either no certificate or one whose DER bytes read back as the same
// certificate, without crashing, leaking or reading out of bounds.
#include "certstore/CertStore.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace PxaUtils;
    const CertRef cert = CertStore::parseCertificateFile(data, size);
    if (!cert)
        return 0;
    const std::vector<uint8_t> der = cert.der();
    const CertRef again = CertRef::fromDer(der);
    if (!again || again.der() != der || !again.sameCertificate(cert))
        std::abort();
    (void)CertStore::displayName(cert);
    (void)cert.subjectSimpleName();
    (void)cert.sha256Hex();
    return 0;
}
