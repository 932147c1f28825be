#pragma once

#include "core/ErrorInfo.h"

#include <pugixml.hpp>

#include <string>

namespace PxaUtils {

// The keys the program keeps in its settings file.
namespace ConfigKey {
inline constexpr char16_t DoNotMinimizeToTray[] = u"DoNotMinimizeToTray";
inline constexpr char16_t AutomaticallyAddToRecipients[] = u"AutomaticallyAddToRecipients";
inline constexpr char16_t DoNotCompletitionNotify[] = u"DoNotCompletitionNotify";
inline constexpr char16_t StartOnLogin[] = u"StartOnLogin";
inline constexpr char16_t OwnerName[] = u"OwnerName";
inline constexpr char16_t FirstTimeMinimized[] = u"FirstTimeMinimized";
inline constexpr char16_t SignPackages[] = u"SignPackages";
// Set once the window has asked whether a plain key should move into the
// desktop keyring's protection, so it asks only once.
inline constexpr char16_t KeyringProtectionOffered[] = u"KeyringProtectionOffered";
} // namespace ConfigKey

// The settings file "PxaCfg.xml": a root element "Configuration" whose child
// elements are the settings, named by key, with the value as text. Every set
// saves the whole file at once (atomically, so a crash while saving leaves the
// previous file). A set first reads the file again under the data folder's
// lock, so it never saves over what another process wrote meanwhile. Reads
// see the document in memory, also after a failed save.
class XmlConfig {
public:
    XmlConfig() = default;
    XmlConfig(const XmlConfig&) = delete;
    XmlConfig& operator=(const XmlConfig&) = delete;

    // Loads the file. A file that does not parse still counts as success
    // (category 0) with the parser's status as code and its description as
    // text; the object then keeps what it had (for a fresh object: no root and
    // no path, so reads give defaults and writes fail). An empty file is a
    // document without elements: the root is added in memory only.
    [[nodiscard]] ErrorInfo load(const std::u16string& path);
    // Writes the document to the loaded path: ErrorCode::FileInvalid when it cannot.
    [[nodiscard]] ErrorInfo save();

    // The key's text, or empty (nothing is added for an absent key).
    [[nodiscard]] std::u16string getString(const std::u16string& key) const;
    // True when the text starts with 1, t, T, y or Y; false otherwise or when absent.
    [[nodiscard]] bool getBool(const std::u16string& key) const;
    // Leading white space, an optional sign and decimal digits; 0 when absent.
    [[nodiscard]] int getInt(const std::u16string& key) const;

    // Each sets the key's text (adding its element after the others when new)
    // and saves; the result is whether the save succeeded.
    bool setString(const std::u16string& key, const std::u16string& text);
    bool setBool(const std::u16string& key, bool value);
    bool setInt(const std::u16string& key, int value);

    // Whether new packages are signed: the SignPackages setting, true when absent.
    [[nodiscard]] bool signPackages() const;

    [[nodiscard]] const std::u16string& path() const { return m_path; }
    [[nodiscard]] bool hasRoot() const { return !m_root.empty(); }

private:
    [[nodiscard]] pugi::xml_node find(const std::u16string& key) const;
    bool setText(const std::u16string& key, const std::string& text);

    std::u16string m_path;
    pugi::xml_document m_document;
    pugi::xml_node m_root;
};

} // namespace PxaUtils
