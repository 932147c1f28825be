#pragma once

#include <QListWidgetItem>

// The list item of a contact: its text is the contact's name, its icon tells
// the user's own contact from the others, its user data is a ContactItemData
// (see ContactItemData.h) and its tooltip shows the record's details. Moving
// an item between the lists moves a clone made by the base class.
class ContactListItem : public QListWidgetItem {
public:
    ContactListItem(const QIcon& icon, const QString& text, QListWidget* list = nullptr);
    ~ContactListItem() override;

    static constexpr const char* OwnIconPath = ":/ico/MainWindow/Res/me.png";
    static constexpr const char* ContactIconPath = ":/ico/MainWindow/Res/contact.png";
};
