#include "contacts/ContactNameRules.h"

#include "core/Utf.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

#include <cstdio>
#include <utility>

namespace PxaUtils::ContactNameRules {

namespace {

std::u32string codePoints(std::u16string_view text)
{
    std::u32string out;
    const auto* units = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(units, i, length, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The format characters that hide or reorder text without showing.
bool isInvisibleFormat(char32_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || c == 0x061C || c == 0x200B || c == 0x2060 || c == 0xFEFF || c == 0x00AD;
}

bool isJoiner(char32_t c)
{
    return c == 0x200C || c == 0x200D;
}

bool joinsNaturally(char32_t c)
{
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0)
        return true;
    return u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(cp, UCHAR_EMOJI_MODIFIER)
        || c == 0xFE0F;
}

// True when the joiner at `index` stands between two characters that use it.
bool isJoinerInPlace(const std::u32string& text, size_t index)
{
    return index > 0 && index + 1 < text.size() && joinsNaturally(text[index - 1]) && joinsNaturally(text[index + 1]);
}

bool isHidden(const std::u32string& text, size_t index)
{
    const char32_t c = text[index];
    return isControl(c) || isInvisibleFormat(c) || (isJoiner(c) && !isJoinerInPlace(text, index));
}

std::string codePointName(char32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

using NormalizerInstance = const UNormalizer2* (*)(UErrorCode*);

std::u16string normalized(std::u16string_view text, NormalizerInstance instance)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = instance(&status);
    if (U_FAILURE(status))
        return std::u16string(text);
    std::u16string out(text.size() * 2 + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        const int32_t length = unorm2_normalize(normalizer, reinterpret_cast<const UChar*>(text.data()),
            static_cast<int32_t>(text.size()), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
            &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status))
            return std::u16string(text);
        out.resize(static_cast<size_t>(length));
        return out;
    }
    return std::u16string(text);
}

// One checker for the process: ICU allows concurrent skeleton calls on a
// checker that is not changed after it was opened.
const USpoofChecker* spoofChecker()
{
    static const USpoofChecker* checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* made = uspoof_open(&status);
        return U_FAILURE(status) ? nullptr : made;
    }();
    return checker;
}

std::u16string skeleton(const std::u16string& text)
{
    const USpoofChecker* checker = spoofChecker();
    if (!checker)
        return text;
    std::u16string out(text.size() * 3 + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uspoof_getSkeleton(checker, 0, reinterpret_cast<const UChar*>(text.data()),
            static_cast<int32_t>(text.size()), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
            &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status))
            return text;
        out.resize(static_cast<size_t>(length));
        return out;
    }
    return text;
}

} // namespace

std::u16string trimmed(std::u16string_view name)
{
    const std::u32string text = codePoints(name);
    size_t first = 0;
    size_t last = text.size();
    while (first < last && u_isUWhiteSpace(static_cast<UChar32>(text[first])))
        ++first;
    while (last > first && u_isUWhiteSpace(static_cast<UChar32>(text[last - 1])))
        --last;
    std::u16string out;
    for (size_t i = first; i < last; ++i)
        appendUtf16(out, text[i]);
    return out;
}

NameCheck checkNewName(std::u16string_view name)
{
    const std::u32string text = codePoints(trimmed(name));
    if (text.empty())
        return {NameProblem::Empty, 0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (isControl(text[i]))
            return {NameProblem::ControlCharacter, text[i]};
        if (isHidden(text, i))
            return {NameProblem::InvisibleCharacter, text[i]};
    }
    return {};
}

std::string problemText(const NameCheck& check)
{
    switch (check.problem) {
    case NameProblem::None: return {};
    case NameProblem::Empty: return "The name is empty.";
    case NameProblem::ControlCharacter:
        return "The name contains the control character " + codePointName(check.character) + ".";
    case NameProblem::InvisibleCharacter:
        return "The name contains the invisible character " + codePointName(check.character)
            + ", which can hide or reorder what is shown.";
    }
    return {};
}

namespace {

// The two comparison forms of looksAlike.
std::pair<std::u16string, std::u16string> lookAlikeKeys(std::u16string_view name)
{
    const std::u16string text = trimmed(name);
    return {skeleton(normalized(text, unorm2_getNFKCCasefoldInstance)),
        normalized(skeleton(normalized(text, unorm2_getNFKCInstance)), unorm2_getNFKCCasefoldInstance)};
}

} // namespace

bool looksAlike(std::u16string_view name, std::u16string_view other)
{
    const auto a = lookAlikeKeys(name);
    const auto b = lookAlikeKeys(other);
    return a.first == b.first || a.second == b.second;
}

std::optional<size_t> findLookAlike(std::u16string_view name, const std::vector<std::u16string>& existing)
{
    const auto key = lookAlikeKeys(name);
    for (size_t i = 0; i < existing.size(); ++i) {
        const auto other = lookAlikeKeys(existing[i]);
        if (key.first == other.first || key.second == other.second)
            return i;
    }
    return std::nullopt;
}

std::string differingCodePoints(std::u16string_view name, std::u16string_view other)
{
    const std::u32string a = codePoints(name);
    const std::u32string b = codePoints(other);
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix
        && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    std::string out;
    for (size_t i = prefix; i < a.size() - suffix; ++i) {
        if (!out.empty())
            out += ' ';
        out += codePointName(a[i]);
    }
    return out;
}

std::u16string visibleName(std::u16string_view name)
{
    const std::u32string text = codePoints(name);
    std::u16string out;
    out.reserve(name.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (isHidden(text, i)) {
            const std::string shown = "<" + codePointName(text[i]) + ">";
            out.append(shown.begin(), shown.end());
        } else {
            appendUtf16(out, text[i]);
        }
    }
    return out;
}

} // namespace PxaUtils::ContactNameRules
