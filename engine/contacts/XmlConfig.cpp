#include "contacts/XmlConfig.h"

#include "contacts/DataLock.h"
#include "contacts/XmlDocumentIo.h"
#include "core/SystemError.h"
#include "core/Utf.h"

#include <climits>

namespace PxaUtils {

namespace {

constexpr char RootName[] = "Configuration";

// A key becomes an element name; anything that is not a plain XML name would
// make the saved file unreadable, and with it every other setting.
bool isElementName(const std::string& name)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return name.compare(0, 3, "xml") != 0 && name.compare(0, 3, "XML") != 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Decimal with leading white space and an optional sign, up to the first
// other character; values beyond the range of int are clamped to it.
int parseDecimal(const char* text)
{
    while (isSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

} // namespace

ErrorInfo XmlConfig::load(const std::u16string& path)
{
    pugi::xml_document document;
    pugi::xml_parse_status status = pugi::status_ok;
    ErrorInfo result = loadXmlDocument(path, document, &status);
    if (!result.ok()) {
        // A settings file that cannot be read or parsed still loads, as an
        // empty configuration: the result is a success with the parser's
        // status as code and the reason as text. The previous document, root
        // and path are kept.
        const std::u16string reason = result.text();
        result = ErrorInfo(static_cast<uint32_t>(status), CategorySuccess);
        result.setMessage(reason);
        return result;
    }

    m_document = std::move(document);
    m_path = path;
    m_root = m_document.child(RootName);
    if (m_root.empty())
        m_root = m_document.append_child(RootName);
    if (m_root.empty()) {
        result.setCode(ErrorCode::InvalidDatatype);
        result.setCategory(CategorySystem);
    }
    return result;
}

ErrorInfo XmlConfig::save()
{
    if (m_root.empty() || !saveXmlDocument(m_document, m_path))
        return ErrorInfo(ErrorCode::FileInvalid, CategorySystem);
    return ErrorInfo();
}

pugi::xml_node XmlConfig::find(const std::u16string& key) const
{
    if (m_root.empty())
        return pugi::xml_node();
    return m_root.child(toUtf8(key).c_str());
}

std::u16string XmlConfig::getString(const std::u16string& key) const
{
    return fromUtf8(find(key).text().get());
}

bool XmlConfig::getBool(const std::u16string& key) const
{
    return find(key).text().as_bool(false);
}

bool XmlConfig::signPackages() const
{
    const pugi::xml_text text = find(ConfigKey::SignPackages).text();
    return text.empty() || getBool(ConfigKey::SignPackages);
}

int XmlConfig::getInt(const std::u16string& key) const
{
    const pugi::xml_text text = find(key).text();
    return text.empty() ? 0 : parseDecimal(text.get());
}

bool XmlConfig::setText(const std::u16string& key, const std::string& text)
{
    const std::string name = toUtf8(key);
    if (m_root.empty() || !isElementName(name))
        return false;
    // Another process (a second instance, the command-line tool) may have
    // saved the file since it was loaded: the one change applies to the file
    // as it is now, under the data folder's lock.
    const DataLock lock(folderOfPath(m_path));
    pugi::xml_document current;
    if (lock.held() && loadXmlDocument(m_path, current).ok() && current.child(RootName)) {
        m_document = std::move(current);
        m_root = m_document.child(RootName);
    }
    pugi::xml_node element = m_root.child(name.c_str());
    if (element.empty())
        element = m_root.append_child(name.c_str());
    (void)element.text().set(text.c_str());
    return save().ok();
}

bool XmlConfig::setString(const std::u16string& key, const std::u16string& text)
{
    return setText(key, toUtf8(text));
}

bool XmlConfig::setBool(const std::u16string& key, bool value)
{
    return setText(key, value ? "true" : "false");
}

bool XmlConfig::setInt(const std::u16string& key, int value)
{
    return setText(key, std::to_string(value));
}

} // namespace PxaUtils
