#include "contactlist/ContactActionMan.h"
#include "contactlist/ContactDetailsDlg.h"
#include "contactlist/ContactItemData.h"
#include "contactlist/PxaListWidget.h"
#include "contactlist/RecipientActionMan.h"
#include "support/DetailsDialogScript.h"
#include "support/IsolatedHome.h"
#include "support/ScriptedPrompts.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <memory>

// The context actions of the two lists: when each applies, the menus, the
// shortcuts, and adding, exporting, removing, moving and editing contacts
// against a real store and contact list file.
class ActionManTest : public QObject {
    Q_OBJECT

    std::unique_ptr<IsolatedHome> m_home;
    // Declared after the home and therefore destroyed before it, as members go in reverse order.
    std::unique_ptr<PxaUtils::ContactList> m_contactList;
    QString m_listPath;

    // The window side the managers serve, as the main window sets it up.
    struct Lists {
        // The order of the members matters: the lists need the window as parent, and the managers
        // need both lists. Each manager takes its own list first and the opposite one second. On
        // destruction the managers go first, and the window then deletes the lists as its
        // children.
        QWidget window;
        PxaListWidget* contacts = new PxaListWidget(&window);
        PxaListWidget* recipients = new PxaListWidget(&window);
        ContactActionMan contactActions{contacts, recipients};
        RecipientActionMan recipientActions{recipients, contacts};
        explicit Lists(PxaUtils::ContactList* contactList)
        {
            // Lets setSelected add row after row. With single selection each call would replace
            // the one before, and the cases with several rows could not be set up.
            for (PxaListWidget* list : {contacts, recipients})
                list->setSelectionMode(QAbstractItemView::MultiSelection);
            contacts->setActionManager(&contactActions);
            recipients->setActionManager(&recipientActions);
            contactActions.setContactList(contactList);
            recipientActions.setContactList(contactList);
        }
    };

    // Appends a row made as the managers expect it: text, icon, and a contact record with the
    // owner flag. Without a cert argument the record holds an empty certificate item, which is
    // enough for tests that do not touch the store.
    static QListWidgetItem* addItem(QListWidget* list, const QString& name, bool owner = false,
                                    const PxaUtils::CertItem& cert = {})
    {
        auto* item = new QListWidgetItem(QIcon(owner ? ":/ico/MainWindow/Res/me.png" : ":/ico/MainWindow/Res/contact.png"),
                                         name);
        auto record = std::make_shared<PxaUtils::ContactRecord>(name.toStdU16String(), u"", u"", u"", u"", u"", cert);
        setItemData(item, ContactItemData{record, owner});
        list->addItem(item);
        return item;
    }
    // Lists the texts of the visible actions in the order of the manager's entries. An action that
    // is visible but disabled, or the reverse, adds a "mismatch: ..." text that no expected list
    // contains, so one comparison covers both properties.
    static QStringList visibleActions(const ActionMan& manager)
    {
        QStringList texts;
        for (const ActionEntry& entry : manager.entries()) {
            // Both follow the rule together.
            if (entry.action->isVisible() != entry.action->isEnabled())
                texts << "mismatch: " + entry.action->text();
            if (entry.action->isVisible())
                texts << entry.action->text();
        }
        return texts;
    }
    static QStringList texts(const QListWidget* list)
    {
        QStringList result;
        for (int row = 0; row < list->count(); ++row)
            result << list->item(row)->text();
        return result;
    }
    // Imports a key file made by openssl through Add New Contact.
    bool importWithOpenssl(Lists& lists, const QString& name, const QString& email = {})
    {
        // Created under the contact's name in the files folder, where a later step can find it
        // again, as the duplicate test does with Joanna.pxak.
        const QString keyFile = makeKeyFileWithOpenssl(m_home->filesFolder(), name);
        // The replies are set up before the action starts, because it asks its questions while it
        // runs and returns when all is done.
        ScriptedPrompts prompts;
        prompts.replyPath(keyFile);
        prompts.replyButton(QMessageBox::Ok);
        DetailsDialogScript dialogs;
        dialogs.accept({}, email);
        lists.contactActions.add_new_contact();
        // Two prompts are the file question and the closing notice. A refused duplicate also leads
        // to two, so the text of the second decides.
        return !keyFile.isEmpty() && prompts.asked().size() == 2
               && prompts.asked().at(1).text == "Contact added successfully.";
    }
    // Counts the certificates in the store, including those that earlier tests left there.
    static int storeCount()
    {
        std::vector<PxaUtils::CertRef> certs;
        (void)PxaUtils::CertStore::enumerate(certs);
        return int(certs.size());
    }
    // Reads the file anew on each call, so the checks see what was written to disk and not what
    // the contact list holds in memory. An unreadable file gives an empty string, which is why
    // checks for absent text stand next to checks for text that must be present.
    QString listFile() const
    {
        QFile file(m_listPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<IsolatedHome>();
        QVERIFY(m_home->isValid());
        m_listPath = m_home->dataFolder() + "RecipientsList.xml";
        QFile empty(m_listPath);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        m_contactList = std::make_unique<PxaUtils::ContactList>();
        std::vector<PxaUtils::ContactRecord> records;
        const PxaUtils::ErrorInfo loaded = m_contactList->load(records, m_listPath.toStdU16String());
        QVERIFY(loaded.ok());
    }

    // Rows: items (the first one is the owner's), selected rows, the visible
    // actions of the contacts list and of the recipients list.
    void rulesFollowTheSelection_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("contactsMenu");
        QTest::addColumn<QStringList>("recipientsMenu");
        const QString add = "Add to Recipients List", all = "Select All", clear = "Clear Selection",
                      addNew = "Add New Contact...", exportC = "Export Contact...", remove = "Remove Contact",
                      details = "Contact Details...", back = "Remove";
        QTest::newRow("empty list") << 0 << QList<int>{} << QStringList{addNew} << QStringList{};
        QTest::newRow("nothing selected") << 3 << QList<int>{} << QStringList{all, addNew} << QStringList{all};
        QTest::newRow("one contact") << 3 << QList<int>{1} << QStringList{add, all, clear, addNew, exportC, remove, details}
                                     << QStringList{back, all, clear, details};
        QTest::newRow("only the owner") << 3 << QList<int>{0} << QStringList{add, all, clear, addNew, exportC, details}
                                        << QStringList{back, all, clear, details};
        QTest::newRow("owner and one contact") << 3 << QList<int>{0, 2} << QStringList{add, all, clear, addNew, remove}
                                               << QStringList{back, all, clear};
        QTest::newRow("everything selected") << 3 << QList<int>{0, 1, 2} << QStringList{add, clear, addNew, remove}
                                             << QStringList{back, clear};
    }
    void rulesFollowTheSelection()
    {
        QFETCH(int, items);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, contactsMenu);
        QFETCH(QStringList, recipientsMenu);
        Lists lists(nullptr);
        for (int i = 0; i < items; ++i) {
            addItem(lists.contacts, QString("c%1").arg(i), i == 0);
            addItem(lists.recipients, QString("r%1").arg(i), i == 0);
        }
        for (int row : selected) {
            lists.contacts->item(row)->setSelected(true);
            lists.recipients->item(row)->setSelected(true);
        }
        lists.contactActions.updateActions();
        lists.recipientActions.updateActions();
        QCOMPARE(visibleActions(lists.contactActions), contactsMenu);
        QCOMPARE(visibleActions(lists.recipientActions), recipientsMenu);
    }

    void menusShortcutsAndFirstUse()
    {
        Lists lists(nullptr);
        addItem(lists.contacts, "Ann");
        // No actions, so no shortcuts, until the first key press or menu.
        QVERIFY(lists.contactActions.entries().isEmpty());
        QVERIFY(lists.contacts->actions().isEmpty());
        QTest::keyClick(lists.contacts, Qt::Key_Down);
        QCOMPARE(lists.contactActions.entries().size(), 7);
        QCOMPARE(lists.contacts->actions().size(), 7);

        QStringList menu;
        for (const QAction* action : lists.contactActions.menu()->actions())
            menu << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(menu, (QStringList{"Add to Recipients List", "-", "Select All", "Clear Selection", "-",
                                    "Add New Contact...", "Export Contact...", "Remove Contact", "-", "Contact Details..."}));
        const QList<QKeySequence> shortcuts{QKeySequence::Copy, QKeySequence::SelectAll, QKeySequence::Undo,
                                            QKeySequence(), QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence::Delete,
                                            QKeySequence(Qt::CTRL | Qt::Key_I)};
        for (int i = 0; i < shortcuts.size(); ++i) {
            QCOMPARE(lists.contactActions.entries().at(i).action->shortcut(), shortcuts.at(i));
            QCOMPARE(lists.contactActions.entries().at(i).action->shortcutContext(), Qt::WidgetShortcut);
        }

        lists.recipientActions.updateActions();
        menu.clear();
        for (const QAction* action : lists.recipientActions.menu()->actions())
            menu << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(menu, (QStringList{"Remove", "-", "Select All", "Clear Selection", "-", "Contact Details..."}));
        QCOMPARE(lists.recipientActions.entries().at(0).action->shortcut(), QKeySequence(QKeySequence::Delete));
    }

    // The shortcuts work while the list has the focus, from the first key
    // press on, and follow the selection as it is when the key is pressed:
    // Ctrl+C adds to the recipients, Delete moves them back.
    void shortcutsWorkOnTheFocusedList()
    {
        Lists lists(nullptr);
        addItem(lists.contacts, "Ann");
        addItem(lists.contacts, "Bob");
        lists.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lists.window));
        // A widget gets the keyboard focus only in an active window, and the shortcuts in turn
        // depend on the focus.
        lists.window.activateWindow();
        lists.contacts->setFocus();
        QTRY_VERIFY(lists.contacts->hasFocus());
        lists.contacts->item(1)->setSelected(true);
        QTest::keyClick(lists.contacts, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(texts(lists.recipients), QStringList{"Bob"});

        // Bob has left the list, so Ann is the one row in it. She is appended behind Bob on the
        // other side.
        lists.contacts->item(0)->setSelected(true);
        QTest::keyClick(lists.contacts, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(texts(lists.recipients), (QStringList{"Bob", "Ann"}));

        lists.recipients->setFocus();
        QTRY_VERIFY(lists.recipients->hasFocus());
        lists.recipients->item(0)->setSelected(true);
        // Delete takes row 0, which is Bob, back to the contacts. These had become empty, so he
        // stands there alone.
        QTest::keyClick(lists.recipients, Qt::Key_Delete);
        QCOMPARE(texts(lists.contacts), QStringList{"Bob"});
        QCOMPARE(texts(lists.recipients), QStringList{"Ann"});
    }

    // Two contacts to the recipients list and back: both return at the end,
    // in the order the list reports its selection, with tooltips and icons.
    void moveToRecipientsAndBack()
    {
        Lists lists(nullptr);
        addItem(lists.contacts, "Ann");
        addItem(lists.contacts, "Bob", true);
        addItem(lists.contacts, "Cid");
        const QString bobTip = lists.contacts->item(1)->toolTip();
        // Row 2 is selected before row 1 on purpose. The expected order "Cid", "Bob" differs from
        // the order of the rows and so shows that the order of selection is followed.
        lists.contacts->item(2)->setSelected(true);
        lists.contacts->item(1)->setSelected(true);
        lists.contactActions.add_to_recipients();
        QCOMPARE(texts(lists.contacts), QStringList{"Ann"});
        QCOMPARE(texts(lists.recipients), (QStringList{"Cid", "Bob"}));

        lists.recipients->selectAll();
        lists.recipientActions.remove_from_recipients();
        QCOMPARE(texts(lists.recipients), QStringList{});
        QCOMPARE(texts(lists.contacts), (QStringList{"Ann", "Cid", "Bob"}));
        // Fetched again from the list, because the row has been through the other list in the
        // meantime. Tooltip, owner flag and icon must have come along.
        QListWidgetItem* bob = lists.contacts->item(2);
        QCOMPARE(bob->toolTip(), bobTip);
        QVERIFY(itemData(bob).isOwner);
        QVERIFY(!bob->icon().isNull());
    }

    // Add New Contact: the added contact, the refused duplicates (the same
    // certificate, or the same name in other letter case) and a contact
    // whose name only occurs inside another, which is not a duplicate.
    void addNewContactRefusesExactDuplicatesOnly()
    {
        Lists lists(m_contactList.get());
        QVERIFY(importWithOpenssl(lists, "Joanna", "jo@example.org"));
        QCOMPARE(texts(lists.contacts), QStringList{"Joanna"});
        QCOMPARE(storeCount(), 1);
        QVERIFY(listFile().contains("<EMail>jo@example.org</EMail>"));
        QVERIFY(lists.contacts->item(0)->toolTip().contains("jo@example.org"));

        // "Ann" occurs inside "Joanna" (and every certificate holds "Parcelix"): no duplicate.
        QVERIFY(importWithOpenssl(lists, "Ann"));
        QCOMPARE(texts(lists.contacts), (QStringList{"Joanna", "Ann"}));

        const QString sameCert = m_home->filesFolder() + "/Joanna.pxak";
        const QString otherCase = makeKeyFileWithOpenssl(m_home->filesFolder(), "JOANNA", "upper.pxak");
        for (const QString& refused : {sameCert, otherCase}) {
            ScriptedPrompts prompts;
            prompts.replyPath(refused);
            prompts.replyButton(QMessageBox::Ok);
            DetailsDialogScript dialogs;
            lists.contactActions.add_new_contact();
            QCOMPARE(prompts.asked().size(), 2);
            QCOMPARE(prompts.asked().at(1).message.icon, QMessageBox::Warning);
            QCOMPARE(prompts.asked().at(1).text, QString("Contact already exists. Please select another contact key file."));
            QCOMPARE(dialogs.shown(), 0);
        }
        QCOMPARE(texts(lists.contacts), (QStringList{"Joanna", "Ann"}));
        QCOMPARE(storeCount(), 2);

        // A file that is no certificate: the message says so, nothing is
        // added; the next dialog still starts in its folder.
        const QString junk = m_home->path() + "/junk/not-a-key.pxak";
        QDir().mkpath(m_home->path() + "/junk");
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a certificate");
        file.close();
        ScriptedPrompts prompts;
        prompts.replyPath(junk);
        prompts.replyButton(QMessageBox::Ok);
        lists.contactActions.add_new_contact();
        QCOMPARE(prompts.asked().size(), 2);
        QCOMPARE(prompts.asked().at(1).text, QStringLiteral("This file holds no certificate that Parcelix can use."));
        QCOMPARE(prompts.asked().at(1).message.icon, QMessageBox::Warning);
        QCOMPARE(storeCount(), 2);
        QCOMPARE(lists.contactActions.lastDirectory(), m_home->path() + "/junk");
        lists.contactActions.add_new_contact();
        QCOMPARE(prompts.asked().at(2).text, m_home->path() + "/junk");
        QCOMPARE(prompts.asked().at(2).title, QString("Open Contact Key File Name."));

        // Cancelling the details dialog adds nothing.
        const QString carl = makeKeyFileWithOpenssl(m_home->filesFolder(), "Carl");
        prompts.clear();
        prompts.replyPath(carl);
        DetailsDialogScript dialogs;
        dialogs.cancel();
        lists.contactActions.add_new_contact();
        QCOMPARE(dialogs.shown(), 1);
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(storeCount(), 2);
        QCOMPARE(lists.contacts->count(), 2);
    }

    void exportWritesTheKeyFile()
    {
        Lists lists(m_contactList.get());
        const QString source = makeKeyFileWithOpenssl(m_home->filesFolder(), "Bob", "bob-source.pxak");
        const PxaUtils::CertItem bob = PxaUtils::ContactRecord::readKeyFile(source.toStdU16String());
        QVERIFY(bob.certificate());
        addItem(lists.contacts, "Bob", false, bob);

        ScriptedPrompts prompts;
        lists.contactActions.export_contact(); // nothing selected: nothing asked
        QCOMPARE(prompts.asked().size(), 0);

        lists.contacts->item(0)->setSelected(true);
        const QString chosen = m_home->filesFolder() + "/exported/Bob";
        QDir().mkpath(m_home->filesFolder() + "/exported");
        prompts.replyPath(chosen);
        prompts.replyButton(QMessageBox::Ok);
        lists.contactActions.export_contact();
        QCOMPARE(prompts.asked().size(), 2);
        QCOMPARE(prompts.asked().at(0).kind, QString("save"));
        QCOMPARE(prompts.asked().at(0).text, QString("Bob")); // proposed file name
        const UserPrompts::Message& done = prompts.asked().at(1).message;
        QCOMPARE(done.text, QString("Contact exported successfully."));
        QCOMPARE(done.icon, QMessageBox::Information);
        QCOMPARE(done.customButtons.size(), 1);
        QCOMPARE(done.customButtons.at(0).text, QString("Details"));
        const PxaUtils::CertRef written
            = PxaUtils::CertStore::readCertificateFile((chosen + ".pxak").toStdU16String()).valueOr(PxaUtils::CertRef());
        QVERIFY(PxaUtils::CertStore::sameCertificate(written, bob.certificate()));
        QFile sourceFile(source), writtenFile(chosen + ".pxak");
        QVERIFY(sourceFile.open(QIODevice::ReadOnly) && writtenFile.open(QIODevice::ReadOnly));
        QCOMPARE(writtenFile.readAll(), sourceFile.readAll());

        // A folder that is not there: nothing written, and the reason told.
        prompts.clear();
        prompts.replyPath(m_home->path() + "/missing/folder/Bob.pxak");
        lists.contactActions.export_contact();
        QCOMPARE(prompts.asked().size(), 2);
        QCOMPARE(prompts.asked().at(1).message.icon, QMessageBox::Warning);
        QCOMPARE(prompts.asked().at(1).text,
                 QString("The contact \"Bob\" could not be exported to %1 (there is no such file or folder).")
                     .arg(m_home->path() + "/missing/folder/Bob.pxak"));
        QVERIFY(!QFileInfo::exists(m_home->path() + "/missing"));
    }

    // The owner and one contact selected: the question names only the other
    // contact, and only that one goes (from the window, the store and the file).
    void removeLeavesTheOwner()
    {
        Lists lists(m_contactList.get());
        QVERIFY(importWithOpenssl(lists, "Dora"));
        QVERIFY(importWithOpenssl(lists, "Emil"));
        // Taken as a base because contacts from earlier tests are still in the store. The owner's
        // row added next has no certificate there and does not change the count.
        const int before = storeCount();
        QListWidgetItem* owner = addItem(lists.contacts, "Me", true);
        owner->setSelected(true);
        lists.contacts->item(0)->setSelected(true); // Dora

        ScriptedPrompts prompts;
        prompts.replyButton(QMessageBox::No);
        lists.contactActions.remove_contact();
        // Rows are now Dora, Emil and Me. Answering No leaves them and the selection as they are,
        // and the second call depends on that, as it selects nothing anew.
        QCOMPARE(lists.contacts->count(), 3);
        QCOMPARE(storeCount(), before);

        prompts.clear();
        prompts.replyButton(QMessageBox::Yes);
        lists.contactActions.remove_contact();
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().at(0).text, QString("Are you sure you want to remove this contact?\n\"Dora\""));
        // Plain text shows a name with markup characters literally, where Qt's automatic detection
        // could take it for rich text.
        QCOMPARE(prompts.asked().at(0).message.textFormat, Qt::PlainText);
        QCOMPARE(texts(lists.contacts), (QStringList{"Emil", "Me"}));
        QCOMPARE(storeCount(), before - 1);
        // Names stand in quotes in the list file, so searching with them matches a whole name and
        // not part of a longer one.
        QVERIFY(!listFile().contains("\"Dora\""));
        QVERIFY(listFile().contains("\"Emil\""));

        // The owner alone: not even a question.
        lists.contacts->clearSelection();
        owner->setSelected(true);
        prompts.clear();
        lists.contactActions.remove_contact();
        QCOMPARE(prompts.asked().size(), 0);
        QCOMPARE(lists.contacts->count(), 2);
    }

    void contactDetailsEditsTheEntry()
    {
        Lists lists(m_contactList.get());
        QVERIFY(importWithOpenssl(lists, "Fred", "fred@old.org"));
        QListWidgetItem* fred = lists.contacts->item(0);
        // Kept from before the edit, to show at the end that changing the details leaves the
        // contact's certificate alone.
        const PxaUtils::CertRef cert = itemData(fred).record->certItem().certificate();

        DetailsDialogScript dialogs;
        lists.contactActions.contact_details(); // nothing selected: no dialog
        // Lets the event loop run for a moment, so that a dialog opened with a delay would still
        // be counted.
        QTest::qWait(20);
        QCOMPARE(dialogs.shown(), 0);

        fred->setSelected(true);
        dialogs.accept({}, "fred@new.org");
        lists.contactActions.contact_details();
        QCOMPARE(dialogs.titles(), QList<QString>{"Contact details for - Fred"});
        QVERIFY(fred->toolTip().contains("fred@new.org"));
        QVERIFY(listFile().contains("<EMail>fred@new.org</EMail>"));
        // The old address must be gone, which shows that the entry was replaced and not written a
        // second time.
        QVERIFY(!listFile().contains("fred@old.org"));
        QVERIFY(itemData(fred).record->certItem().certificate().sameCertificate(cert));

        // Shown again, nothing changed yet: OK is disabled.
        dialogs.then([](ContactDetailsDlg& dialog) {
            QVERIFY(!dialog.findChild<QPushButton*>("OKButton")->isEnabled());
            dialog.done(2);
        });
        lists.contactActions.contact_details();
        QVERIFY(fred->toolTip().contains("fred@new.org"));
    }

    // Both dialogs that show a contact's certificate show its SHA-256
    // fingerprint as openssl computes it, in groups of four digits.
    void dialogsShowTheFingerprint()
    {
        Lists lists(m_contactList.get());
        const QString keyFile = makeKeyFileWithOpenssl(m_home->filesFolder(), "Gwen");
        const QString expected = opensslFingerprint(keyFile);
        // SHA-256 gives 32 bytes, which are 64 hexadecimal digits.
        QCOMPARE(expected.size(), 64);
        QStringList seen;
        // Records an empty string when the label is missing or hidden, which then fails the
        // comparison. It must run while the dialog is open, as a closed one has no visible labels.
        const auto readFingerprint = [&seen](ContactDetailsDlg& dialog) {
            auto* field = dialog.findChild<QLabel*>("FingerprintLabel");
            seen << (field && field->isVisible() ? field->text() : QString());
        };
        ScriptedPrompts prompts;
        prompts.replyPath(keyFile);
        prompts.replyButton(QMessageBox::Ok);
        DetailsDialogScript dialogs;
        // The two steps are used up in the order they are queued: this one by the import, the next
        // by the details of the contact just added.
        dialogs.then([&](ContactDetailsDlg& dialog) {
            readFingerprint(dialog);
            // 1 is QDialog::Accepted; the contact has to be added for the second dialog to have
            // something to show.
            dialog.done(1);
        });
        dialogs.then([&](ContactDetailsDlg& dialog) {
            readFingerprint(dialog);
            dialog.done(2);
        });
        lists.contactActions.add_new_contact();
        QCOMPARE(lists.contacts->count(), 1);
        lists.contacts->item(0)->setSelected(true);
        lists.contactActions.contact_details();
        QCOMPARE(seen.size(), 2);
        for (const QString& shown : seen) {
            QCOMPARE(QString(shown).remove(' ').remove('\n'), expected);
            // 64 digits in groups of four make 16. The text may run over several lines, so a line
            // break counts as a separator just like a space.
            QCOMPARE(QString(shown).replace('\n', ' ').split(' ').size(), 16);
        }
    }
};

QTEST_MAIN(ActionManTest)
#include "ActionManTest.moc"
