#include "RecipientLookup.h"

#include "core/Utf.h"

#include <cctype>

namespace PxaCli {

using namespace PxaUtils;

namespace {

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmedLine(const std::string& line)
{
    size_t first = 0;
    size_t last = line.size();
    while (first < last && std::isspace(static_cast<unsigned char>(line[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(line[last - 1])))
        --last;
    return line.substr(first, last - first);
}

} // namespace

std::string fingerprintDigits(const std::string& wanted)
{
    std::string digits;
    for (const char c : wanted) {
        if (c == ':' || c == ' ' || c == '\t')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (digits.size() < MinimumFingerprintPrefix || digits.size() > 64)
        return {};
    return digits;
}

std::vector<const ContactRecord*> findRecipients(const std::vector<ContactRecord>& records, const std::string& wanted)
{
    const std::u16string name = fromUtf8(wanted);
    for (const ContactRecord& record : records)
        if (record.name() == name)
            return {&record};

    std::vector<const ContactRecord*> found;
    if (const std::string digits = fingerprintDigits(wanted); !digits.empty()) {
        for (const ContactRecord& record : records)
            if (record.certItem().certificate().sha256Hex().compare(0, digits.size(), digits) == 0)
                found.push_back(&record);
        if (!found.empty())
            return found;
    }
    if (wanted.find('@') != std::string::npos) {
        const std::string address = lowerAscii(wanted);
        for (const ContactRecord& record : records)
            if (!record.email().empty() && lowerAscii(toUtf8(record.email())) == address)
                found.push_back(&record);
    }
    return found;
}

std::vector<std::string> recipientsFileNames(const std::string& text)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trimmedLine(text.substr(start, end - start));
        if (!line.empty() && line[0] != '#')
            names.push_back(line);
        start = end + 1;
    }
    return names;
}

} // namespace PxaCli
