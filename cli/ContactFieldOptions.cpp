/*
 * Defines the options for a contact's texts and reads them back as UTF-16; the names in both
 * functions must stay the same.
 */
#include "ContactFieldOptions.h"

#include "core/Utf.h"

namespace PxaCli {

std::vector<OptionSpec> contactFieldOptions()
{
    return {
        { "first-name", 0, "TEXT", false, "first name" },
        { "last-name", 0, "TEXT", false, "last name" },
        { "organization", 0, "TEXT", false, "organization" },
        { "email", 0, "TEXT", false, "e-mail address" },
        { "comments", 0, "TEXT", false, "comments (may span several lines)" },
    };
}

ContactFields contactFields(const Arguments& args)
{
    using PxaUtils::fromUtf8;
    // The values fill ContactFields by position. All members have one type, so a swapped pair
    // would still compile.
    return { fromUtf8(args.value("first-name")), fromUtf8(args.value("last-name")), fromUtf8(args.value("organization")),
        fromUtf8(args.value("email")), fromUtf8(args.value("comments")) };
}

} // namespace PxaCli
