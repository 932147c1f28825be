#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class ContactActionMan;
class PxaListWidget;
class QDialogButtonBox;
class QuickSearchLineEdit;
class RecipientActionMan;

namespace PxaUtils {
class ContactList;
class ContactRecord;
class XmlConfig;
} // namespace PxaUtils

// The contact side of the window: the contacts list with its quick search
// box, the recipients list, the two arrow buttons between them and the
// context actions of both lists. Which contacts are recipients is a state of
// the window only; nothing here is saved.
class ContactPanel : public QObject {
    Q_OBJECT

public:
    // The widgets of the window's form; the panel sets them up.
    ContactPanel(PxaListWidget* contacts, PxaListWidget* recipients, QDialogButtonBox* arrows,
                 QuickSearchLineEdit* search);
    ~ContactPanel() override;

    [[nodiscard]] ContactActionMan* contactActions() const { return m_contactActions.get(); }
    // Where the lists' actions find the settings and save the contacts.
    void setSettings(PxaUtils::XmlConfig* settings);
    void setContactList(PxaUtils::ContactList* contactList);

    // Recipients are chosen for a new package only: with a package open
    // nothing moves, whatever stayed selected.
    void setChoosing(bool choosing);
    // The lists and the search box take input, or not while work runs.
    void setEnabled(bool enabled);
    // The arrows follow the selection of the list they move from.
    void updateArrows();
    void moveToRecipients();
    void moveToContacts();

    // The records of the recipients list, in its order.
    [[nodiscard]] std::vector<const PxaUtils::ContactRecord*> recipientRecords() const;
    // Every recipient goes back to the contacts list.
    void returnRecipients();
    // Notes the recipients chosen now, before a package is opened over them.
    void rememberRecipients();
    // Puts the remembered recipients (those still among the contacts) back
    // into the recipients list, in their order.
    void restoreRecipients();

private:
    PxaListWidget* m_contacts;
    PxaListWidget* m_recipients;
    QDialogButtonBox* m_arrows;
    QuickSearchLineEdit* m_search;
    std::unique_ptr<ContactActionMan> m_contactActions;
    std::unique_ptr<RecipientActionMan> m_recipientActions;
    bool m_choosing = true;
    QStringList m_remembered;
};
