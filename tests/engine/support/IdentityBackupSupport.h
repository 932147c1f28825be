#pragma once

// Helpers shared by the backup and package-details tests: an identity made
// quickly (on a seeded key container), the whole content of a folder tree for
// before-and-after comparisons, and running the openssl command line.

#include "engine/support/CertTestSupport.h"

#include "core/Utf.h"
#include "certstore/CertItem.h"
#include "certstore/CertStore.h"
#include "identity/IdentityCertificate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>

namespace BackupTest {

// The user's identity `name` in the store, with its key in its container.
inline PxaUtils::CertItem makeIdentity(const std::u16string& name)
{
    CertTest::seedKeyContainer(name);
    PxaUtils::Result<PxaUtils::CertItem> made = PxaUtils::CertStore::createIdentity(name);
    EXPECT_TRUE(made.ok()) << made.error().code();
    PxaUtils::CertItem identity = std::move(made).valueOr(PxaUtils::CertItem());
    EXPECT_TRUE(identity.addToStore().ok());
    return identity;
}

// Every file and folder below `root` with its mode and content.
inline std::map<std::string, std::string> treeOf(const std::filesystem::path& root)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    if (!std::filesystem::exists(root, ec))
        return tree;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root, ec)) {
        const std::string name = std::filesystem::relative(item.path(), root).string();
        std::string value = std::to_string(CertTest::modeOf(item.path())) + ":";
        if (item.is_regular_file()) {
            const std::vector<uint8_t> bytes = CertTest::readBytes(item.path());
            value.append(bytes.begin(), bytes.end());
        }
        tree[name] = value;
    }
    return tree;
}

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a shell command line made of the test's own fixed words and paths.
inline CommandResult runCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer {};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string shellQuoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace BackupTest
