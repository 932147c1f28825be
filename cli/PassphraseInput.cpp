#include "PassphraseInput.h"

#include "EchoOff.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <unistd.h>

namespace PxaCli {

namespace {

enum class LineResult { Read, End, TooLong, Failed };

// Reads one line byte by byte, so nothing after it is taken from the input
// (the second line of a piped pair stays for the next call).
LineResult readLine(int fd, std::string& line)
{
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LineResult::Failed;
        }
        // A last line without a line break still counts as read; End means that not one byte came.
        // An empty line gives Read with empty text.
        if (n == 0)
            return any ? LineResult::Read : LineResult::End;
        any = true;
        if (c == '\n')
            break;
        // The check comes before the append: 1024 bytes are accepted and a 1025th that is no line
        // break gives TooLong, so the text never outgrows its reserved room.
        if (line.size() == Passphrase::MaxLength)
            return LineResult::TooLong;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return LineResult::Read;
}

} // namespace

Passphrase::Passphrase()
{
    m_text.reserve(MaxLength + 1);
}

Passphrase::~Passphrase()
{
    // Wipes the capacity, not the size, to reach bytes beyond the current end of the text as well.
    OPENSSL_cleanse(m_text.data(), m_text.capacity());
}

bool Passphrase::operator==(const Passphrase& other) const
{
    // Equal sizes must be established first, because CRYPTO_memcmp reads the same number of bytes
    // from both. Its time does not depend on where they differ.
    return m_text.size() == other.m_text.size()
        && CRYPTO_memcmp(m_text.data(), other.m_text.data(), m_text.size()) == 0;
}

bool PassphraseInput::read(Console& console, const std::string& prompt, Passphrase& passphrase)
{
    OPENSSL_cleanse(passphrase.m_text.data(), passphrase.m_text.size());
    passphrase.m_text.clear();
    LineResult result = LineResult::Failed;
    if (::isatty(STDIN_FILENO) == 1) {
        console.err() << prompt << ": " << std::flush;
        // Lives only for this block, so echo is back on before a failure message is printed.
        const EchoOff echoOff(STDIN_FILENO);
        result = readLine(STDIN_FILENO, passphrase.m_text);
    } else {
        result = readLine(STDIN_FILENO, passphrase.m_text);
    }
    switch (result) {
    case LineResult::Read:
        return true;
    case LineResult::End:
        console.fail("no passphrase was given (the input ended)");
        return false;
    case LineResult::TooLong:
        // The first 1024 bytes are already stored; wiping them keeps the caller from using a
        // cut-off passphrase.
        OPENSSL_cleanse(passphrase.m_text.data(), passphrase.m_text.size());
        passphrase.m_text.clear();
        console.fail("the passphrase is longer than " + std::to_string(Passphrase::MaxLength) + " bytes");
        return false;
    case LineResult::Failed:
        break;
    }
    console.fail("the passphrase cannot be read from the standard input");
    return false;
}

} // namespace PxaCli
