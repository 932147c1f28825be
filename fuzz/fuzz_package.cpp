// Opens a whole package (outer container, key envelope, inner container) as a
// fixed identity in a temporary data home, then checks that no temporary file
// is left and that nothing appeared outside the destination folder.
//
// The first input byte chooses how the rest is used, so that mutations reach
// every layer despite the digests and the encryption:
//   0: the rest is the package file as it is;
//   1: the rest is a package whose outer digest is made to match;
//   2: the rest is an inner container whose digest is made to match; it is
//      encrypted with the fixed session key and packed with the fixed envelope;
//   3: as 2, with a signature entry in front: the rest starts with a 16-bit
//      little-endian length and that many bytes of the entry's plaintext
//      (a SignedData and its padding, or anything), which is sealed under the
//      fixed session key with an IV of its own, as a signed package's is.

#include "fuzz_package_identity.h"

#include "contacts/ContactRecord.h"
#include "core/Utf.h"
#include "certstore/CertItem.h"
#include "certstore/CertRef.h"
#include "certstore/CertStore.h"
#include "identity/KeyContainer.h"
#include "package/PackageEngine.h"
#include "identity/CertificateKey.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace PxaUtils;

namespace {

const std::u16string Owner = u"Fuzz Owner";

std::string md5(const std::string& bytes, size_t from)
{
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_Digest(bytes.data() + from, bytes.size() - from, digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), 16);
}

void fixDigest(std::string& container)
{
    if (container.size() >= 32)
        container.replace(4, 16, md5(container, 20));
}

void putLe32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

void putEntry(std::string& out, uint32_t flags, const std::u16string& name, const std::string& data)
{
    out.append("pxa\0", 4);
    putLe32(out, flags);
    putLe32(out, static_cast<uint32_t>(2 * name.size() + 2));
    const uint64_t size = data.size();
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>(size >> (8 * i)));
    for (char16_t c : name) {
        out.push_back(static_cast<char>(c & 0xff));
        out.push_back(static_cast<char>(c >> 8));
    }
    out.append(2, '\0');
    out += data;
}

std::string encrypt(const std::string& plain, const unsigned char* iv = FuzzIdentity::Iv)
{
    std::string out(plain.size() + 32, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int a = 0;
    int b = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, FuzzIdentity::SessionKey, iv);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &a,
        reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + a, &b);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(a + b));
    return out;
}

// The signature entry of `plain`: its IV, then the plaintext encrypted with
// the session key under that IV.
std::string sealSignature(const std::string& plain)
{
    static const unsigned char iv[16] = {0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a,
        0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5};
    return std::string(reinterpret_cast<const char*>(iv), sizeof iv) + encrypt(plain, iv);
}

std::string wrapInner(std::string inner, const std::string* signature = nullptr)
{
    fixDigest(inner);
    std::string package("pxa\0", 4);
    package.append(16, '\0');
    putLe32(package, 2);
    putLe32(package, 1);
    putLe32(package, signature ? 3 : 2);
    if (signature)
        putEntry(package, 4, u"PXAsignature.tmp", sealSignature(*signature));
    putEntry(package, 2, u"PXAenvelope.tmp",
        std::string(reinterpret_cast<const char*>(FuzzIdentity::Envelope), sizeof FuzzIdentity::Envelope));
    putEntry(package, 1, u"PXAcipher.tmp", encrypt(inner));
    fixDigest(package);
    return package;
}

struct Setup {
    Setup()
    {
        // In memory where possible: every run writes and removes files.
        std::string templ = fs::is_directory("/dev/shm") ? "/dev/shm/pxa-fuzz-XXXXXX" : "/tmp/pxa-fuzz-XXXXXX";
        if (!::mkdtemp(templ.data()))
            std::abort();
        root = templ;
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        work = root / "work";
        tmp = work / "tmp";
        out = work / "out";
        package = work / "input.pxa";
        fs::create_directories(tmp);
        fs::create_directories(out);
        ::setenv("TMPDIR", tmp.c_str(), 1);

        const fs::path keyFile = toUtf8(KeyContainer::containerFilePath(Owner));
        fs::create_directories(keyFile.parent_path());
        std::ofstream(keyFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(FuzzIdentity::PrivateKey), sizeof FuzzIdentity::PrivateKey);
        CertRef cert = CertRef::fromDer(FuzzIdentity::Certificate, sizeof FuzzIdentity::Certificate);
        cert.setProperties({u"PXA Root Certificate", u"Parcel Guard File Certificate", Owner});
        if (!CertStore::addCertificate(cert).ok())
            std::abort();
        owner = std::make_unique<ContactRecord>(Owner, u"", u"", u"", u"", u"", CertItem(cert, Owner));
        engine = std::make_unique<PackageEngine>(*owner);
        if (!CertStore::findOwnCertificate())
            std::abort();
        engine->setPackagePath(fromUtf8(package.string()));
        engine->setDestinationFolder(fromUtf8(out.string()));
    }
    ~Setup()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root, work, tmp, out, package;
    std::unique_ptr<ContactRecord> owner;
    std::unique_ptr<PackageEngine> engine;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size == 0)
        return 0;
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 1:
        fixDigest(input);
        break;
    case 2:
        input = wrapInner(std::move(input));
        break;
    case 3: {
        const size_t length = input.size() < 2 ? 0
            : std::min<size_t>(input.size() - 2, static_cast<uint8_t>(input[0]) | static_cast<uint8_t>(input[1]) << 8);
        const std::string signature = input.substr(std::min<size_t>(input.size(), 2), length);
        input = wrapInner(input.substr(std::min<size_t>(input.size(), 2 + length)), &signature);
        break;
    }
    default:
        break;
    }
    std::ofstream(setup.package, std::ios::binary | std::ios::trunc).write(input.data(), static_cast<std::streamsize>(input.size()));

    (void)setup.engine->openPackage();

    // Every temporary file is gone, and only the destination received files.
    if (!fs::is_empty(setup.tmp))
        std::abort();
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(setup.work)) {
        (void)entry;
        ++entries;
    }
    if (entries != 3)
        std::abort();
    for (const auto& entry : fs::directory_iterator(setup.out))
        fs::remove_all(entry.path());
    return 0;
}
