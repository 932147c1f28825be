#pragma once

// Shared fixture of the package engine tests: three identities (Alice, Bob,
// Carol) with their keys, made once per test program into a temporary data
// home that each test gets a copy of (XDG_DATA_HOME), a fresh temporary folder
// (TMPDIR) per test so that left-over temporary files show, a recorder of progress reports, and an independent reader and writer
// of the container format for crafting and inspecting packages.

#include "contacts/ContactRecord.h"
#include "core/Progress.h"
#include "package/PackageEngine.h"

#include "engine/support/TestFolder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace PackageTest {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path);
void writeBytes(const fs::path& path, const std::string& bytes);
std::u16string u16(const fs::path& path);
// Every file below `folder`, relative, sorted.
std::vector<std::string> filesBelow(const fs::path& folder);

struct Entry {
    uint32_t flags = 1;
    std::u16string name;
    std::string data;
};
struct Container {
    uint32_t contentType = 0;
    uint32_t version = 0;
    std::vector<Entry> entries;
};
// Container bytes with a correct digest.
std::string buildContainer(uint32_t contentType, const std::vector<Entry>& entries);
// Parses and checks magic, digest and layout; fails the test when the bytes are no valid container.
Container parseContainer(const std::string& bytes);
// AES-256-CBC with PKCS#7 padding in one call, straight from OpenSSL.
std::string aes256Cbc(bool encrypt, const std::string& key, const std::string& iv, const std::string& in);

struct Report {
    uint32_t operation;
    uint64_t total;
    uint64_t done;
    std::u16string name;
    uint32_t code;
    uint32_t category;
};

// Records every report; `answer` decides each reply (true when unset).
class Recorder {
public:
    Recorder();
    void attach(PxaUtils::PackageEngine& engine);
    // Consecutive reports of one operation and name folded into one step.
    [[nodiscard]] std::vector<std::pair<uint32_t, std::u16string>> steps() const;
    [[nodiscard]] size_t count(uint32_t operation) const;

    PxaUtils::UserParameter parameter;
    std::vector<Report> reports;
    std::function<bool(const Report&)> answer;

private:
    static bool callback(uint32_t operation, uint64_t total, uint64_t done, PxaUtils::UserParameter* parameter);
};

class PackageEngineTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;

    static const PxaUtils::ContactRecord& alice();
    static const PxaUtils::ContactRecord& bob();
    static const PxaUtils::ContactRecord& carol();

    // Anything left in TMPDIR: files and folders.
    [[nodiscard]] std::vector<std::string> tempLeftovers() const;
    // A package of `files` (source paths) for `recipients`, made by a fresh
    // engine for Alice, signed by her unless `sign` is false.
    PxaUtils::ErrorInfo create(const std::vector<fs::path>& files,
        const std::vector<const PxaUtils::ContactRecord*>& recipients, const fs::path& package,
        Recorder* recorder = nullptr, PxaUtils::PathMode pathMode = PxaUtils::PathModeDropFirst, bool sign = true);
    PxaUtils::ErrorInfo open(const PxaUtils::ContactRecord& owner, const fs::path& package, const fs::path& destination,
        Recorder* recorder = nullptr);
    // An encrypted package whose inner container is `inner` (container bytes),
    // for `recipients`, written with the cipher and the independent container writer.
    void craftPackage(const std::string& inner, const std::vector<const PxaUtils::ContactRecord*>& recipients,
        const fs::path& package);
    // The decrypted inner container of a package, read as `owner`.
    Container innerOf(const PxaUtils::ContactRecord& owner, const fs::path& package);
    // The session key, IV and decrypted inner container bytes of a package,
    // opened without the engine's own reading code: the envelope through the
    // key envelope reader, the ciphertext with OpenSSL directly.
    struct Decrypted {
        std::string key;
        std::string iv;
        std::string ciphertext;
        std::string inner;
    };
    Decrypted decryptBytes(const PxaUtils::ContactRecord& owner, const fs::path& package);

    TestFolder m_work;
    fs::path m_tmp;
    fs::path m_src;
    fs::path m_out;
    std::unique_ptr<ScopedEnv> m_tmpEnv;
    TestFolder m_dataHome;
    std::unique_ptr<ScopedEnv> m_dataEnv;
};

} // namespace PackageTest
