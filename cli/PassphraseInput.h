#pragma once

#include "Console.h"

#include <string>

namespace PxaCli {

// A passphrase held in memory only as long as needed: its bytes are wiped
// when it goes away. Room is reserved up front so that reading it never
// leaves a moved copy behind in freed memory.
class Passphrase {
public:
    static constexpr size_t MaxLength = 1024;

    Passphrase();
    ~Passphrase();
    Passphrase(const Passphrase&) = delete;
    Passphrase& operator=(const Passphrase&) = delete;

    [[nodiscard]] const std::string& text() const { return m_text; }
    [[nodiscard]] bool empty() const { return m_text.empty(); }
    [[nodiscard]] bool operator==(const Passphrase& other) const;

private:
    friend class PassphraseInput;
    std::string m_text;
};

// Reads passphrases from standard input: from a terminal with the prompt on
// standard error and echo turned off; otherwise one line each (without its
// line break), so that scripts can pipe them in. Nothing read is printed.
class PassphraseInput {
public:
    // False, with the reason printed, at the end of the input or for a line
    // longer than Passphrase::MaxLength bytes.
    [[nodiscard]] static bool read(Console& console, const std::string& prompt, Passphrase& passphrase);
};

} // namespace PxaCli
