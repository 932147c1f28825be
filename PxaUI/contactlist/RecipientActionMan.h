#pragma once

#include "contactlist/ContactActionMan.h"

// The context actions of the recipients list: move recipients back to the
// contacts list (the peer), select, and show or edit a contact's details.
class RecipientActionMan : public ContactActionMan {
    Q_OBJECT
public:
    RecipientActionMan(PxaListWidget* list, PxaListWidget* peer);
    ~RecipientActionMan() override;

public slots:
    void remove_from_recipients();

protected:
    void createActions(QList<ActionEntry>& entries) override;
};
