#pragma once

// The element and attribute names of "RecipientsList.xml", shared by the
// contact list and its repair.
namespace PxaUtils::ContactListFormat {

inline constexpr char RootName[] = "Recipients";
inline constexpr char EntryName[] = "Recipient";
inline constexpr char NameAttribute[] = "Name";
inline constexpr char FirstName[] = "FirstName";
inline constexpr char LastName[] = "LastName";
inline constexpr char Organization[] = "Organization";
inline constexpr char Comments[] = "Comments";
inline constexpr char EMail[] = "EMail";
// The five text children in the order they are written.
inline constexpr const char* TextChildren[] = { FirstName, LastName, Organization, Comments, EMail };

} // namespace PxaUtils::ContactListFormat
