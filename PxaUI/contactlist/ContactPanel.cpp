#include "contactlist/ContactPanel.h"

#include "contactlist/ContactActionMan.h"
#include "contactlist/ContactItemData.h"
#include "contactlist/PxaListWidget.h"
#include "contactlist/RecipientActionMan.h"
#include "files/QuickSearchLineEdit.h"

#include <QDialogButtonBox>
#include <QPushButton>

ContactPanel::ContactPanel(PxaListWidget* contacts, PxaListWidget* recipients, QDialogButtonBox* arrows,
                           QuickSearchLineEdit* search)
    : m_contacts(contacts)
    , m_recipients(recipients)
    , m_arrows(arrows)
    , m_search(search)
    , m_contactActions(std::make_unique<ContactActionMan>(contacts, recipients))
    , m_recipientActions(std::make_unique<RecipientActionMan>(recipients, contacts))
{
    contacts->setActionManager(m_contactActions.get());
    recipients->setActionManager(m_recipientActions.get());

    search->setPlaceholderColor(QColor(Qt::lightGray));
    search->setPlaceholder(tr("Type here to search"));
    search->setFilteredList(contacts);
    search->setFilterEnabled(true);

    QPushButton* right = arrows->button(QDialogButtonBox::Ok);
    QPushButton* left = arrows->button(QDialogButtonBox::Cancel);
    right->setIcon(QIcon(QStringLiteral(":/ico/MainWindow/Res/RightArrow.png")));
    left->setIcon(QIcon(QStringLiteral(":/ico/MainWindow/Res/LeftArrow.png")));
    for (QPushButton* arrow : {right, left}) {
        arrow->setIconSize(QSize(32, 32));
        arrow->setText(QString());
        arrow->setFlat(true);
        arrow->setEnabled(false);
    }
    right->setToolTip(tr("Add to Recipients List"));
    left->setToolTip(tr("Remove from Recipients List"));
    connect(arrows, &QDialogButtonBox::accepted, this, &ContactPanel::moveToRecipients);
    connect(arrows, &QDialogButtonBox::rejected, this, &ContactPanel::moveToContacts);
    connect(contacts, &QListWidget::itemSelectionChanged, this, &ContactPanel::updateArrows);
    connect(recipients, &QListWidget::itemSelectionChanged, this, &ContactPanel::updateArrows);
}

ContactPanel::~ContactPanel() = default;

void ContactPanel::setSettings(PxaUtils::XmlConfig* settings)
{
    m_contactActions->setSettings(settings);
    m_recipientActions->setSettings(settings);
}

void ContactPanel::setContactList(PxaUtils::ContactList* contactList)
{
    m_contactActions->setContactList(contactList);
    m_recipientActions->setContactList(contactList);
}

void ContactPanel::setChoosing(bool choosing)
{
    m_choosing = choosing;
    updateArrows();
}

void ContactPanel::setEnabled(bool enabled)
{
    m_search->setEnabled(enabled);
    m_contacts->setEnabled(enabled);
    m_recipients->setEnabled(enabled);
}

void ContactPanel::updateArrows()
{
    m_arrows->button(QDialogButtonBox::Ok)->setEnabled(m_choosing && !m_contacts->selectedItems().isEmpty());
    m_arrows->button(QDialogButtonBox::Cancel)->setEnabled(m_choosing && !m_recipients->selectedItems().isEmpty());
}

void ContactPanel::moveToRecipients()
{
    if (m_choosing)
        m_contactActions->add_to_recipients();
}

void ContactPanel::moveToContacts()
{
    if (m_choosing)
        m_recipientActions->remove_from_recipients();
}

std::vector<const PxaUtils::ContactRecord*> ContactPanel::recipientRecords() const
{
    std::vector<const PxaUtils::ContactRecord*> records;
    for (int row = 0; row < m_recipients->count(); ++row) {
        const ContactItemData data = itemData(m_recipients->item(row));
        if (data.record)
            records.push_back(data.record.get());
    }
    return records;
}

void ContactPanel::returnRecipients()
{
    QList<QListWidgetItem*> recipients;
    for (int row = 0; row < m_recipients->count(); ++row)
        recipients.append(m_recipients->item(row));
    m_contacts->appendClonesOf(recipients);
    m_recipients->clear();
}

void ContactPanel::rememberRecipients()
{
    m_remembered.clear();
    for (int row = 0; row < m_recipients->count(); ++row)
        m_remembered.append(m_recipients->item(row)->text());
}

void ContactPanel::restoreRecipients()
{
    for (const QString& name : std::as_const(m_remembered)) {
        const QList<QListWidgetItem*> found = m_contacts->findItems(name, Qt::MatchExactly);
        if (found.isEmpty())
            continue;
        m_recipients->addItem(found.first()->clone());
        delete found.first();
    }
    m_remembered.clear();
}
