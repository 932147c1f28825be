#pragma once

#include <string>
#include <string_view>

namespace PxaUtils {

// Linux file names are bytes in no fixed encoding; the engine and the package
// format hold them as UTF-16. These two functions map a file path one to one,
// so that every name found on disk comes back from a package byte for byte
// and two different files never share a name:
// - valid UTF-8 becomes the same characters;
// - a byte that is not part of valid UTF-8 becomes the lone surrogate
//   U+DC80..U+DCFF holding it (as Python's os.fsdecode does);
// - a backslash, which the package format uses as its folder separator,
//   becomes U+F05C (the private-use character Cygwin and WSL use for it),
//   and the other characters Windows forbids in names, : * ? " < > |, become
//   U+F03A, U+F02A, U+F03F, U+F022, U+F03C, U+F03E, U+F07C in the same way,
//   so that a Windows reader never meets a drive or a stream name;
// - a name that already holds one of those private-use characters as UTF-8
//   has its three bytes escaped as surrogates, so it cannot be mistaken for
//   the character it stands for.
// '/' stays '/'. These apply to file names and paths only, never to other text.
[[nodiscard]] std::u16string pathFromNative(std::string_view native);

// The inverse: U+DC80..U+DCFF give their byte back, U+F05C a backslash and
// the other stand-ins their character, other characters their UTF-8 (a
// literal ':' that another program stored stays a ':'). A character that the mapping above never produces
// (any other lone surrogate) becomes U+FFFD, so no text can yield a NUL or a
// '/' that it did not hold.
[[nodiscard]] std::string nativeFromPath(std::u16string_view path);

} // namespace PxaUtils
