#include "contacts/XmlDocumentIo.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "certstore/StoreFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

// A file that cannot be read or parsed: InvalidData (FileNotFound for a
// missing file) with the reason as its text. An ErrorInfo copy drops its
// text, so the text is set in place.
void setUnreadable(ErrorInfo& result, const std::string& reason, uint32_t code = ErrorCode::InvalidData)
{
    result = ErrorInfo::system(code);
    result.setMessage(fromUtf8(reason));
}

// Why a file of this kind is not read; none for a regular file within the bound.
const char* refusal(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (static_cast<uint64_t>(st.st_size) > MaxXmlFileSize)
        return "larger than 8 MiB";
    return nullptr;
}

// The file's bytes, read the way the store reads its own files: O_NOFOLLOW
// refuses a symbolic link put in the file's place, O_NONBLOCK keeps a FIFO
// or a device from blocking the open, and fstat lets only a regular file of
// at most MaxXmlFileSize bytes through.
bool readXmlFile(const std::string& path, std::string& bytes, ErrorInfo& result)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        setUnreadable(result, err == ELOOP ? "a symbolic link is in its place" : StoreFiles::reasonOf(err),
            err == ENOENT ? ErrorCode::FileNotFound : ErrorCode::InvalidData);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        setUnreadable(result, StoreFiles::reasonOf(errno));
    else if (const char* refused = refusal(st)) {
        setUnreadable(result, refused);
        ok = false;
    }
    if (ok) {
        // One byte past the bound, so a file that grew meanwhile is refused
        // rather than cut.
        bytes.resize(MaxXmlFileSize + 1);
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                setUnreadable(result, StoreFiles::reasonOf(errno));
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        if (ok && got > MaxXmlFileSize) {
            setUnreadable(result, "larger than 8 MiB");
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

// True when an element sits more than `limit` levels deep (the document
// element is level 1). Walked without recursion, and it stops at the first
// element past the limit.
bool deeperThan(const pugi::xml_document& document, int limit)
{
    int depth = 0; // elements above `node`
    for (pugi::xml_node node = document.first_child(); node;) {
        if (node.type() == pugi::node_element && depth >= limit)
            return true;
        if (node.first_child()) {
            ++depth; // only elements have children here
            node = node.first_child();
            continue;
        }
        while (!node.next_sibling()) {
            node = node.parent();
            if (!node || node == document)
                return false;
            --depth;
        }
        node = node.next_sibling();
    }
    return false;
}

} // namespace

ErrorInfo loadXmlDocument(const std::u16string& path, pugi::xml_document& document, pugi::xml_parse_status* status)
{
    pugi::xml_parse_status ignored;
    pugi::xml_parse_status& parseStatus = status ? *status : ignored;
    parseStatus = pugi::status_io_error;
    // One named result on every path: an ErrorInfo copy drops its text, so
    // the reason reaches the caller only through the returned object itself.
    ErrorInfo result;
    std::string bytes;
    if (!readXmlFile(toUtf8(path), bytes, result)) {
        if (result.is(ErrorCode::FileNotFound))
            parseStatus = pugi::status_file_not_found;
        return result;
    }
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
    parseStatus = parsed.status;
    // An empty file is how the program starts a new store; the parser reports
    // it as "no document element", which for us is a valid, empty document.
    if (parsed.status != pugi::status_ok && parsed.status != pugi::status_no_document_element) {
        setUnreadable(result, parsed.description());
        return result;
    }
    // The files the program writes nest three levels deep; a deep one costs
    // time and memory out of all proportion and is no file of ours.
    if (deeperThan(document, MaxXmlDepth)) {
        document.reset();
        parseStatus = pugi::status_io_error;
        setUnreadable(result, "nested deeper than " + std::to_string(MaxXmlDepth) + " levels");
        return result;
    }
    return result;
}

std::string serializeXmlDocument(const pugi::xml_document& document)
{
    StringWriter writer;
    document.save(writer, "\t", pugi::format_indent, pugi::encoding_auto);
    return std::move(writer.text);
}

bool saveXmlDocument(const pugi::xml_document& document, const std::u16string& path)
{
    return saveXmlDocumentResult(document, path).ok();
}

ErrorInfo saveXmlDocumentResult(const pugi::xml_document& document, const std::u16string& path)
{
    if (path.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    // The files hold the user's contacts and settings: readable by the user only.
    const std::string text = serializeXmlDocument(document);
    return StoreFiles::writeFileAtomically(toUtf8(path), reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0600);
}

} // namespace PxaUtils
