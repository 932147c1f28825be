// Asks the desktop keyring through the SecretServiceStore, for the keyring
// tests: keyring_probe store|lookup|remove KEY-FILE [HEX-SECRET].
// Prints the result (ok, not-found, unavailable) and, for lookup, the secret.
#include "SecretServiceStore.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    using Result = PxaUtils::KeyWrappingStore::Result;
    if (argc < 3)
        return 2;
    PxaSecretService::SecretServiceStore store;
    const std::string op = argv[1];
    PxaUtils::WrappingKey secret {};
    Result result = Result::Unavailable;
    if (op == "store") {
        if (argc < 4 || std::strlen(argv[3]) != 64)
            return 2;
        for (size_t i = 0; i < secret.size(); ++i)
            secret[i] = static_cast<uint8_t>(std::stoi(std::string(argv[3] + 2 * i, 2), nullptr, 16));
        result = store.store(argv[2], secret);
    } else if (op == "lookup") {
        result = store.lookup(argv[2], secret);
    } else if (op == "remove") {
        result = store.remove(argv[2]);
    } else {
        return 2;
    }
    std::printf("%s", result == Result::Ok ? "ok" : result == Result::NotFound ? "not-found" : "unavailable");
    if (op == "lookup" && result == Result::Ok) {
        std::printf(" ");
        for (const uint8_t byte : secret)
            std::printf("%02x", byte);
    }
    std::printf("\n");
    return result == Result::Ok ? 0 : 1;
}
