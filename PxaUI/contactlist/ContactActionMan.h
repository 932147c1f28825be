#pragma once

#include "contactlist/ActionMan.h"
#include "contactlist/ContactCommands.h"

#include <QString>

// The context actions of the contacts list: move contacts to the recipients
// list (the peer), add a contact from a key file, export a contact's key
// file, remove contacts, select, and show or edit a contact's details.
class ContactActionMan : public ActionMan {
    Q_OBJECT
public:
    ContactActionMan(PxaListWidget* list, PxaListWidget* peer);
    ~ContactActionMan() override;

    [[nodiscard]] PxaListWidget* peer() const { return m_peer; }
    // The folder of the key file last chosen in Add New Contact.
    [[nodiscard]] const QString& lastDirectory() const { return m_lastDirectory; }

public slots:
    void add_to_recipients();
    void add_new_contact();
    void export_contact();
    void remove_contact();
    void select_all();
    void clear_selection();
    void contact_details();

protected:
    void createActions(QList<ActionEntry>& entries) override;

private:
    PxaListWidget* m_peer;
    QString m_lastDirectory;
};

// Moves the selected items of `from`, in the order it reports them, to the
// end of `to` (as clones; the originals are deleted). Nothing is saved:
// which contacts are recipients is a state of the window only.
void moveSelectedItems(QListWidget* from, QListWidget* to);
