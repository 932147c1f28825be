#include "crypto/EnvelopeRecipientOrder.h"

#include <cstring>
#include <openssl/asn1.h>
#include <openssl/x509.h>

namespace PxaUtils {

namespace {

// One DER element: its tag, where its contents start and where it ends.
struct Element {
    uint8_t tag = 0;
    size_t start = 0;   // first byte of the tag
    size_t content = 0; // first byte of the contents
    size_t end = 0;     // one past the last byte
};

// Reads the element at `pos` inside [pos, limit). Definite lengths only, as
// DER has them; low tag numbers only, as every tag on the path here is.
bool readElement(const std::vector<uint8_t>& der, size_t pos, size_t limit, Element& e)
{
    if (pos + 2 > limit || (der[pos] & 0x1F) == 0x1F)
        return false;
    e.tag = der[pos];
    e.start = pos;
    size_t p = pos + 1;
    const uint8_t first = der[p++];
    size_t length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        const size_t bytes = first & 0x7F;
        if (bytes == 0 || bytes > 4 || p + bytes > limit)
            return false;
        for (size_t i = 0; i < bytes; ++i)
            length = length << 8 | der[p++];
    }
    if (length > limit - p)
        return false;
    e.content = p;
    e.end = p + length;
    return true;
}

// DER of IssuerAndSerialNumber ::= SEQUENCE { issuer Name, serialNumber INTEGER }
// as a RecipientInfo names the certificate; empty on failure.
std::vector<uint8_t> issuerAndSerial(X509* certificate)
{
    unsigned char* name = nullptr;
    unsigned char* serial = nullptr;
    const int nameLength = i2d_X509_NAME(X509_get_issuer_name(certificate), &name);
    const int serialLength = i2d_ASN1_INTEGER(X509_get0_serialNumber(certificate), &serial);
    std::vector<uint8_t> out;
    if (nameLength > 0 && serialLength > 0) {
        std::vector<uint8_t> body(name, name + nameLength);
        body.insert(body.end(), serial, serial + serialLength);
        out.push_back(0x30);
        const size_t n = body.size();
        if (n < 0x80) {
            out.push_back(static_cast<uint8_t>(n));
        } else {
            uint8_t lengthBytes[4];
            size_t count = 0;
            for (size_t v = n; v; v >>= 8)
                lengthBytes[count++] = static_cast<uint8_t>(v);
            out.push_back(static_cast<uint8_t>(0x80 | count));
            while (count)
                out.push_back(lengthBytes[--count]);
        }
        out.insert(out.end(), body.begin(), body.end());
    }
    OPENSSL_free(name);
    OPENSSL_free(serial);
    return out;
}

// The IssuerAndSerialNumber bytes of a KeyTransRecipientInfo element, which
// follow its version INTEGER.
bool recipientName(const std::vector<uint8_t>& der, const Element& info, Element& name)
{
    Element version;
    return info.tag == 0x30 && readElement(der, info.content, info.end, version) && version.tag == 0x02
        && readElement(der, version.end, info.end, name) && name.tag == 0x30;
}

} // namespace

bool putRecipientsInListOrder(std::vector<uint8_t>& der, X509* const* certificates, size_t count)
{
    // ContentInfo { contentType, [0] EnvelopedData { version, [originatorInfo], recipientInfos SET, ... } }
    Element contentInfo, type, explicitTag, enveloped, version, set;
    if (!readElement(der, 0, der.size(), contentInfo) || contentInfo.tag != 0x30)
        return false;
    if (!readElement(der, contentInfo.content, contentInfo.end, type) || type.tag != 0x06)
        return false;
    if (!readElement(der, type.end, contentInfo.end, explicitTag) || explicitTag.tag != 0xA0)
        return false;
    if (!readElement(der, explicitTag.content, explicitTag.end, enveloped) || enveloped.tag != 0x30)
        return false;
    if (!readElement(der, enveloped.content, enveloped.end, version) || version.tag != 0x02)
        return false;
    if (!readElement(der, version.end, enveloped.end, set))
        return false;
    if (set.tag == 0xA0 && !readElement(der, set.end, enveloped.end, set))
        return false;
    if (set.tag != 0x31)
        return false;

    std::vector<Element> infos;
    for (size_t pos = set.content; pos < set.end;) {
        Element info;
        if (!readElement(der, pos, set.end, info))
            return false;
        infos.push_back(info);
        pos = info.end;
    }
    if (infos.size() != count)
        return false;

    std::vector<uint8_t> ordered;
    ordered.reserve(set.end - set.content);
    std::vector<bool> used(infos.size(), false);
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> wanted = issuerAndSerial(certificates[i]);
        if (wanted.empty())
            return false;
        bool found = false;
        for (size_t j = 0; j < infos.size() && !found; ++j) {
            Element name;
            if (used[j] || !recipientName(der, infos[j], name) || name.end - name.start != wanted.size()
                || std::memcmp(der.data() + name.start, wanted.data(), wanted.size()) != 0)
                continue;
            used[j] = true;
            found = true;
            ordered.insert(ordered.end(), der.begin() + static_cast<long>(infos[j].start),
                der.begin() + static_cast<long>(infos[j].end));
        }
        if (!found)
            return false;
    }
    std::memcpy(der.data() + set.content, ordered.data(), ordered.size());
    return true;
}

} // namespace PxaUtils
