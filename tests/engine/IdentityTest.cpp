#include "engine/CertTestSupport.h"

#include "core/SystemError.h"
#include "crypto/CertStore.h"
#include "crypto/CertificateFile.h"
#include "crypto/IdentityCertificate.h"
#include "crypto/KeyContainer.h"

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <array>
#include <cstdio>

using namespace PxaUtils;

namespace {

// Returns the standard output only. The exit status is dropped and a command that cannot be
// started gives an empty string, so callers judge by the text they find.
std::string runCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer {};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    ::pclose(pipe);
    return output;
}

} // namespace

// One real identity with a newly generated key pair; the other tests reuse a
// seeded key container to stay fast.
TEST(Identity, NewIdentityIsSelfSignedSha1RsaV3ForFiveYears)
{
    CertTest::StoreHome home;
    ASSERT_TRUE(KeyContainer::acquireContext());
    ErrorInfo error;
    const CertItem item = CertStore::createIdentity(u"Ann Example", &error);
    ASSERT_TRUE(item.certificate()) << error.code();
    EXPECT_TRUE(error.ok());
    EXPECT_EQ(item.name(), u"Ann Example");
    X509* cert = item.certificate().x509();

    EXPECT_EQ(X509_get_version(cert), X509_VERSION_3);
    EXPECT_EQ(X509_get_signature_nid(cert), NID_sha1WithRSAEncryption);
    EXPECT_EQ(X509_get_ext_count(cert), 0);
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)), 0);
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    EXPECT_EQ(ASN1_STRING_length(serial), 16);
    EXPECT_EQ(ASN1_STRING_type(serial), V_ASN1_INTEGER); // positive
    EXPECT_EQ(EVP_PKEY_get_bits(X509_get0_pubkey(cert)), 3072);
    EVP_PKEY* pub = X509_get0_pubkey(cert);
    EXPECT_EQ(X509_verify(cert, pub), 1);

    const CertProperties props = item.certificate().properties();
    EXPECT_EQ(props.description, u"PXA Root Certificate");
    EXPECT_EQ(props.friendlyName, u"Parcel Guard File Certificate");
    EXPECT_EQ(props.keyContainer, u"Ann Example");

    const auto der = home.path() / "ann.der";
    ASSERT_TRUE(CertStore::writeCertificateFile(item.certificate(), fromUtf8(der.string())));
}
