#include "EncryptButton.h"
#include "MainWindow.h"
#include "contactlist/ContactPanel.h"
#include "PackageWorkflow.h"
#include "contactlist/ContactCommands.h"
#include "contactlist/ContactDetailsDlg.h"
#include "contactlist/PxaListWidget.h"
#include "support/DetailsDialogScript.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"
#include "ui_MainWindow.h"

#include "certstore/CertRef.h"
#include "certstore/CertStore.h"
#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "identity/EarlierOwnCertificates.h"
#include "identity/OwnCertificateRenewal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <map>
#include <memory>

namespace {

constexpr long Day = 24 * 3600;

EVP_PKEY* rsaKey(int bits)
{
    // Kept for the whole program (never destroyed, so the keys stay reachable).
    static auto& keys = *new std::map<int, EVP_PKEY*>;
    EVP_PKEY*& key = keys[bits];
    if (!key)
        key = EVP_RSA_gen(static_cast<unsigned>(bits));
    return key;
}

// A self-signed certificate for `cn` with a key of `bits`, valid from
// `fromDays` to `untilDays` (relative to now), naming `email` in its subject.
PxaUtils::CertRef certificate(const QString& cn, int bits = 2048, long fromDays = -1, long untilDays = 365,
                              const QString& email = {})
{
    X509* cert = X509_new();
    X509_set_version(cert, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 42);
    X509_NAME* name = X509_get_subject_name(cert);
    const QByteArray cnBytes = cn.toUtf8();
    X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cnBytes.constData()), -1, -1, 0);
    if (!email.isEmpty()) {
        const QByteArray emailBytes = email.toLatin1();
        X509_NAME_add_entry_by_NID(name, NID_pkcs9_emailAddress, MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(emailBytes.constData()), -1, -1, 0);
    }
    X509_set_issuer_name(cert, name);
    X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * Day);
    X509_gmtime_adj(X509_getm_notAfter(cert), untilDays * Day);
    X509_set_pubkey(cert, rsaKey(bits));
    X509_sign(cert, rsaKey(bits), EVP_sha256());
    return PxaUtils::CertRef::adopt(cert);
}

QString writeKeyFile(const QString& folder, const PxaUtils::CertRef& cert)
{
    static int count = 0;
    const QString path = folder + QStringLiteral("/key%1.pxak").arg(++count);
    const std::vector<uint8_t> der = cert.der();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(der.data()), qint64(der.size())) != qint64(der.size()))
        return {};
    return path;
}

// Answers the real message boxes as they come up, in order, by clicking the
// given standard button, and records each box's text and default button.
class BoxAnswers : public QObject {
public:
    explicit BoxAnswers(QList<QMessageBox::StandardButton> answers)
        : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswers::poll);
        m_timer.start(20);
    }
    QStringList texts;
    QList<QMessageBox::StandardButton> defaults;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_last)
            return;
        m_last = box;
        texts.append(box->text());
        defaults.append(box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton);
        const QMessageBox::StandardButton answer = m_answers.isEmpty() ? QMessageBox::Cancel : m_answers.takeFirst();
        if (QAbstractButton* button = box->button(answer))
            button->click();
        else
            box->reject();
    }

    QTimer m_timer;
    QList<QMessageBox::StandardButton> m_answers;
    QMessageBox* m_last = nullptr;
};

} // namespace

// The window's judgement of contact certificates, against the real store
// and contact list: weak keys, certificates outside their validity and names
// that look like a contact's are asked about with real message boxes whose
// default is No; hidden characters and keys under 1024 bits are refused; the
// certificate's e-mail address fills the details; expired contacts and
// hidden characters show in the lists; encrypting for an expired contact asks
// first; the own certificate is offered for renewal before it ends.
class CertificateConcernsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PreparedHome> home;

private slots:
    void init()
    {
        home = std::make_unique<PreparedHome>(PreparedHome::WithIdentity);
        QVERIFY(home->isValid());
        QVERIFY(QDir().mkpath(home->filesFolder()));
    }
    void cleanup() { home.reset(); }

    void importAsksRefusesOrAdds_data()
    {
        QTest::addColumn<QString>("cn");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("fromDays");
        QTest::addColumn<int>("untilDays");
        QTest::addColumn<int>("answer");  // to the question; NoButton when none is expected
        QTest::addColumn<QString>("told"); // the question or refusal (a prefix)
        QTest::addColumn<bool>("added");
        const int no = QMessageBox::No;
        const int yes = QMessageBox::Yes;
        const QString weak = "The key of this certificate is weak (1024 bits): others may be able to read what you "
                             "send to it. Add it anyway?";
        QTest::newRow("strong") << "Erin" << 2048 << -1 << 365 << 0 << QString() << true;
        QTest::newRow("weak, No") << "Weak" << 1024 << -1 << 365 << no << weak << false;
        QTest::newRow("weak, Yes") << "Weak" << 1024 << -1 << 365 << yes << weak << true;
        QTest::newRow("too weak") << "Tiny" << 512 << -1 << 365 << 0
                                  << "The key of this certificate is too weak (512 bits): Parcelix needs at least "
                                     "1024 bits."
                                  << false;
        QTest::newRow("expired") << "Olga" << 2048 << -400 << -30 << no << "This certificate expired on " << false;
        QTest::newRow("future") << "Nina" << 2048 << 40 << 400 << no << "This certificate is valid only from "
                                << false;
        QTest::newRow("Cyrillic look-alike")
            << QString::fromUtf8("\xD0\x92\xD0\xBE" "b") << 2048 << -1 << 365 << no
            << QString::fromUtf8("The name \"\xD0\x92\xD0\xBE" "b\" (U+0412 U+043E) looks like the contact \"Bob\" "
                                 "(U+0042 U+006F). Add it anyway?")
            << false;
        QTest::newRow("fullwidth look-alike") << QString::fromUtf8("\xEF\xBC\xA2" "ob") << 2048 << -1 << 365 << yes
                                              << QString::fromUtf8("The name \"\xEF\xBC\xA2" "ob\" (U+FF22)")
                                              << true;
        QTest::newRow("zero-width space") << QString::fromUtf8("Bo\xE2\x80\x8B" "b") << 2048 << -1 << 365 << 0
                                          << "The name contains the invisible character U+200B"
                                          << false;
        QTest::newRow("Persian with ZWNJ")
            << QString::fromUtf8("\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85") << 2048
            << -1 << 365 << 0 << QString() << true;
    }
    void importAsksRefusesOrAdds()
    {
        QFETCH(QString, cn);
        QFETCH(int, bits);
        QFETCH(int, fromDays);
        QFETCH(int, untilDays);
        QFETCH(int, answer);
        QFETCH(QString, told);
        QFETCH(bool, added);

        PxaUtils::ContactList contactList;
        std::vector<PxaUtils::ContactRecord> records;
        const PxaUtils::ErrorInfo loaded = contactList.load(records, home->contactsFile().toStdU16String());
        QVERIFY(loaded.ok());
        QListWidget list;

        const QString email = "someone@example.org";
        const QString keyFile = writeKeyFile(home->filesFolder(), certificate(cn, bits, fromDays, untilDays, email));
        QList<QMessageBox::StandardButton> answers;
        if (!told.isEmpty())
            answers.append(answer ? QMessageBox::StandardButton(answer) : QMessageBox::Ok);
        if (added)
            answers.append(QMessageBox::Ok); // "Contact added successfully."
        BoxAnswers boxes(answers);
        DetailsDialogScript details;
        QString emailShown;
        details.then([&emailShown](ContactDetailsDlg& dialog) {
            emailShown = dialog.findChild<QLineEdit*>("EMailLE")->text();
            dialog.done(1);
        });

        QCOMPARE(importKeyFile(keyFile, &list, &contactList), added);
        if (!told.isEmpty()) {
            QVERIFY2(!boxes.texts.isEmpty() && boxes.texts.first().startsWith(told), qPrintable(boxes.texts.join('|')));
            // A question defaults to No.
            if (answer)
                QCOMPARE(boxes.defaults.first(), QMessageBox::No);
        }
        QCOMPARE(boxes.texts.size(), int(answers.size()));
        QCOMPARE(details.shown(), added ? 1 : 0);
        QCOMPARE(list.count(), added ? 1 : 0);
        QCOMPARE(PreparedHome::storeCertificateCount(), added ? 4 : 3);
        if (added)
            QCOMPARE(emailShown, email);
    }

    // Expired contacts carry the mark in the text and the tooltip of both
    // lists; a stored name with a right-to-left override shows the override;
    // encrypting for the expired contact asks, and No makes no package.
    void expiredAndHiddenNamesShowAndEncryptingAsks()
    {
        {
            PxaUtils::ContactList contactList;
            std::vector<PxaUtils::ContactRecord> records;
            PxaUtils::ErrorInfo result = contactList.load(records, home->contactsFile().toStdU16String());
            QVERIFY(result.ok());
            for (const PxaUtils::CertRef& cert :
                 {certificate("Olga", 2048, -400, -30), certificate(QString::fromUtf8("Bob\xE2\x80\xAEgnp.exe"))}) {
                const std::u16string name = PxaUtils::CertStore::displayName(cert);
                result = contactList.add(
                    PxaUtils::ContactRecord(name, u"", u"", u"", u"", u"", PxaUtils::CertItem(cert, name)));
                QVERIFY(result.ok());
            }
        }
        auto prompts = std::make_unique<ScriptedPrompts>();
        MainWindow window(nullptr, QStringList{"parcelix"});
        QVERIFY(!window.startAbandoned());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        prompts.reset();

        QListWidget* contacts = window.contactsList();
        QCOMPARE(contacts->findItems("Bob<U+202E>gnp.exe", Qt::MatchExactly).size(), 1);
        const QList<QListWidgetItem*> olga = contacts->findItems("Olga (expired)", Qt::MatchExactly);
        QCOMPARE(olga.size(), 1);
        QVERIFY(olga.first()->toolTip().contains("This certificate expired on "));
        olga.first()->setSelected(true);
        window.panel->moveToRecipients();
        const QList<QListWidgetItem*> moved = window.recipientsList()->findItems("Olga (expired)", Qt::MatchExactly);
        QCOMPARE(moved.size(), 1);
        QVERIFY(moved.first()->toolTip().contains("This certificate expired on "));

        QFile source(home->filesFolder() + "/a.txt");
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("a");
        source.close();
        window.workflow->addPaths({source.fileName()});
        const QString package = home->filesFolder() + "/p.pxa";
        window.workflow->setPackagePath(package);
        BoxAnswers boxes({QMessageBox::No});
        window.on_BtnEncDec_clicked();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().startsWith("Olga: This certificate expired on "), qPrintable(boxes.texts.first()));
        QVERIFY(boxes.texts.first().endsWith("\n\nEncrypt for these recipients anyway?"));
        QCOMPARE(boxes.defaults.first(), QMessageBox::No);
        QVERIFY(window.encryptButton->mode() != EncryptButtonMode::Cancel);
        QVERIFY(!QFile::exists(package));
    }

    // From 60 days before the own certificate ends, the start offers once to
    // renew it; Renew Now makes a new certificate for the same key, keeps the
    // old one among the earlier own certificates and offers to send the new
    // key file. The next start, with the renewed certificate, says nothing.
    void renewalIsOfferedFromSixtyDaysBeforeTheEnd()
    {
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        PxaUtils::CertRef due;
        {
            PxaUtils::ContactList contactList;
            std::vector<PxaUtils::ContactRecord> records;
            const PxaUtils::ErrorInfo result = contactList.load(records, home->contactsFile().toStdU16String());
            QVERIFY(result.ok());
            // Made as if renewed long ago, so that it ends in 30 days.
            PxaUtils::Result<PxaUtils::CertRef> renewal = PxaUtils::OwnCertificateRenewal::renew(
                records.at(0).certItem().certificate(), u"Alice", now + 30 * Day - 5 * 365 * Day);
            QVERIFY(renewal);
            due = renewal.take();
            QVERIFY(PxaUtils::OwnCertificateRenewal::isDue(due, now));
        }
        ScriptedPrompts prompts;
        prompts.replyCustom(0); // Renew Now
        prompts.replyCustom(1); // Later: the key file is not sent
        {
            MainWindow window(nullptr, QStringList{"parcelix"});
            QVERIFY(!window.startAbandoned());
            window.show();
            QTRY_COMPARE(prompts.asked().size(), 2);
            const UserPrompts::Message& note = prompts.asked().at(0).message;
            QVERIFY2(note.text.startsWith("Your certificate expires on "), qPrintable(note.text));
            QCOMPARE(note.customButtons.size(), 2);
            QCOMPARE(note.customButtons.at(0).text, QStringLiteral("Renew Now"));
            QCOMPARE(note.customButtons.at(1).text, QStringLiteral("Later"));
            const UserPrompts::Message& sent = prompts.asked().at(1).message;
            QVERIFY2(sent.text.startsWith("Your certificate was renewed (same key, valid until "), qPrintable(sent.text));
            QCOMPARE(sent.customButtons.at(0).text, QStringLiteral("Email Your Key..."));

            QVERIFY(window.ownRecord);
            const PxaUtils::CertRef& renewed = window.ownRecord->certItem().certificate();
            QVERIFY(!renewed.sameCertificate(due));
            QVERIFY(!PxaUtils::OwnCertificateRenewal::isDue(renewed, now));
            QCOMPARE(EVP_PKEY_eq(X509_get0_pubkey(renewed.x509()), X509_get0_pubkey(due.x509())), 1);
            bool kept = false;
            for (const PxaUtils::CertRef& earlier : PxaUtils::EarlierOwnCertificates::all())
                kept = kept || earlier.sameCertificate(due);
            QVERIFY(kept);
            auto* action = window.findChild<QAction*>("act_MW_renew_certificate");
            QVERIFY(action);
            QCOMPARE(action->text(), QStringLiteral("&Renew Your Certificate..."));
            QVERIFY(window.ui->menuContacts->actions().contains(action));
        }
        MainWindow again(nullptr, QStringList{"parcelix"});
        again.show();
        QTest::qWait(200);
        QCOMPARE(prompts.asked().size(), 2);
    }
};

QTEST_MAIN(CertificateConcernsTest)
#include "CertificateConcernsTest.moc"
