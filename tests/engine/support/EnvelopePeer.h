#pragma once

// The openssl command line as the independent peer of the envelope and cipher
// tests, and a few RSA recipients made by it once per test program.

#include "engine/support/TestFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <string>
#include <vector>

namespace peer {

namespace fs = std::filesystem;

// Runs a shell command (all paths in the tests are plain temporary names) and
// returns its exit status.
inline int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string hex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Bytes that differ from position to position and from size to size.
inline std::vector<uint8_t> pattern(size_t size, uint32_t seed = 1)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};

struct Recipient {
    std::string name;
    fs::path certificate; // PEM
    fs::path key;         // PEM, unencrypted
    std::unique_ptr<X509, X509Free> x509;
    std::unique_ptr<EVP_PKEY, PkeyFree> privateKey;
};

// Three RSA recipients of different key sizes, made once: "Recipient One"
// (1024 bits, the smallest a peer may use), "Recipient Two" and "Recipient Three".
// The temporary folder as the test program started. The recipients' files
// live as long as the program and must not be made inside the temporary
// folder a fixture has set for itself when the first test asks for them: it
// goes with that fixture.
inline const fs::path programTemporaryFolder = fs::temp_directory_path();

class Recipients {
public:
    static const Recipients& get()
    {
        static const Recipients instance;
        return instance;
    }
    const Recipient& operator[](size_t i) const { return m_list[i]; }
    size_t size() const { return m_list.size(); }
    std::vector<X509*> certificates() const
    {
        std::vector<X509*> out;
        for (const auto& r : m_list)
            out.push_back(r.x509.get());
        return out;
    }
    const fs::path& folder() const { return m_folder.path(); }

private:
    Recipients()
    {
        const char* names[] = { "Recipient One", "Recipient Two", "Recipient Three" };
        const int bits[] = { 1024, 2048, 2048 };
        for (int i = 0; i < 3; ++i) {
            Recipient r;
            r.name = names[i];
            r.certificate = m_folder.path() / ("cert" + std::to_string(i) + ".pem");
            r.key = m_folder.path() / ("key" + std::to_string(i) + ".pem");
            run("openssl req -x509 -newkey rsa:" + std::to_string(bits[i]) + " -nodes -days 30 -subj '/CN=" + r.name
                + "/O=Peer' -keyout " + r.key.string() + " -out " + r.certificate.string() + " >/dev/null 2>&1");
            if (FILE* f = std::fopen(r.certificate.c_str(), "r")) {
                r.x509.reset(PEM_read_X509(f, nullptr, nullptr, nullptr));
                std::fclose(f);
            }
            if (FILE* f = std::fopen(r.key.c_str(), "r")) {
                r.privateKey.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
                std::fclose(f);
            }
            m_list.push_back(std::move(r));
        }
    }
    TestFolder m_folder { programTemporaryFolder };
    std::vector<Recipient> m_list;
};

} // namespace peer
