// Encrypts or decrypts one file with the file cipher, as the package engine
// does, and prints the time taken, the progress reports made and the peak
// memory. bench/cipher.sh runs it beside openssl enc on the same file.
//   bench_cipher encrypt|decrypt INPUT OUTPUT KEY-HEX(64) IV-HEX(32)
#include "core/Progress.h"
#include "core/Utf.h"
#include "crypto/FileCipher.h"
#include "crypto/SessionKey.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace PxaUtils;

namespace {

uint64_t reports = 0;

bool countReport(uint32_t, uint64_t, uint64_t, UserParameter*)
{
    ++reports;
    return true;
}

bool fromHex(const char* text, size_t size, std::vector<uint8_t>& out)
{
    if (std::strlen(text) != size * 2)
        return false;
    out.resize(size);
    for (size_t i = 0; i < size; ++i) {
        unsigned value = 0;
        if (std::sscanf(text + 2 * i, "%2x", &value) != 1)
            return false;
        out[i] = static_cast<uint8_t>(value);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<uint8_t> keyBytes, ivBytes;
    if (argc != 6 || (std::strcmp(argv[1], "encrypt") != 0 && std::strcmp(argv[1], "decrypt") != 0)
        || !fromHex(argv[4], SessionKey::KeyLength, keyBytes) || !fromHex(argv[5], SessionKey::IvLength, ivBytes)) {
        std::fprintf(stderr, "usage: %s encrypt|decrypt INPUT OUTPUT KEY-HEX(64) IV-HEX(32)\n", argv[0]);
        return 2;
    }
    SessionKey key;
    key.setKey(keyBytes.data());
    key.setIv(ivBytes.data());
    UserParameter parameter;
    const FileCipher cipher(&countReport, &parameter);

    const bool encrypt = std::strcmp(argv[1], "encrypt") == 0;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = encrypt ? cipher.encryptFile(fromUtf8(argv[2]), fromUtf8(argv[3]), key)
                            : cipher.decryptFile(fromUtf8(argv[2]), fromUtf8(argv[3]), key);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s ok=%d seconds=%.3f reports=%llu peak_rss_kib=%ld\n", argv[1], ok ? 1 : 0, seconds,
        static_cast<unsigned long long>(reports), usage.ru_maxrss);
    return ok ? 0 : 1;
}
