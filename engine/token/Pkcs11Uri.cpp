#include "token/Pkcs11Uri.h"

#include "core/OpenSslUtil.h"

#include <cstdio>

namespace PxaUtils {

namespace {

constexpr const char* Scheme = "pkcs11:";

// The decoded bytes of a percent-encoded value; false on a broken escape.
bool decode(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = Ossl::hexDigit(static_cast<unsigned char>(text[i + 1]));
        const int low = Ossl::hexDigit(static_cast<unsigned char>(text[i + 2]));
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

bool unreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// `value` percent-encoded; `keepSlash` leaves "/" as it is (a module path).
std::string encode(const std::string& value, bool keepSlash = false)
{
    std::string out;
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c) || (keepSlash && c == '/')) {
            out.push_back(ch);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

// Splits `text` at `separator` into name=value pairs, decoding each value.
bool attributes(const std::string& text, char separator, std::vector<std::pair<std::string, std::string>>& out)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        if (!part.empty()) {
            const size_t equals = part.find('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            std::string value;
            if (!decode(part.substr(equals + 1), value))
                return false;
            out.emplace_back(part.substr(0, equals), value);
        }
        start = end + 1;
    }
    return true;
}

} // namespace

std::optional<Pkcs11Uri> Pkcs11Uri::parse(const std::string& text)
{
    if (text.rfind(Scheme, 0) != 0)
        return std::nullopt;
    const std::string rest = text.substr(std::char_traits<char>::length(Scheme));
    const size_t question = rest.find('?');
    std::vector<std::pair<std::string, std::string>> path;
    std::vector<std::pair<std::string, std::string>> query;
    if (!attributes(rest.substr(0, question), ';', path)
        || (question != std::string::npos && !attributes(rest.substr(question + 1), '&', query)))
        return std::nullopt;
    Pkcs11Uri uri;
    for (const auto& [name, value] : path) {
        if (name == "token")
            uri.token = value;
        else if (name == "serial")
            uri.serial = value;
        else if (name == "manufacturer")
            uri.manufacturer = value;
        else if (name == "model")
            uri.model = value;
        else if (name == "object")
            uri.object = value;
        else if (name == "id")
            uri.id.assign(value.begin(), value.end());
        else if (name == "type")
            uri.type = value;
    }
    for (const auto& [name, value] : query) {
        if (name == "pin-value" || name == "pin-source")
            return std::nullopt;
        if (name == "module-path")
            uri.modulePath = value;
        else if (name == "module-name")
            uri.moduleName = value;
    }
    return uri;
}

std::string Pkcs11Uri::text() const
{
    std::string path;
    const auto add = [&path](const char* name, const std::string& value) {
        if (value.empty())
            return;
        if (!path.empty())
            path += ';';
        path += name;
        path += '=';
        path += encode(value);
    };
    add("token", token);
    add("serial", serial);
    add("manufacturer", manufacturer);
    add("model", model);
    add("object", object);
    add("id", std::string(id.begin(), id.end()));
    add("type", type);
    std::string result = Scheme + path;
    if (!modulePath.empty())
        result += "?module-path=" + encode(modulePath, true);
    else if (!moduleName.empty())
        result += "?module-name=" + encode(moduleName);
    return result;
}

} // namespace PxaUtils
