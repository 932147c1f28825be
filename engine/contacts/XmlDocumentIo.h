#pragma once

#include "core/ErrorInfo.h"

#include <pugixml.hpp>

#include <string>

namespace PxaUtils {

// The two settings stores read and write their XML files the same way.

// Parses the file with the library's default options and encoding detection
// into `document`. A file with no element at all (empty, or only white space
// or comments) counts as a document without elements, not as a failure.
// `result` is the parser's status as code with category 0 and the parser's
// description as text; true when the document is usable.
bool loadXmlDocument(const std::u16string& path, pugi::xml_document& document, ErrorInfo& result);

// The document as the stores write it: XML declaration, a tab per level of
// indentation, UTF-8 without byte-order mark.
[[nodiscard]] std::string serializeXmlDocument(const pugi::xml_document& document);

// Writes the serialised document to `path` atomically with mode 0600; true
// on success.
[[nodiscard]] bool saveXmlDocument(const pugi::xml_document& document, const std::u16string& path);

} // namespace PxaUtils
