#pragma once

#include "identity/KeyWrappingStore.h"

#include <map>
#include <memory>
#include <string>

namespace CertTest {

// A keyring held in memory whose answers the test chooses; the real one is
// exercised by the keyring script with GNOME Keyring.
class MemoryKeyring final : public PxaUtils::KeyWrappingStore {
public:
    Result answer = Result::Ok;
    std::map<std::string, PxaUtils::WrappingKey> items;
    // A locked keyring: a lookup that may prompt unlocks it (as the user
    // would type the password), one that may not finds it locked.
    bool locked = false;
    int unlockPrompts = 0;
    // How many stores fail yet as if the user cancelled the keyring's prompt.
    int refusedStores = 0;

    Result store(const std::string& name, const PxaUtils::WrappingKey& secret) override
    {
        if (refusedStores > 0) {
            --refusedStores;
            return Result::Unavailable;
        }
        if (answer == Result::Ok)
            items[name] = secret;
        return answer;
    }
    Result lookup(const std::string& name, PxaUtils::WrappingKey& secret) override
    {
        if (answer != Result::Ok)
            return answer;
        if (locked && !promptsAllowed())
            return Result::Unavailable;
        if (locked) {
            ++unlockPrompts;
            locked = false;
        }
        const auto it = items.find(name);
        if (it == items.end())
            return Result::NotFound;
        secret = it->second;
        return Result::Ok;
    }
    Result remove(const std::string& name) override
    {
        if (answer != Result::Ok)
            return answer;
        return items.erase(name) ? Result::Ok : Result::NotFound;
    }
};

struct InstalledKeyring {
    std::shared_ptr<MemoryKeyring> keyring = std::make_shared<MemoryKeyring>();
    InstalledKeyring() { PxaUtils::KeyWrappingStore::install(keyring); }
    ~InstalledKeyring() { PxaUtils::KeyWrappingStore::install(nullptr); }
    InstalledKeyring(const InstalledKeyring&) = delete;
    InstalledKeyring& operator=(const InstalledKeyring&) = delete;
};

} // namespace CertTest
