// Contact list file contents -> ContactList::load against a store holding two
// certificates (Ann and Bob), so that the pairing of entries runs; a list that
// loads is updated and must load again with the same contacts.
#include "FuzzInput.h"
#include "contacts/ContactList.h"
#include "core/Utf.h"
#include "certstore/CertStore.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace PxaUtils;

namespace {

CertRef makeCertificate(EVP_PKEY* key, const char* cn, long serial)
{
    X509* cert = X509_new();
    X509_set_version(cert, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    return CertRef::adopt(cert);
}

// A data home of the fuzzer's own with the two certificates in its store.
std::string scratchFolder;

void removeScratch()
{
    std::error_code ec;
    std::filesystem::remove_all(scratchFolder, ec);
}

std::string prepare()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/pxa-fuzz-contactlist-XXXXXX";
    if (!::mkdtemp(folder.data()))
        abort();
    scratchFolder = folder;
    std::atexit(removeScratch);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    EVP_PKEY* key = EVP_RSA_gen(1024);
    if (!CertStore::addCertificate(makeCertificate(key, "Ann", 1)).ok() || !CertStore::addCertificate(makeCertificate(key, "Bob", 2)).ok())
        abort();
    EVP_PKEY_free(key);
    return folder + "/RecipientsList.xml";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = prepare();
    if (!FuzzInput::writeFile(path, data, size))
        return 0;

    ContactList list;
    std::vector<ContactRecord> records;
    ErrorInfo result = list.load(records, fromUtf8(path));
    (void)result.text();
    if (!result.ok() || records.size() != 2)
        return 0;

    // Writing back what was read keeps every contact.
    for (const ContactRecord& record : records) {
        result = list.update(record);
        if (!result.ok())
            abort();
    }
    ContactList reread;
    std::vector<ContactRecord> again;
    result = reread.load(again, fromUtf8(path));
    if (!result.ok() || again.size() != 2 || again[0].name() != records[0].name() || again[1].name() != records[1].name())
        abort();
    return 0;
}
