#include "contactlist/ContactActionMan.h"

#include "contactlist/ActionRules.h"
#include "contactlist/ContactItemData.h"
#include "contactlist/ContactListCalls.h"
#include "contactlist/PxaListWidget.h"
#include "platform/ShellServices.h"
#include "platform/SystemReason.h"
#include "contactlist/CertificateConcerns.h"
#include "AppConstants.h"
#include "UserPrompts.h"

#include "contacts/ContactRecord.h"
#include "certstore/CertificateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>

void moveSelectedItems(QListWidget* from, QListWidget* to)
{
    // A disabled list takes no part (a package is open, or an operation runs
    // on the recipients), whatever is selected in it.
    if (!from || !to || !from->isEnabled() || !to->isEnabled())
        return;
    for (QListWidgetItem* item : from->selectedItems()) {
        to->addItem(item->clone());
        delete item;
    }
}

ContactActionMan::ContactActionMan(PxaListWidget* list, PxaListWidget* peer)
    : ActionMan(list)
    , m_peer(peer)
{
}

ContactActionMan::~ContactActionMan() = default;

void ContactActionMan::createActions(QList<ActionEntry>& entries)
{
    using namespace ActionRules;
    const QList<ActionRow> table{
        {QT_TR_NOOP("Add to Recipients List"), true, ":/ico/MainWindow/Res/RightArrow.png", QKeySequence::Copy,
         anySelected, [this] { add_to_recipients(); }},
        {},
        {QT_TR_NOOP("Select All"), true, nullptr, QKeySequence::SelectAll, notAllSelected, [this] { select_all(); }},
        {QT_TR_NOOP("Clear Selection"), true, nullptr, QKeySequence::Undo, anySelected, [this] { clear_selection(); }},
        {},
        {QT_TR_NOOP("Add New Contact..."), true, ":/ico/MainWindow/Res/contact.png", QKeySequence(), always,
         [this] { add_new_contact(); }},
        {QT_TR_NOOP("Export Contact..."), true, ":/ico/MainWindow/Res/export_contact.png",
         QKeySequence(Qt::CTRL | Qt::Key_E), exactlyOneSelected, [this] { export_contact(); }},
        {QT_TR_NOOP("Remove Contact"), true, ":/ico/MainWindow/Res/contact_delete.png", QKeySequence::Delete,
         removableSelected, [this] { remove_contact(); }},
        {},
        {QT_TR_NOOP("Contact Details..."), true, ":/ico/MainWindow/Res/editprofile.png",
         QKeySequence(Qt::CTRL | Qt::Key_I), exactlyOneSelected, [this] { contact_details(); }},
    };
    createFromTable(table, entries, "ContactActionMan");
}

void ContactActionMan::add_to_recipients()
{
    moveSelectedItems(list(), m_peer);
}

void ContactActionMan::add_new_contact()
{
    PxaListWidget* served = list();
    if (!served)
        return;
    const QString path = UserPrompts::current().openFileName(
        served->parentWidget(), tr("Open Contact Key File Name."), m_lastDirectory,
        tr("Parcelix Key Files (*.pxak)"));
    if (path.isEmpty())
        return;
    (void)importKeyFile(path, served, contactList());
    // The next open dialog starts here, also when the import was refused.
    m_lastDirectory = QFileInfo(path).absolutePath();
}

void ContactActionMan::export_contact()
{
    // A shortcut enabled by an earlier selection can run this with nothing
    // selected: then there is nothing to export.
    PxaListWidget* served = list();
    if (!served)
        return;
    const QList<QListWidgetItem*> selected = served->selectedItems();
    if (selected.isEmpty())
        return;
    const ContactItemData data = itemData(selected.first());
    if (!data.record)
        return;
    const PxaUtils::ContactRecord& record = *data.record;

    QString path = UserPrompts::current().saveFileName(served->parentWidget(), tr("Export Contact Key to File."),
                                                       qtText(record.name()), tr("Parcelix Key Files (*.pxak)"));
    if (!path.isEmpty())
        path = qtText(PxaUtils::ContactRecord::keyFilePath(engineText(path)));
    if (path.isEmpty() || !record.certItem().certificate())
        return;
    const PxaUtils::ErrorInfo written
        = PxaUtils::CertStore::writeCertificateFile(record.certItem().certificate(), engineText(path));
    if (!written.ok()) {
        // Nothing was written; the user learns why (a folder that cannot be
        // written or is gone, a full disk).
        UserPrompts::show(m_peer ? m_peer->parentWidget() : served->parentWidget(), QMessageBox::Warning,
                          QString::fromLatin1(AppConstants::ProductName),
                          tr("The contact \"%1\" could not be exported to %2 (%3).")
                              .arg(CertificateConcerns::shownName(record.name()), QDir::toNativeSeparators(path),
                                   SystemReason::of(written)),
                          QMessageBox::Ok, Qt::PlainText);
        return;
    }

    UserPrompts::Message message;
    message.icon = QMessageBox::Information;
    message.title = QString::fromLatin1(AppConstants::ProductName);
    message.text = tr("Contact exported successfully.");
    message.buttons = QMessageBox::Ok;
    message.customButtons.append({tr("Details"), QMessageBox::AcceptRole});
    QWidget* parent = m_peer ? m_peer->parentWidget() : served->parentWidget();
    if (UserPrompts::current().message(parent, message).customIndex == 0)
        ShellServices::showItemInFolder(path);
}

void ContactActionMan::remove_contact()
{
    PxaListWidget* served = list();
    if (!served)
        return;
    const QList<QListWidgetItem*> selected = served->selectedItems();
    QString text = tr("Are you sure you want to remove this contact?");
    bool anyRemovable = false;
    for (const QListWidgetItem* item : selected) {
        if (itemData(item).isOwner)
            continue;
        text += QStringLiteral("\n\"") + item->text() + QLatin1Char('"');
        anyRemovable = true;
    }
    // With only the user's own contact selected there is nothing to remove
    // (the action is hidden then, but its shortcut may still be live).
    if (!anyRemovable)
        return;

    UserPrompts::Message message;
    message.icon = QMessageBox::Question;
    message.title = QString::fromLatin1(AppConstants::ProductName);
    message.text = text;
    message.textFormat = Qt::PlainText; // contact names come from key files
    message.buttons = QMessageBox::Yes | QMessageBox::No;
    if (UserPrompts::current().message(served, message).standard != QMessageBox::Yes)
        return;

    // A contact that could not be removed stays, in the window too, and the
    // user learns why.
    QStringList kept;
    for (QListWidgetItem* item : selected) {
        const ContactItemData data = itemData(item);
        if (!data.record || data.isOwner)
            continue;
        const PxaUtils::ErrorInfo removed = removeContact(contactList(), *data.record);
        if (!removed.ok()) {
            kept << tr("\"%1\" (%2)").arg(CertificateConcerns::shownName(data.record->name()), SystemReason::of(removed));
            continue;
        }
        delete item;
    }
    if (!kept.isEmpty())
        UserPrompts::show(served, QMessageBox::Warning, QString::fromLatin1(AppConstants::ProductName),
                          tr("These contacts could not be removed:") + QLatin1Char('\n') + kept.join(QLatin1Char('\n')),
                          QMessageBox::Ok, Qt::PlainText);
}

void ContactActionMan::select_all()
{
    if (PxaListWidget* served = list())
        served->selectAll();
}

void ContactActionMan::clear_selection()
{
    if (PxaListWidget* served = list())
        served->clearSelection();
}

void ContactActionMan::contact_details()
{
    PxaListWidget* served = list();
    if (!served)
        return;
    const QList<QListWidgetItem*> selected = served->selectedItems();
    if (selected.isEmpty())
        return;
    showContactDetails(served->parentWidget(), contactList(), selected.first());
}
