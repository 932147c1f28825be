#include "KeyFileInput.h"

#include "SystemReason.h"

#include "certstore/CertificateFile.h"
#include "core/SystemError.h"
#include "core/Utf.h"

#include <cerrno>
#include <unistd.h>

#include <vector>

namespace PxaCli {

using namespace PxaUtils;

namespace {

// Reads the standard input up to one byte past the largest certificate file,
// so that anything bigger is known to be no key file without reading it all.
bool readStandardInput(std::vector<uint8_t>& bytes, int& err)
{
    const size_t limit = CertStore::MaxCertificateFileSize + 1;
    bytes.clear();
    uint8_t buffer[16384];
    while (bytes.size() < limit) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            err = errno;
            return false;
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return true;
}

const char* const KeyFileHint = "a key file is a regular file holding one X.509 certificate, as Parcelix exports it";

} // namespace

std::string keyFileShown(const std::string& argument)
{
    return argument == "-" ? std::string("the standard input") : "'" + printable(argument) + "'";
}

CertRef readKeyFileArgument(const std::string& argument, Console& console, int& status)
{
    status = ExitSuccess;
    if (argument == "-") {
        std::vector<uint8_t> bytes;
        int err = 0;
        if (!readStandardInput(bytes, err)) {
            status = console.fail("cannot read the standard input: " + reasonFromErrno(err));
            return {};
        }
        CertRef certificate;
        if (bytes.size() <= CertStore::MaxCertificateFileSize)
            certificate = CertStore::parseCertificateFile(bytes.data(), bytes.size());
        if (!certificate)
            status = console.fail("the standard input holds no contact key file", KeyFileHint);
        return certificate;
    }
    Result<CertRef> read = CertStore::readCertificateFile(fromUtf8(argument));
    if (read.error().is(ErrorCode::FileNotFound) || read.error().is(ErrorCode::PathNotFound))
        status = console.fail("cannot find the key file '" + printable(argument) + "'");
    else if (!read)
        status = console.fail("'" + printable(argument) + "' is not a contact key file", KeyFileHint);
    return std::move(read).valueOr(CertRef());
}

} // namespace PxaCli
