// Times the creation of identities (a new RSA 3072 key pair, the self-signed
// certificate and the key container file) beside the openssl command line
// making a comparable self-signed certificate with a new RSA 3072 key, in the
// same run. RSA key generation time varies a lot from key to key, so several
// rounds are made and summarised.
//
// Usage: bench_identity [rounds]   (default 10)

#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "identity/KeyContainer.h"
#include "identity/IdentityCertificate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void report(const char* label, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (const double v : ms)
        sum += v;
    std::printf("%-34s rounds %zu  median %8.1f ms  mean %8.1f ms  min %8.1f ms  max %8.1f ms\n", label, ms.size(),
        ms[ms.size() / 2], sum / static_cast<double>(ms.size()), ms.front(), ms.back());
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    char templ[] = "/tmp/pxa-bench-identity-XXXXXX";
    if (!::mkdtemp(templ)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = templ;
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    if (!PxaUtils::KeyContainer::acquireContext()) {
        std::fprintf(stderr, "bench_identity: the cryptographic context could not be initialised\n");
        return 1;
    }

    std::vector<double> ours;
    std::vector<double> reference;
    for (int i = 0; i < rounds; ++i) {
        const std::u16string name = PxaUtils::fromUtf8("Bench Owner " + std::to_string(i));
        auto start = Clock::now();
        const PxaUtils::CertItem item = PxaUtils::CertStore::createIdentity(name).valueOr(PxaUtils::CertItem());
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!item.certificate()) {
            std::fprintf(stderr, "bench_identity: createIdentity failed\n");
            return 1;
        }

        const std::string command = "openssl req -x509 -newkey rsa:3072 -nodes -sha1 -days 1826 -subj "
                                    "'/CN=Bench Owner/title=Parcelix' -keyout '"
            + (folder / "ref.key").string() + "' -outform DER -out '" + (folder / "ref.der").string()
            + "' 2>/dev/null";
        start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "bench_identity: openssl req failed\n");
            return 1;
        }
        reference.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report("createIdentity (RSA 3072)", ours);
    report("openssl req -x509 -newkey rsa:3072", reference);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
