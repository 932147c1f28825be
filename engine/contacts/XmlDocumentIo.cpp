#include "contacts/XmlDocumentIo.h"

#include "core/Utf.h"
#include "certstore/StoreFiles.h"

namespace PxaUtils {

namespace {

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

} // namespace

bool loadXmlDocument(const std::u16string& path, pugi::xml_document& document, ErrorInfo& result)
{
    const std::string name = toUtf8(path);
    const pugi::xml_parse_result parsed = document.load_file(name.c_str());
    // An empty file is how the program starts a new store; the parser reports
    // it as "no document element", which for us is a valid, empty document.
    const bool usable = parsed.status == pugi::status_ok || parsed.status == pugi::status_no_document_element;
    result = ErrorInfo(usable ? 0 : static_cast<uint32_t>(parsed.status), CategorySuccess);
    if (!usable)
        result.setMessage(fromUtf8(parsed.description()));
    return usable;
}

std::string serializeXmlDocument(const pugi::xml_document& document)
{
    StringWriter writer;
    document.save(writer, "\t", pugi::format_indent, pugi::encoding_auto);
    return std::move(writer.text);
}

bool saveXmlDocument(const pugi::xml_document& document, const std::u16string& path)
{
    if (path.empty())
        return false;
    // The files hold the user's contacts and settings: readable by the user only.
    const std::string text = serializeXmlDocument(document);
    return StoreFiles::writeFileAtomically(toUtf8(path), reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0600)
        .ok();
}

} // namespace PxaUtils
