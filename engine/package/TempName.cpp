/*
 * Builds temporary names from random characters, with one generator per thread so that callers
 * need no lock.
 */
#include "package/TempName.h"

#include <random>

namespace PxaUtils {

std::string randomTempName()
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // Both bounds are inclusive and sizeof counts the closing zero: 62 characters give indexes 0
    // to 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof(Alphabet) - 2);
    std::string name = "PXA";
    for (int i = 0; i < 10; ++i)
        name.push_back(Alphabet[pick(generator)]);
    return name + ".tmp";
}

} // namespace PxaUtils
