#pragma once

// A PKCS#11 URI (RFC 7512) names a token, an object on it and the module that
// reaches it. The key folder keeps one for a key on a smart card or token, and
// `parcelix-cli init --token URI` takes one; both go through this one parser
// and writer so that a record written once reads back the same.

#include <optional>
#include <string>
#include <vector>

namespace PxaUtils {

class Pkcs11Uri {
public:
    // The path attributes this program uses; every value is the decoded one.
    std::string token;        // the token's label
    std::string serial;       // the token's serial number
    std::string manufacturer; // the token's manufacturer
    std::string model;        // the token's model
    std::string object;       // the object's label
    std::vector<unsigned char> id; // the object's CKA_ID (empty: any)
    std::string type;         // "private", "cert", ... (empty: any)
    // The query attributes that choose the module.
    std::string modulePath;   // a file path of a PKCS#11 module
    std::string moduleName;   // a module's name, as p11-kit's configuration knows it

    // Parses "pkcs11:..."; none for anything that is not a PKCS#11 URI or
    // that has a broken percent escape. Attributes this program does not use
    // are ignored, except pin-value and pin-source, which are refused: a PIN
    // is never taken from a URI, which may end up in a shell's history.
    [[nodiscard]] static std::optional<Pkcs11Uri> parse(const std::string& text);

    // The URI text: token, serial, manufacturer, model, object, id and type
    // as set, then module-path or module-name; everything outside RFC 7512's
    // unreserved characters is percent-encoded.
    [[nodiscard]] std::string text() const;
};

} // namespace PxaUtils
