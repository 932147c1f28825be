#pragma once

// The machine-readable output of --json: one JSON document on the standard
// output, written by a JSON library so that every name is escaped correctly.

#include "Arguments.h"
#include "Console.h"

#include "package/PackageSignature.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace PxaCli {

// Objects keep their fields in the order they were written.
using Json = nlohmann::ordered_json;

// The --json option every command with machine-readable output has.
[[nodiscard]] OptionSpec jsonOption();

// Prints `document` (indented, one line break at the end) and flushes.
// Text that is not valid UTF-8 is replaced, never an error.
int printJson(Console& console, const Json& document);

// A Unix time in UTC as "YYYY-MM-DDTHH:MM:SSZ".
[[nodiscard]] std::string jsonTime(int64_t when);

// A signature outcome as the "signature" object of info and list.
[[nodiscard]] Json signatureJson(const PxaUtils::SignatureOutcome& outcome);

} // namespace PxaCli
