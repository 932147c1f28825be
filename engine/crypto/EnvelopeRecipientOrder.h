#pragma once

#include <cstddef>
#include <cstdint>
#include <openssl/types.h>
#include <vector>

namespace PxaUtils {

// DER sorts the elements of a SET OF by their encoding, so the RecipientInfos
// of an encoded envelope come out in byte order rather than in the order of the
// recipient list. This puts them back into list order: RecipientInfo i is the
// one for certificates[i] (matched by issuer and serial number). Only the
// order of the elements within the SET changes, not a byte of any element, so
// every CMS reader still reads the message. False when the encoding is not
// the expected EnvelopedData or an element has no certificate of its own.
[[nodiscard]] bool putRecipientsInListOrder(std::vector<uint8_t>& der, X509* const* certificates, size_t count);

} // namespace PxaUtils
