#include "contactlist/ActionMan.h"
#include "contactlist/ContactActionMan.h"
#include "contactlist/ContactItemData.h"
#include "contactlist/DraggedItems.h"
#include "contactlist/PxaListWidget.h"
#include "contactlist/RecipientActionMan.h"
#include "support/DetailsDialogScript.h"
#include "support/IsolatedHome.h"
#include "support/ScriptedPrompts.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "certstore/CertStore.h"

#include <QDrag>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <memory>

// A list whose drags end on `target` (or nowhere), standing in for the
// platform's drag and drop, which the offscreen platform does not run.
class DropOnto : public PxaListWidget {
public:
    // A null target makes each drag end with Qt::IgnoreAction, as if released over nothing.
    explicit DropOnto(PxaListWidget* target)
        : m_target(target)
    {
    }
    // Counts drags that really started, so a test can tell "no drag began" from "a drag began and
    // was refused": both leave the rows unchanged.
    int drags = 0;

protected:
    // The drop happens inside this call, so by the time it returns the target has already taken
    // the items. Passing this as the source lets the target tell a drop from the other list from
    // one of its own or from outside. The returned action is what the base class sees as the
    // outcome of the drag.
    Qt::DropAction execDrag(QDrag* drag) override
    {
        ++drags;
        return m_target ? m_target->handleDrop(drag->mimeData(), this) : Qt::IgnoreAction;
    }

public:
    // Qt delivers drop events only while a platform drag runs; tests hand
    // them over directly.
    void deliverDrop(QDropEvent* event) { dropEvent(event); }

private:
    // Not owned, may be null. The target must outlive any drag started here.
    PxaListWidget* m_target;
};

// The contact lists: which items a drag carries, which drags they accept,
// what a drop does (contacts from the other list, a key file from outside),
// the tooltips, and the rows-changed signal.
class PxaListWidgetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<IsolatedHome> m_home;

    // Keeps the order of the given list, so a comparison also checks the order in which items were
    // selected, not just which ones.
    static QStringList texts(const QList<QListWidgetItem*>& items)
    {
        QStringList result;
        for (const QListWidgetItem* item : items)
            result << item->text();
        return result;
    }
    // Reads top to bottom by row, which makes the place of appended items part of the comparison.
    static QStringList texts(const QListWidget& list)
    {
        QStringList result;
        for (int row = 0; row < list.count(); ++row)
            result << list.item(row)->text();
        return result;
    }
    // The data is attached before the item enters the list, so a slot reacting to the new row
    // already finds the record. The list owns the item afterwards. The false is the isOwner flag.
    static void addContact(QListWidget& list, const QString& name, const QString& email = {})
    {
        auto* item = new QListWidgetItem(name);
        auto record = std::make_shared<PxaUtils::ContactRecord>();
        record->setName(name.toStdU16String());
        record->setEmail(email.toStdU16String());
        setItemData(item, ContactItemData{record, false});
        list.addItem(item);
    }
    // The files need not exist, since only URLs are built. The caller owns the result and has to
    // delete it unless a QDrag takes it over.
    static QMimeData* urlDrop(const QStringList& paths)
    {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        mime->setUrls(urls);
        return mime;
    }

private slots:
    void initTestCase()
    {
        // Created before the first test and kept until the test object is destroyed. If it is not
        // valid, Qt Test runs none of the tests, so none can proceed without the isolated folders.
        m_home = std::make_unique<IsolatedHome>();
        QVERIFY(m_home->isValid());
    }

    // Rows: items selected before the press, the row pressed, what the drag
    // then carries.
    void pressDecidesWhatTheDragCarries_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QStringList>("carried");
        // Row 1 is "b", and with no selection to fall back on, the pressed item alone is carried.
        QTest::newRow("nothing selected: the item under the pointer") << QList<int>{} << 1 << QStringList{"b"};
        QTest::newRow("unselected item pressed: the earlier selection")
            << QList<int>{0, 2} << 1 << QStringList{"a", "c"};
        // In MultiSelection mode a press toggles the item, so pressing row 2 would deselect "c".
        // The drag must still carry it, which means that the selection from before the toggle
        // counts.
        QTest::newRow("selected item pressed: still carried") << QList<int>{0, 2} << 2 << QStringList{"a", "c"};
    }
    void pressDecidesWhatTheDragCarries()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, pressed);
        QFETCH(QStringList, carried);
        PxaListWidget list;
        list.setSelectionMode(QAbstractItemView::MultiSelection);
        list.addItems({"a", "b", "c", "d"});
        list.resize(200, 200);
        list.show();
        // Item rectangles are needed for the press position, so the list has to be shown and laid
        // out first.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int row : selected)
            list.item(row)->setSelected(true);
        const QPoint at = list.visualItemRect(list.item(pressed)).center();
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, at);
        // Checked while the button is still down, because this is the state a following mouse move
        // would drag.
        QCOMPARE(texts(list.pressSelection()), carried);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
    }

    // Dragging the selection to the other list: the drag carries clones, the
    // target appends them in selection order, the source then deletes the
    // originals; a drag that ends otherwise changes nothing.
    void dragMovesTheSelectionToTheOtherList_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("dropped on the recipients") << true;
        QTest::newRow("dropped nowhere") << false;
    }
    void dragMovesTheSelectionToTheOtherList()
    {
        QFETCH(bool, dropped);
        PxaListWidget recipients;
        // Declared after recipients and therefore destroyed first, so its target pointer stays
        // valid for its whole life.
        DropOnto contacts(dropped ? &recipients : nullptr);
        contacts.setSelectionMode(QAbstractItemView::MultiSelection);
        for (const char* name : {"Ann", "Bob", "Cid", "Dan"})
            addContact(contacts, name);
        contacts.resize(200, 200);
        contacts.show();
        QVERIFY(QTest::qWaitForWindowExposed(&contacts));
        // Deliberately not in row order: selecting rows 3, 0, 2 must give Dan, Ann, Cid on the
        // target, where row order would give Ann, Cid, Dan.
        for (int row : {3, 0, 2})
            contacts.item(row)->setSelected(true);
        // Both spies start after the list is filled, so the four additions above are not counted.
        QSignalSpy contactsChanged(&contacts, &PxaListWidget::on_event);
        QSignalSpy recipientsChanged(&recipients, &PxaListWidget::on_event);

        // Row 1, Bob, is not selected. The press must leave the earlier selection as the cargo and
        // Bob must stay behind.
        const QPoint from = contacts.visualItemRect(contacts.item(1)).center();
        QTest::mousePress(contacts.viewport(), Qt::LeftButton, {}, from);
        // Qt's start distance must be exceeded or the move is no drag. With a distance of 10, for
        // example, the pointer ends 15 pixels below the press.
        const QPoint to = from + QPoint(0, QApplication::startDragDistance() + 5);
        QMouseEvent move(QEvent::MouseMove, to, contacts.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // Sent synchronously, so the drag, the drop and the removal of the originals are all
        // finished on the next line.
        QApplication::sendEvent(contacts.viewport(), &move);

        QCOMPARE(contacts.drags, 1);
        if (dropped) {
            QCOMPARE(texts(recipients), (QStringList{"Dan", "Ann", "Cid"}));
            QCOMPARE(texts(contacts), QStringList{"Bob"});
            // One signal per row, not one per drop: three clones appended here, three originals
            // removed from the source.
            QCOMPARE(recipientsChanged.count(), 3);
            QCOMPARE(contactsChanged.count(), 3);
        } else {
            QCOMPARE(texts(contacts), (QStringList{"Ann", "Bob", "Cid", "Dan"}));
            QCOMPARE(contactsChanged.count(), 0);
        }
    }

    // The button is held on a contact while a shortcut takes it out of the
    // list, then the pointer moves: the drag must not carry the freed item.
    void itemsGoneBeforeTheDragAreNotCarried_data()
    {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("Ctrl+C moved it to the recipients") << true;
        QTest::newRow("the list was cleared") << false;
    }
    void itemsGoneBeforeTheDragAreNotCarried()
    {
        QFETCH(bool, byShortcut);
        QWidget window;
        auto* recipients = new PxaListWidget(&window);
        auto* contacts = new DropOnto(recipients);
        // The constructor takes no parent, so the window gets ownership here. The action managers
        // below are locals declared after the window and go away before it deletes the lists.
        contacts->setParent(&window);
        ContactActionMan contactActions(contacts, recipients);
        RecipientActionMan recipientActions(recipients, contacts);
        contacts->setActionManager(&contactActions);
        recipients->setActionManager(&recipientActions);
        contacts->setSelectionMode(QAbstractItemView::MultiSelection);
        contacts->setGeometry(0, 0, 200, 200);
        recipients->setGeometry(200, 0, 200, 200);
        for (const char* name : {"Ann", "Bob"})
            addContact(*contacts, name);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        contacts->setFocus();
        // The shortcut depends on keyboard focus, and window activation may arrive late, so the
        // test waits for it before pressing keys.
        QTRY_VERIFY(contacts->hasFocus());

        const QPoint from = contacts->visualItemRect(contacts->item(0)).center();
        QTest::mousePress(contacts->viewport(), Qt::LeftButton, {}, from);
        QCOMPARE(texts(contacts->pressSelection()), QStringList{"Ann"});
        // Both branches take Ann out of the list with the button still down: the shortcut moves
        // her to the recipients, clear() deletes every item.
        if (byShortcut)
            QTest::keyClick(contacts, Qt::Key_C, Qt::ControlModifier);
        else
            contacts->clear();
        QCOMPARE(texts(*recipients), byShortcut ? QStringList{"Ann"} : QStringList{});
        // The remembered items must be dropped as soon as they leave the list, not at the next
        // mouse move, when the pointers would already dangle.
        QVERIFY(contacts->pressSelection().isEmpty());

        const QPoint to = from + QPoint(0, QApplication::startDragDistance() + 5);
        QMouseEvent move(QEvent::MouseMove, to, contacts->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(contacts->viewport(), &move);
        QTest::mouseRelease(contacts->viewport(), Qt::LeftButton, {}, to);
        // With nothing left to carry, the move must not start a drag at all, even an empty one.
        QCOMPARE(contacts->drags, 0);
        QCOMPARE(texts(*recipients), byShortcut ? QStringList{"Ann"} : QStringList{});
        QCOMPARE(texts(*contacts), byShortcut ? QStringList{"Bob"} : QStringList{});
    }

    void acceptsKeyFilesAndContactsFromTheOtherList()
    {
        PxaListWidget contacts;
        PxaListWidget recipients;
        addContact(contacts, "Ann");
        // No QDrag takes these mime objects over, so the test owns them.
        const std::unique_ptr<QMimeData> items(DraggedItems::makeMimeData({contacts.item(0)}));
        const std::unique_ptr<QMimeData> one(urlDrop({"/tmp/Bob.PXAK"}));
        const std::unique_ptr<QMimeData> two(urlDrop({"/tmp/Bob.pxak", "/tmp/Ann.pxak"}));
        const std::unique_ptr<QMimeData> package(urlDrop({"/tmp/files.pxa"}));
        const std::unique_ptr<QMimeData> plain(new QMimeData);

        // The ending is matched without regard to case: .PXAK passes here.
        QCOMPARE(recipients.acceptedAction(one.get(), nullptr, Qt::CopyAction), Qt::CopyAction);
        QCOMPARE(recipients.acceptedAction(two.get(), nullptr, Qt::CopyAction), Qt::IgnoreAction);
        QCOMPARE(recipients.acceptedAction(package.get(), nullptr, Qt::CopyAction), Qt::IgnoreAction);
        // A key file path from inside the program is no key file drop.
        QCOMPARE(recipients.acceptedAction(one.get(), &contacts, Qt::CopyAction), Qt::IgnoreAction);
        // Contacts are moved even though a copy was proposed. The source decides this too: the
        // same data over its own list is ignored in the next check.
        QCOMPARE(recipients.acceptedAction(items.get(), &contacts, Qt::CopyAction), Qt::MoveAction);
        QCOMPARE(contacts.acceptedAction(items.get(), &contacts, Qt::MoveAction), Qt::IgnoreAction);
        QCOMPARE(recipients.acceptedAction(plain.get(), &contacts, Qt::MoveAction), Qt::IgnoreAction);
        // The path comes back with its upper-case ending intact, so the case-insensitive match
        // does not alter the file name.
        QCOMPARE(PxaListWidget::keyFilePath(one.get(), nullptr), QString("/tmp/Bob.PXAK"));
    }

    void dropAppendsCarriedContactsInOrder()
    {
        PxaListWidget contacts;
        PxaListWidget recipients;
        for (const char* name : {"Ann", "Bob", "Cid", "Dan"})
            addContact(contacts, name, QString(name).toLower() + "@example.org");
        addContact(recipients, "Eve");
        contacts.setSelectionMode(QAbstractItemView::MultiSelection);
        contacts.item(3)->setSelected(true);
        contacts.item(0)->setSelected(true);
        contacts.item(2)->setSelected(true);

        QSignalSpy changed(&recipients, &PxaListWidget::on_event);
        const std::unique_ptr<QMimeData> mime(DraggedItems::makeMimeData(contacts.selectedItems()));
        // A refused drop must leave the mime data untouched, because the same object is dropped on
        // the recipients next.
        QCOMPARE(contacts.handleDrop(mime.get(), &contacts), Qt::IgnoreAction); // back onto its own list
        QCOMPARE(contacts.count(), 4);
        QCOMPARE(recipients.handleDrop(mime.get(), &contacts), Qt::MoveAction);
        // Eve was there first and keeps row 0. The clones follow in selection order 3, 0, 2.
        QCOMPARE(texts(recipients), (QStringList{"Eve", "Dan", "Ann", "Cid"}));
        QCOMPARE(changed.count(), 3);
        // The clones carry the same record, so tooltips and data travel along.
        QCOMPARE(itemData(recipients.item(1)).record, itemData(contacts.item(3)).record);
        // Row 3 of the source is still Dan: handleDrop only appends clones, and removing the
        // originals is left to the code that started the drag.
        QCOMPARE(recipients.item(1)->toolTip(), contacts.item(3)->toolTip());
        // The drop took the items: a second drop of the same data adds nothing.
        QCOMPARE(recipients.handleDrop(mime.get(), &contacts), Qt::MoveAction);
        QCOMPARE(recipients.count(), 4);
    }

    void rowsChangedSignalOncePerChange()
    {
        PxaListWidget list;
        QSignalSpy changed(&list, &PxaListWidget::on_event);
        list.addItem("a");
        list.addItem("b");
        QCOMPARE(changed.count(), 2);
        // takeItem hands ownership back, so the item has to be deleted here. The removal counts as
        // the third change.
        delete list.takeItem(0);
        QCOMPARE(changed.count(), 3);
        // Appending an empty list changes no row and must not raise the signal.
        list.appendClonesOf({});
        QCOMPARE(changed.count(), 3);
    }

    // The fields come from a certificate made elsewhere: markup in them shows
    // as text and cannot restyle or hide the rest of the tooltip.
    void tooltipShowsValuesAsPlainText()
    {
        PxaUtils::ContactRecord record(u"B<i>ob", u"<b>Rob</b>", u"Smith & Co", u"<img src=x>", u"line one\nline two",
                                       u"bob@x.org\"><a href=x>", {});
        QCOMPARE(contactTooltip(record),
                 QString("<html><head/><body><b>B&lt;i&gt;ob</b><br><b>First Name:</b>&lt;b&gt;Rob&lt;/b&gt;<br>"
                         "<b>Last Name:</b>Smith &amp; Co<br><b>Organization:</b>&lt;img src=x&gt;<br>"
                         "<b>Email:</b>bob@x.org&quot;&gt;&lt;a href=x&gt;<br>"
                         "<b>Comments:</b>line one<br>line two</body></html>"));
        QListWidgetItem item("Bob");
        QVERIFY(!itemData(&item).record);
        setItemData(&item, ContactItemData{std::make_shared<PxaUtils::ContactRecord>(record), true});
        QVERIFY(itemData(&item).isOwner);
        QCOMPARE(item.toolTip(), contactTooltip(record));
    }

    // A key file dropped from the file manager on the recipients list imports
    // the contact into that list and into the store.
    void keyFileDropImportsIntoThatList()
    {
        const QString keyFile = makeKeyFileWithOpenssl(m_home->filesFolder(), "Bob", "Bob.PXAK");
        QVERIFY(!keyFile.isEmpty());
        const QString listPath = m_home->dataFolder() + "RecipientsList.xml";
        QFile empty(listPath);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        PxaUtils::ContactList contactList;
        std::vector<PxaUtils::ContactRecord> records;
        const PxaUtils::ErrorInfo loaded = contactList.load(records, listPath.toStdU16String());
        QVERIFY(loaded.ok());

        QWidget window;
        auto* contacts = new PxaListWidget(&window);
        auto* recipients = new DropOnto(nullptr);
        recipients->setParent(&window);
        ContactActionMan contactActions(contacts, recipients);
        ContactActionMan recipientActions(recipients, contacts);
        contacts->setActionManager(&contactActions);
        recipients->setActionManager(&recipientActions);
        recipientActions.setContactList(&contactList);

        ScriptedPrompts prompts;
        prompts.replyButton(QMessageBox::Ok); // "Contact added successfully."
        DetailsDialogScript dialogs;
        dialogs.accept({}, "bob@example.org");
        const std::unique_ptr<QMimeData> drop(urlDrop({keyFile}));
        // A drop from the file manager: the event is not accepted, and the
        // import runs once the drop has returned.
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, drop.get(), Qt::LeftButton, Qt::NoModifier);
        recipients->deliverDrop(&event);
        QVERIFY(!event.isAccepted());
        QCOMPARE(dialogs.shown(), 0);
        QTRY_COMPARE(dialogs.shown(), 1);
        QCOMPARE(dialogs.titles(), QList<QString>{"Add Contact Details"});
        QCOMPARE(texts(*recipients), QStringList{"Bob"});
        QCOMPARE(contacts->count(), 0);
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().at(0).text, QString("Contact added successfully."));
        std::vector<PxaUtils::CertItem> stored;
        QVERIFY(PxaUtils::CertStore::listStoreItems(stored).ok());
        QCOMPARE(stored.size(), size_t(1));
        QVERIFY(stored.front().name() == u"Bob");
        QCOMPARE(itemData(recipients->item(0)).record->email(), std::u16string(u"bob@example.org"));

        // The same file again is refused with the warning; the list stays.
        prompts.clear();
        prompts.replyButton(QMessageBox::Ok);
        QCOMPARE(recipients->handleDrop(drop.get(), nullptr), Qt::IgnoreAction);
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().at(0).text, QString("Contact already exists. Please select another contact key file."));
        QCOMPARE(recipients->count(), 1);
        QCOMPARE(dialogs.shown(), 1);
    }
};

// Supplies a main() with the QApplication that widgets need.
QTEST_MAIN(PxaListWidgetTest)
#include "PxaListWidgetTest.moc"
