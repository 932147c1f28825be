#include "certstore/CertificateValidity.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <cstdio>

namespace PxaUtils {

namespace {

bool unixTime(const ASN1_TIME* time, int64_t& out)
{
    struct tm parts = {};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return false;
    out = static_cast<int64_t>(timegm(&parts));
    return true;
}

} // namespace

bool validityPeriod(const CertRef& cert, int64_t& notBefore, int64_t& notAfter)
{
    if (!cert)
        return false;
    return unixTime(X509_get0_notBefore(cert.x509()), notBefore) && unixTime(X509_get0_notAfter(cert.x509()), notAfter);
}

Validity validityAt(const CertRef& cert, int64_t when)
{
    int64_t notBefore = 0;
    int64_t notAfter = 0;
    if (!validityPeriod(cert, notBefore, notAfter))
        return Validity::Expired;
    if (when < notBefore)
        return Validity::NotYetValid;
    return when > notAfter ? Validity::Expired : Validity::Valid;
}

Validity validityNow(const CertRef& cert)
{
    return validityAt(cert, static_cast<int64_t>(std::time(nullptr)));
}

std::string formatDate(int64_t when)
{
    const time_t seconds = static_cast<time_t>(when);
    struct tm parts = {};
    if (!gmtime_r(&seconds, &parts))
        return "?";
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

std::string validityText(const CertRef& cert, int64_t when)
{
    int64_t notBefore = 0;
    int64_t notAfter = 0;
    if (!validityPeriod(cert, notBefore, notAfter))
        return "The validity dates of this certificate cannot be read.";
    if (when < notBefore)
        return "This certificate is valid only from " + formatDate(notBefore) + ".";
    if (when > notAfter)
        return "This certificate expired on " + formatDate(notAfter) + ".";
    return {};
}

} // namespace PxaUtils
