#include "identity/KeyWrappingStore.h"

#include <mutex>

namespace PxaUtils {

namespace {

std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<KeyWrappingStore>& storeSlot()
{
    static std::shared_ptr<KeyWrappingStore> store;
    return store;
}

thread_local int noPromptDepth = 0;

} // namespace

KeyWrappingStore::~KeyWrappingStore() = default;

KeyWrappingStore::NoPromptScope::NoPromptScope()
{
    ++noPromptDepth;
}

KeyWrappingStore::NoPromptScope::~NoPromptScope()
{
    --noPromptDepth;
}

bool KeyWrappingStore::promptsAllowed()
{
    return noPromptDepth == 0;
}

void KeyWrappingStore::install(std::shared_ptr<KeyWrappingStore> store)
{
    const std::lock_guard lock(storeMutex());
    storeSlot() = std::move(store);
}

std::shared_ptr<KeyWrappingStore> KeyWrappingStore::installed()
{
    const std::lock_guard lock(storeMutex());
    return storeSlot();
}

} // namespace PxaUtils
