#pragma once

#include <QString>

namespace PxaUtils {
class ErrorInfo;
}

// Why a file could not be read or written, in the window's language, for a
// message such as "... cannot be written (permission denied)". The engine's
// results carry the system's code with a text that reads like a sentence of
// another system ("Access is denied."); the codes a user meets on a data
// folder have words of their own here, and any other keeps the engine's text.
namespace SystemReason {

[[nodiscard]] QString of(const PxaUtils::ErrorInfo& result);

} // namespace SystemReason
