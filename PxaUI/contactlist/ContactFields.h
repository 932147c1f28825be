#pragma once

#include <QString>

// The six texts of a contact as the details dialog shows and edits them.
struct ContactFields {
    QString contactName;
    QString firstName;
    QString lastName;
    QString organization;
    QString email;
    QString comments;

    friend bool operator==(const ContactFields&, const ContactFields&) = default;
};
