#include "identity/OwnIdentity.h"
#include "contactlist/ContactDetailsDlg.h"
#include "contactlist/ContactItemData.h"
#include "contactlist/ContactListItem.h"
#include "support/DetailsDialogScript.h"
#include "support/IsolatedHome.h"
#include "support/ScriptedPrompts.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "contacts/XmlConfig.h"
#include "certstore/CertStore.h"
#include "identity/CertificateKey.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QLabel>
#include <QtTest>

#include <memory>

// The user's identity: the first run cancelled and accepted (with a name no
// certificate can hold first), recognising the owner on the next start, and
// editing the profile. One identity is made for the whole program (RSA 3072
// key generation is slow).
class OwnIdentityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<IsolatedHome> m_home;

    QString listPath() const { return m_home->dataFolder() + "RecipientsList.xml"; }
    QString settingsPath() const { return m_home->dataFolder() + "PxaCfg.xml"; }
    // Gives an empty string when the file can't be opened, so a missing file and an empty one look
    // alike; where absence matters the tests ask QFile::exists.
    static QString read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static std::vector<PxaUtils::CertRef> storeCertificates()
    {
        std::vector<PxaUtils::CertRef> certs;
        (void)PxaUtils::CertStore::enumerate(certs);
        return certs;
    }
    std::unique_ptr<PxaUtils::XmlConfig> openSettings() const
    {
        // Opening for writing creates an empty file, and leaving the block closes it before load
        // reads the path. On a later call the file exists and is left alone, so its saved values
        // survive.
        if (!QFile::exists(settingsPath())) {
            QFile file(settingsPath());
            if (!file.open(QIODevice::WriteOnly))
                return nullptr;
        }
        auto settings = std::make_unique<PxaUtils::XmlConfig>();
        (void)settings->load(settingsPath().toStdU16String());
        return settings;
    }
    // QIcon has no equality operator, so both icons are rendered at 16 x 16 and compared pixel by
    // pixel.
    static bool sameIcon(const QIcon& icon, const char* path)
    {
        return icon.pixmap(16, 16).toImage() == QIcon(QString::fromLatin1(path)).pixmap(16, 16).toImage();
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<IsolatedHome>();
        QVERIFY(m_home->isValid());
    }

    void firstRunCancelledLeavesNothing()
    {
        auto settings = openSettings();
        PxaUtils::ContactList contactList;
        ScriptedPrompts prompts;
        DetailsDialogScript dialogs;
        dialogs.then([](ContactDetailsDlg& dialog) {
            // A name is typed before cancelling, so that the checks below show that entered data
            // is dropped too.
            QTest::keyClicks(dialog.findChild<QLineEdit*>("ContactNameLE"), "Alice");
            QTest::mouseClick(dialog.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
        });
        QCOMPARE(OwnIdentity::runFirstRun(nullptr, contactList, settings.get(), listPath()),
                 OwnIdentity::FirstRunResult::Cancelled);
        QCOMPARE(dialogs.titles(), QList<QString>{"Enter Your Own Contact Information"});
        QVERIFY(!QFile::exists(listPath()));
        QVERIFY(storeCertificates().empty());
        QVERIFY(settings->getString(PxaUtils::ConfigKey::OwnerName).empty());
        QCOMPARE(prompts.asked().size(), 0);
    }

    // A name too long for a certificate is refused with a message and the
    // dialog comes back with what was typed; then Alice is accepted.
    void firstRunCreatesTheIdentity()
    {
        auto settings = openSettings();
        PxaUtils::ContactList contactList;
        ScriptedPrompts prompts;
        prompts.replyButton(QMessageBox::Ok);
        DetailsDialogScript dialogs;
        const QString tooLong(65, QChar('x'));
        dialogs.then([tooLong](ContactDetailsDlg& dialog) {
            auto* ok = dialog.findChild<QPushButton*>("OKButton");
            QVERIFY(!ok->isEnabled()); // until a name is typed
            // What the identity is for, and what OK waits for.
            QVERIFY(dialog.findChild<QLabel*>("PurposeLabel")->text().startsWith("Your name and key let others"));
            auto* missing = dialog.findChild<QLabel*>("MissingLabel");
            QCOMPARE(missing->text(), QStringLiteral("Enter a contact name to continue."));
            QVERIFY(missing->isVisibleTo(&dialog));
            QTest::keyClicks(dialog.findChild<QLineEdit*>("ContactNameLE"), tooLong);
            QVERIFY(!missing->isVisibleTo(&dialog));
            QTest::keyClicks(dialog.findChild<QLineEdit*>("OrganizationLE"), "Acme");
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        dialogs.then([tooLong](ContactDetailsDlg& dialog) {
            QCOMPARE(dialog.fields().contactName, tooLong);
            QCOMPARE(dialog.fields().organization, QString("Acme"));
            auto* name = dialog.findChild<QLineEdit*>("ContactNameLE");
            name->selectAll();
            QTest::keyClick(name, Qt::Key_Backspace);
            QTest::keyClicks(name, "Alice");
            auto* organization = dialog.findChild<QLineEdit*>("OrganizationLE");
            organization->selectAll();
            QTest::keyClick(organization, Qt::Key_Backspace);
            QTest::mouseClick(dialog.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        });
        QCOMPARE(OwnIdentity::runFirstRun(nullptr, contactList, settings.get(), listPath()),
                 OwnIdentity::FirstRunResult::Created);
        QCOMPARE(dialogs.shown(), 2);
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().at(0).message.icon, QMessageBox::Warning);

        const std::vector<PxaUtils::CertRef> certs = storeCertificates();
        QCOMPARE(certs.size(), size_t(1));
        QVERIFY(certs.front().commonName() == u"Alice");
        QVERIFY(PxaUtils::CertStore::hasPrivateKey(certs.front()));
        const QString file = read(listPath());
        QVERIFY(file.contains("<Recipient Name=\"Alice\">"));
        for (const char* child : {"FirstName", "LastName", "Organization", "Comments", "EMail"})
            QVERIFY2(file.contains(QString("<%1></%1>").arg(child)) || file.contains(QString("<%1 />").arg(child)),
                     child);
        QVERIFY(openSettings()->getString(PxaUtils::ConfigKey::OwnerName) == u"Alice");

        // The next start: one item, the owner's, with the owner's icon.
        PxaUtils::ContactList reloaded;
        std::vector<PxaUtils::ContactRecord> records;
        const PxaUtils::ErrorInfo result = reloaded.load(records, listPath().toStdU16String());
        QVERIFY(result.ok());
        QListWidget contacts;
        const PxaUtils::ContactRecord* own = OwnIdentity::fillContactList(&contacts, records, "Alice");
        QCOMPARE(own, &records.front());
        QCOMPARE(contacts.count(), 1);
        QVERIFY(itemData(contacts.item(0)).isOwner);
        QVERIFY(sameIcon(contacts.item(0)->icon(), ContactListItem::OwnIconPath));

        // Names are compared exactly: "alice" is not the owner.
        QListWidget other;
        QVERIFY(!OwnIdentity::fillContactList(&other, records, "alice"));
        QVERIFY(!itemData(other.item(0)).isOwner);
        QVERIFY(sameIcon(other.item(0)->icon(), ContactListItem::ContactIconPath));
    }

    // With the owner's item among the recipients, Edit Your Profile still
    // finds it; the edit changes the tooltip and the file, not the certificate.
    void editProfileFindsTheOwnerInEitherList()
    {
        PxaUtils::ContactList contactList;
        std::vector<PxaUtils::ContactRecord> records;
        const PxaUtils::ErrorInfo result = contactList.load(records, listPath().toStdU16String());
        QVERIFY(result.ok());
        QCOMPARE(records.size(), size_t(1));
        QListWidget contacts, recipients;
        QVERIFY(OwnIdentity::fillContactList(&contacts, records, "Alice"));
        recipients.addItem(contacts.item(0)->clone());
        delete contacts.takeItem(0);
        QVERIFY(!OwnIdentity::findOwnerItem(&contacts, nullptr));
        QCOMPARE(OwnIdentity::findOwnerItem(&contacts, &recipients), recipients.item(0));

        DetailsDialogScript dialogs;
        dialogs.accept({}, "alice@example.org");
        OwnIdentity::editProfile(nullptr, &contactList, &contacts, &recipients);
        QCOMPARE(dialogs.titles(), QList<QString>{"Contact details for - Alice"});
        QVERIFY(recipients.item(0)->toolTip().contains("alice@example.org"));
        QVERIFY(itemData(recipients.item(0)).isOwner);
        QVERIFY(read(listPath()).contains("<EMail>alice@example.org</EMail>"));
        const std::vector<PxaUtils::CertRef> certs = storeCertificates();
        QCOMPARE(certs.size(), size_t(1));
        QVERIFY(certs.front().sameCertificate(records.front().certItem().certificate()));
        QVERIFY(openSettings()->getString(PxaUtils::ConfigKey::OwnerName) == u"Alice");

        // No owner's item anywhere: nothing happens.
        QListWidget empty;
        OwnIdentity::editProfile(nullptr, &contactList, &empty, &empty);
        QTest::qWait(20);
        QCOMPARE(dialogs.shown(), 1);
    }
};

QTEST_MAIN(OwnIdentityTest)
#include "OwnIdentityTest.moc"
