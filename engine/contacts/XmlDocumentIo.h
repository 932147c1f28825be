#pragma once

#include "core/ErrorInfo.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>

namespace PxaUtils {

// The two settings stores read and write their XML files the same way.

// The bounds of the files read here: the program's own files nest three
// levels deep and stay far below the size.
inline constexpr size_t MaxXmlFileSize = 8 * 1024 * 1024;
inline constexpr int MaxXmlDepth = 32;

// Reads the file as the store reads its files (a regular file only, no
// symbolic link followed, a FIFO or device refused without waiting, at most
// MaxXmlFileSize bytes) and parses it with the library's default options and
// encoding detection into `document`. A file with no element at all (empty,
// or only white space or comments) counts as a document without elements,
// not as a failure. An element nested deeper than MaxXmlDepth makes the file
// unreadable. Success, or FileNotFound for a missing file and InvalidData for
// any other file that cannot be read or parsed, with the reason as its text.
// `status`, when given, receives the parser's status (status_file_not_found
// or status_io_error for a file that could not be read or is nested too deep).
[[nodiscard]] ErrorInfo loadXmlDocument(const std::u16string& path, pugi::xml_document& document,
    pugi::xml_parse_status* status = nullptr);

// The document as the stores write it: XML declaration, a tab per level of
// indentation, UTF-8 without byte-order mark.
[[nodiscard]] std::string serializeXmlDocument(const pugi::xml_document& document);

// Writes the serialised document to `path` atomically with mode 0600; true
// on success.
[[nodiscard]] bool saveXmlDocument(const pugi::xml_document& document, const std::u16string& path);
// The same, with the system's error when it fails.
[[nodiscard]] ErrorInfo saveXmlDocumentResult(const pugi::xml_document& document, const std::u16string& path);

} // namespace PxaUtils
