#pragma once

// Rules for names that are new to the contacts (a key file's name at import,
// the names typed in the window's dialogs): no invisible characters, and no
// name that a reader could take for one already there. A contact's name is
// what the user checks before choosing a recipient or trusting a signature,
// so "Bob" followed by a right-to-left override, "Воb" in Cyrillic letters or
// "Carol " with a trailing space must not pass for "Bob" or "Carol".
//
// Names already stored are not checked again (they keep working); they are
// shown through visibleName() so that hidden characters cannot deceive.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PxaUtils {
namespace ContactNameRules {

enum class NameProblem {
    None,
    Empty,              // nothing but white space
    ControlCharacter,   // C0, DEL, C1, line and paragraph separators
    InvisibleCharacter, // bidirectional controls, zero-width and soft-hyphen characters
};

struct NameCheck {
    NameProblem problem = NameProblem::None;
    char32_t character = 0; // the first offending character
};

// `name` without leading and trailing white space.
[[nodiscard]] std::u16string trimmed(std::u16string_view name);

// The check of a new name (after trimming). Zero-width joiner and non-joiner
// pass between letters and next to emoji, where Persian, Indic scripts and
// emoji sequences need them, and nowhere else.
[[nodiscard]] NameCheck checkNewName(std::u16string_view name);

// The sentence for a problem, naming the character ("U+202E").
[[nodiscard]] std::string problemText(const NameCheck& check);

// True when two names look alike. Each is trimmed and compared in two forms,
// since a skeleton and case folding do not commute (the skeleton of a folded
// Cyrillic "в" is not "b", while that of a capital "В" is "B"): the
// confusable skeleton (Unicode TS #39) of its NFKC form with case folding
// (which also drops default-ignorable characters), and the NFKC case folding
// of the skeleton of its NFKC form. Either form being equal is a match.
[[nodiscard]] bool looksAlike(std::u16string_view name, std::u16string_view other);

// The index of the first of `existing` that looks like `name`; none when
// there is no such name.
[[nodiscard]] std::optional<size_t> findLookAlike(std::u16string_view name, const std::vector<std::u16string>& existing);

// The code points where two names differ, as "U+0412 U+043E" (the part
// between their common beginning and end), for a question that shows both.
[[nodiscard]] std::string differingCodePoints(std::u16string_view name, std::u16string_view other);

// `name` with every character that would hide, reorder or break the text
// written as "<U+XXXX>": control characters, the invisible format characters
// and a joiner that does not stand between letters. Anything else stays.
[[nodiscard]] std::u16string visibleName(std::u16string_view name);

} // namespace ContactNameRules
} // namespace PxaUtils
