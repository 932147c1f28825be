#pragma once

#include "Arguments.h"

#include <string>
#include <vector>

namespace PxaCli {

// The five free texts of a contact, given as options by init and import.
[[nodiscard]] std::vector<OptionSpec> contactFieldOptions();

struct ContactFields {
    std::u16string firstName;
    std::u16string lastName;
    std::u16string organization;
    std::u16string email;
    std::u16string comments;
};
[[nodiscard]] ContactFields contactFields(const Arguments& args);

} // namespace PxaCli
