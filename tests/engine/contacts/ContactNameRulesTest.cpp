#include "contacts/ContactNameRules.h"

#include "core/Utf.h"

#include <gtest/gtest.h>

using namespace PxaUtils;
using namespace PxaUtils::ContactNameRules;

TEST(ContactNameRules, LookAlikesOfStoredNamesAreFound)
{
    const std::vector<std::u16string> stored = {u"Alice", u"Bob", u"Carol"};
    struct Case {
        const char* what;
        std::u16string name;
        std::optional<size_t> matches;
    };
    const Case cases[] = {
        {"trailing space", u"Carol ", 2},
        {"leading tab", u"\tCarol", 2},
        {"other letter case", u"BOB", 1},
        {"fullwidth letter", u"\uFF22ob", 1},
        {"Cyrillic Ve and o", u"\u0412\u043Eb", 1},
        {"zero-width space inside", u"Bo\u200Bb", 1},
        {"digit one for l", u"A1ice", 0},
        {"Cyrillic capital A", u"\u0410lice", 0},
        {"capital I for l", u"AIice", 0},
        {"a longer name", u"Alicia", std::nullopt},
        {"another name", u"Dave", std::nullopt},
        {"name with an override", u"Bob\u202Egnp.exe", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findLookAlike(c.name, stored), c.matches);
    }
}

TEST(ContactNameRules, NewNamesRefuseHiddenCharacters)
{
    struct Case {
        const char* what;
        std::u16string name;
        NameProblem problem;
        char32_t character;
    };
    const Case cases[] = {
        {"plain name", u"Bob Brown", NameProblem::None, 0},
        {"surrounding white space is trimmed", u"  Bob  ", NameProblem::None, 0},
        {"Persian name with ZWNJ", u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", NameProblem::None, 0},
        {"Devanagari with ZWJ after virama", u"\u0915\u094D\u200D\u0937", NameProblem::None, 0},
        {"emoji family with ZWJ", u"Ann \U0001F468\u200D\U0001F469", NameProblem::None, 0},
        {"only spaces", u"   ", NameProblem::Empty, 0},
        {"line break", u"Bob\nBrown", NameProblem::ControlCharacter, u'\n'},
        {"C1 control", u"Bo\u0085b", NameProblem::ControlCharacter, 0x85},
        {"right-to-left override", u"Bob\u202Egnp.exe", NameProblem::InvisibleCharacter, 0x202E},
        {"left-to-right mark", u"Bob\u200E", NameProblem::InvisibleCharacter, 0x200E},
        {"isolate", u"\u2066Bob", NameProblem::InvisibleCharacter, 0x2066},
        {"Arabic letter mark", u"Bo\u061Cb", NameProblem::InvisibleCharacter, 0x061C},
        {"zero-width space", u"Bo\u200Bb", NameProblem::InvisibleCharacter, 0x200B},
        {"word joiner", u"Bo\u2060b", NameProblem::InvisibleCharacter, 0x2060},
        {"byte-order mark", u"\uFEFFBob", NameProblem::InvisibleCharacter, 0xFEFF},
        {"soft hyphen", u"Bo\u00ADb", NameProblem::InvisibleCharacter, 0xAD},
        {"ZWNJ at the end", u"Bob\u200C", NameProblem::InvisibleCharacter, 0x200C},
        {"ZWJ next to a space", u"Bob \u200DBrown", NameProblem::InvisibleCharacter, 0x200D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NameCheck check = checkNewName(c.name);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.character, c.character);
    }
    EXPECT_EQ(problemText(checkNewName(u"Bob\u202E")),
        "The name contains the invisible character U+202E, which can hide or reorder what is shown.");
}

TEST(ContactNameRules, HiddenCharactersAreShownAndDifferencesNamed)
{
    EXPECT_EQ(toUtf8(visibleName(u"Bob\u202Egnp.exe")), "Bob<U+202E>gnp.exe");
    EXPECT_EQ(toUtf8(visibleName(u"Bo\u200Bb\u001B")), "Bo<U+200B>b<U+001B>");
    const std::u16string persian = u"\u0645\u06CC\u200C\u062E";
    EXPECT_EQ(visibleName(persian), persian);
    EXPECT_EQ(toUtf8(visibleName(u"Bob\u200D")), "Bob<U+200D>");

    EXPECT_EQ(differingCodePoints(u"\u0412\u043Eb", u"Bob"), "U+0412 U+043E");
    EXPECT_EQ(differingCodePoints(u"Bob", u"\u0412\u043Eb"), "U+0042 U+006F");
    EXPECT_EQ(differingCodePoints(u"Carol ", u"Carol"), "U+0020");
    EXPECT_EQ(differingCodePoints(u"Carol", u"Carol "), "");
}
