#include "contactlist/ContactDetailsDlg.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The details dialog: change tracking in the edit occasion, the first-start
// rule for OK, and the results of its ways of closing.
class ContactDetailsDlgTest : public QObject {
    Q_OBJECT

    // Replaces a field's text the way a user does: select all, delete, type.
    static void retype(QWidget* field, const QString& text, bool trailingNewline = false)
    {
        if (auto* line = qobject_cast<QLineEdit*>(field))
            line->selectAll();
        else if (auto* box = qobject_cast<QPlainTextEdit*>(field))
            box->selectAll();
        // One Backspace deletes the whole selection. Going through key events, not setText(),
        // means that the field treats the input as typed by a user.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        if (trailingNewline)
            QTest::keyClick(field, Qt::Key_Return);
    }

    static void fillForEditing(ContactDetailsDlg& dialog)
    {
        dialog.setContactName("Bob");
        dialog.setFirstName("Robert");
        dialog.setLastName("Smith");
        dialog.setOrganization("Acme");
        dialog.setEMail("bob@example.org");
        dialog.setComments("met at the fair");
        dialog.setContactNameReadOnly(true);
        dialog.setEditMode(true);
        dialog.setOKEnabled(false);
        dialog.show();
    }

    static QPushButton* okButton(ContactDetailsDlg& dialog)
    {
        return dialog.findChild<QPushButton*>("OKButton");
    }

private slots:
    // Each row: edits in order (field object name, new text), then whether OK
    // is enabled afterwards.
    void editOccasionTracksChanges_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("nothing changed") << QStringList{} << false;
        QTest::newRow("e-mail changed") << QStringList{"EMailLE", "bob@example.com"} << true;
        // OK must go off again, so it is not enough for the dialog to remember that a field was
        // touched; the text has to be compared with the original.
        QTest::newRow("e-mail changed and restored")
            << QStringList{"EMailLE", "bob@example.com", "EMailLE", "bob@example.org"} << false;
        // Restoring one field must not hide a change in another: the organization is back to Acme,
        // but the comments still differ.
        QTest::newRow("organization and comments, organization restored")
            << QStringList{"OrganizationLE", "Other", "CommentsTE", "new note", "OrganizationLE", "Acme"} << true;
        QTest::newRow("every line edit changed and restored")
            << QStringList{"FirstNameLE", "R", "LastNameLE", "S", "OrganizationLE", "O", "EMailLE", "e",
                           "FirstNameLE", "Robert", "LastNameLE", "Smith", "OrganizationLE", "Acme", "EMailLE",
                           "bob@example.org"}
            << false;
    }
    void editOccasionTracksChanges()
    {
        QFETCH(QStringList, edits);
        QFETCH(bool, okEnabled);
        ContactDetailsDlg dialog;
        fillForEditing(dialog);
        QVERIFY(!okButton(dialog)->isEnabled());
        // Takes the list in pairs: i is the field name and i + 1 its new text. With an empty list
        // the condition is false at once and nothing is typed.
        for (int i = 0; i + 1 < edits.size(); i += 2)
            retype(dialog.findChild<QWidget*>(edits[i]), edits[i + 1]);
        QCOMPARE(okButton(dialog)->isEnabled(), okEnabled);
        // The flags and the button must agree: no flag is set exactly when OK is disabled.
        QCOMPARE(dialog.changedFields() != 0, okEnabled);
    }

    void trailingLineBreakInCommentsCountsAsChange()
    {
        ContactDetailsDlg dialog;
        fillForEditing(dialog);
        retype(dialog.findChild<QWidget*>("CommentsTE"), "met at the fair", true);
        QVERIFY(okButton(dialog)->isEnabled());
        // Equality, not a bit test, so a flag set for any other field would fail here too. The
        // text is the original plus one line break, which must be neither trimmed nor ignored.
        QCOMPARE(dialog.changedFields(), uint32_t(ContactDetailsDlg::CommentsChanged));
        QCOMPARE(dialog.fields().comments, QString("met at the fair\n"));
    }

    void readOnlyNameNeverEnablesOk()
    {
        ContactDetailsDlg dialog;
        fillForEditing(dialog);
        auto* name = dialog.findChild<QLineEdit*>("ContactNameLE");
        // The field is read-only in this occasion, so the key press must change neither the text
        // nor the state of OK.
        QTest::keyClicks(name, "x");
        QCOMPARE(name->text(), QString("Bob"));
        QVERIFY(!okButton(dialog)->isEnabled());
    }

    void firstStartNeedsAName()
    {
        ContactDetailsDlg dialog;
        dialog.setOKEnabled(false);
        dialog.show();
        auto* name = dialog.findChild<QLineEdit*>("ContactNameLE");
        QTest::keyClicks(name, "Al");
        QVERIFY(okButton(dialog)->isEnabled());
        // Two Backspaces remove the two letters of "Al", and the empty name has to disable OK
        // again.
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClick(name, Qt::Key_Backspace);
        QVERIFY(!okButton(dialog)->isEnabled());
        // Without edit mode other fields do not matter.
        QTest::keyClicks(dialog.findChild<QLineEdit*>("EMailLE"), "a@b");
        QVERIFY(!okButton(dialog)->isEnabled());
    }

    void fieldsInTheirOrder()
    {
        ContactDetailsDlg dialog;
        dialog.setContactName("n");
        dialog.setFirstName("f");
        dialog.setLastName("l");
        dialog.setOrganization("o");
        dialog.setEMail("e");
        dialog.setComments("c\nd");
        // Each field has a different value, so two swapped fields would be noticed. The line break
        // inside the comments must survive.
        QCOMPARE(dialog.fields(), (ContactFields{"n", "f", "l", "o", "e", "c\nd"}));
    }

    void resultOfEachWayOfClosing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "OKButton" << 1;
        // Cancel has a result of its own, 2, while Escape and closing the window give 0, the value
        // of QDialog::Rejected. Callers can therefore tell the button from the other two.
        QTest::newRow("Cancel") << "CancelButton" << 2;
        QTest::newRow("Escape") << "escape" << 0;
        QTest::newRow("window closed") << "close" << 0;
    }
    void resultOfEachWayOfClosing()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        ContactDetailsDlg dialog;
        dialog.setContactName("Alice");
        dialog.setOKEnabled(true);
        // exec() blocks until the dialog closes, so the closing action is queued beforehand and
        // runs once the event loop of the dialog has started.
        QTimer::singleShot(0, &dialog, [&dialog, how] {
            if (how == "escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else if (how == "close")
                dialog.close();
            else
                QTest::mouseClick(dialog.findChild<QPushButton*>(how), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), result);
    }

    // Screen readers name every field, although the visible titles are the
    // group boxes'.
    void everyControlHasAnAccessibleName()
    {
        ContactDetailsDlg dialog;
        dialog.setFingerprint("ABCD");
        dialog.show();
        for (QWidget* widget : dialog.findChildren<QWidget*>()) {
            // Labels, group boxes and other containers are passed over; just the controls a user
            // types into or presses are checked.
            if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QPlainTextEdit*>(widget)
                && !qobject_cast<QPushButton*>(widget))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
        }
    }

    void fingerprintShownOnlyWhenGiven()
    {
        ContactDetailsDlg dialog;
        dialog.show();
        auto* fingerprint = dialog.findChild<QLabel*>("FingerprintLabel");
        QVERIFY(!fingerprint->isVisible());
        dialog.setFingerprint("AAAABBBBCCCCDDDDEEEEFFFF0000111122223333");
        QVERIFY(fingerprint->isVisible());
        QCOMPARE(fingerprint->text(), QString("aaaa bbbb cccc dddd eeee ffff 0000 1111\n2222 3333"));
        QVERIFY(fingerprint->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Copying gives the plain form, even with the grouped text selected.
        QGuiApplication::clipboard()->clear();
        fingerprint->setFocus();
        fingerprint->setSelection(0, 20);
        QTest::keySequence(fingerprint, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("aaaabbbbccccddddeeeeffff0000111122223333"));
        dialog.setFingerprint({});
        QVERIFY(!fingerprint->isVisible());
    }
};

QTEST_MAIN(ContactDetailsDlgTest)
#include "ContactDetailsDlgTest.moc"
