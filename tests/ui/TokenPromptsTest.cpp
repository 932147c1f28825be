#include "contactlist/ContactDetailsDlg.h"
#include "identity/IdentityRestore.h"
#include "identity/OwnIdentity.h"
#include "identity/TokenPinDialog.h"
#include "identity/TokenPrompts.h"

#include "contacts/ContactList.h"
#include "support/ModalDialogScript.h"
#include "support/PassphraseAnswer.h"
#include "support/ScriptedPrompts.h"

#include "engine/support/CertTestSupport.h"
#include "engine/support/SoftHsmToken.h"

#include "certstore/CertStore.h"
#include "core/SystemError.h"
#include "core/Utf.h"
#include "identity/KeyContainer.h"
#include "identity/KeyWrappingStore.h"
#include "identity/TokenIdentity.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>

// The window's side of a key on a smart card or token, with real widgets: the
// PIN dialog, the box that waits for an absent token, and both put to the
// user on the window's thread while the engine's thread asks, on a real
// SoftHSM2 token.
class TokenPromptsTest : public QObject {
    Q_OBJECT

    // Answers the next modal widget with `answer` once it shows.
    static void whenModal(const std::function<void(QWidget*)>& answer)
    {
        auto* watcher = new QTimer;
        QObject::connect(watcher, &QTimer::timeout, watcher, [watcher, answer] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                watcher->stop();
                watcher->deleteLater();
                answer(modal);
            }
        });
        watcher->start(20);
    }

    // Answers the modal widget named `name` with `answer` once it shows.
    static void whenShown(const QString& name, const std::function<void(QWidget*)>& answer)
    {
        auto* watcher = new QTimer;
        QObject::connect(watcher, &QTimer::timeout, watcher, [watcher, name, answer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->objectName() == name) {
                watcher->stop();
                watcher->deleteLater();
                answer(modal);
            }
        });
        watcher->start(20);
    }

    // Runs `work` on a thread of its own (as the engine's thread asks) while
    // this thread keeps the window's events going.
    static void onWorker(const std::function<void()>& work)
    {
        std::atomic<bool> done {false};
        QThread* thread = QThread::create([&] {
            work();
            done = true;
        });
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        thread->wait();
        delete thread;
    }

private slots:
    void pinDialogShowsTheTokenAndTheTriesLeft_data()
    {
        QTest::addColumn<bool>("few");
        QTest::addColumn<bool>("last");
        QTest::addColumn<QString>("notice");
        QTest::newRow("plenty") << false << false << QString();
        QTest::newRow("few") << true << false << QStringLiteral("Few tries are left.");
        QTest::newRow("one") << true << true << QStringLiteral("Only one try is left.");
    }
    void pinDialogShowsTheTokenAndTheTriesLeft()
    {
        QFETCH(bool, few);
        QFETCH(bool, last);
        QFETCH(QString, notice);
        TokenPinDialog dialog(QStringLiteral("Alice Card"), few, last);
        auto* pin = dialog.findChild<QLineEdit*>(QStringLiteral("PinEdit"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OKButton"));
        QVERIFY(pin && ok);
        QCOMPARE(pin->echoMode(), QLineEdit::Password);
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("PinPrompt"))->text().contains(QStringLiteral("'Alice Card'")));
        const auto* shown = dialog.findChild<QLabel*>(QStringLiteral("TriesNotice"));
        QCOMPARE(shown ? shown->text() : QString(), notice);
        QVERIFY(!ok->isEnabled());
        QTest::keyClicks(pin, QStringLiteral("123456"));
        QVERIFY(ok->isEnabled());
        QCOMPARE(dialog.pin(), QStringLiteral("123456"));
    }

    void waitingBoxEndsWhenTheTokenComesOrOnCancel()
    {
        // Cancel: nothing came.
        whenModal([](QWidget* box) {
            QVERIFY(qobject_cast<QMessageBox*>(box)->text().contains(
                QStringLiteral("Insert the smart card or token 'Alice Card' that holds your key.")));
            QTest::mouseClick(qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel), Qt::LeftButton);
        });
        QVERIFY(!TokenPrompts::waitForToken(QStringLiteral("Alice Card"), [] { return false; }));
        // The token comes at the second look: the box closes by itself.
        int looks = 0;
        QVERIFY(TokenPrompts::waitForToken(QStringLiteral("Alice Card"), [&looks] { return ++looks == 2; }));
        QCOMPARE(looks, 2);
    }

    // What is read without asking (who signed a package, before it is
    // decrypted) gets no PIN dialog and no waiting box: the engine's thread
    // is answered at once. A dialog shown here would hold the worker until
    // onWorker gives up.
    void nothingIsAskedWhilePromptsAreNotAllowed()
    {
        TokenPrompts::install();
        const std::shared_ptr<PxaUtils::TokenPinSource> source = PxaUtils::TokenPinSource::installed();
        PxaUtils::TokenPinSource::Result result = PxaUtils::TokenPinSource::Result::Given;
        bool waited = true;
        onWorker([&] {
            const PxaUtils::KeyWrappingStore::NoPromptScope quiet;
            PxaUtils::TokenPin pin;
            result = source->pin(PxaUtils::TokenPinRequest{"Alice Card"}, pin);
            waited = source->waitForToken("Alice Card", [] { return false; });
        });
        QCOMPARE(result, PxaUtils::TokenPinSource::Result::Unavailable);
        QVERIFY(!waited);
        PxaUtils::TokenPinSource::install(nullptr);
    }

    void theEngineThreadAsksTheWindowForThePinAndTheToken()
    {
        CertTest::StoreHome home;
        TokenTest::SoftHsm token;
        if (!token.ready())
            QSKIP("SoftHSM2 (softhsm2-util) is not installed");
        TokenPrompts::install();
        const auto typePin = [](const char* pin) {
            whenModal([pin](QWidget* dialog) {
                QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("PinEdit")), QString::fromLatin1(pin));
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
            });
        };
        typePin(TokenTest::UserPin);
        const PxaUtils::Result<PxaUtils::TokenIdentity::Created> made
            = PxaUtils::TokenIdentity::create(u"Alice", token.uri());
        QVERIFY2(made.ok(), PxaUtils::toUtf8(made.error().text()).c_str());
        const PxaUtils::TokenIdentity::Created& created = made.value();
        PxaUtils::ErrorInfo error;
        X509* certificate = created.identity.certificate().x509();

        typePin(TokenTest::UserPin);
        bool opened = false;
        onWorker([&] { opened = static_cast<bool>(PxaUtils::KeyContainer::keyFor(certificate)); });
        QVERIFY(opened);

        // A reader with its own PIN pad (a module that forwards to SoftHSM
        // with that flag): the window shows the note while the PIN is typed
        // there, and no PIN dialog.
        {
            const ScopedEnv target("PXA_TEST_TOKEN_TARGET", TokenTest::softHsmModule());
            const ScopedEnv flags("PXA_TEST_TOKEN_FLAGS", std::to_string(CKF_PROTECTED_AUTHENTICATION_PATH));
            const ScopedEnv pad("PXA_TEST_TOKEN_PAD_PIN", TokenTest::UserPin);
            const ScopedEnv typing("PXA_TEST_TOKEN_PAD_MS", "600");
            PxaUtils::TokenKeyRecord record = *PxaUtils::KeyContainer::tokenRecord(u"Alice");
            record.uri.modulePath = PXA_TEST_TOKEN_MODULE;
            QString noted;
            whenModal([&noted](QWidget* box) {
                noted = box->objectName() + QLatin1Char(':') + qobject_cast<QMessageBox*>(box)->text();
            });
            bool padOpened = false;
            onWorker([&] { padOpened = static_cast<bool>(PxaUtils::TokenIdentity::openKey(record)); });
            QVERIFY(padOpened);
            QCOMPARE(noted, QStringLiteral("PinPadNotice:Enter your PIN on the reader."));
            QTRY_VERIFY(!QApplication::activeModalWidget());
        }

        // The token away: the waiting box, answered with Cancel.
        token.unplug();
        whenModal([](QWidget* box) {
            QCOMPARE(box->objectName(), QStringLiteral("TokenWaitBox"));
            QTest::mouseClick(qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel), Qt::LeftButton);
        });
        onWorker([&] {
            const PxaUtils::Result<PxaUtils::PrivateKey> key = PxaUtils::KeyContainer::keyFor(certificate);
            opened = key.ok();
            error = key.error();
        });
        QVERIFY(!opened);
        QCOMPARE(error.code(), PxaUtils::ErrorCode::TokenAbsent);
        token.plugIn();
        PxaUtils::TokenPinSource::install(nullptr);
    }

    // The first run's "Use a key on a smart card or token...": the token by
    // its URI, the PIN in the window's dialog, the identity on the token.
    void firstRunMakesTheIdentityOnAToken()
    {
        CertTest::StoreHome home;
        TokenTest::SoftHsm token;
        if (!token.ready())
            QSKIP("SoftHSM2 (softhsm2-util) is not installed");
        TokenPrompts::install();
        const QString folder = QString::fromStdString((home.data() / "Parcelix").string());
        QVERIFY(QDir().mkpath(folder));
        const QString uri = QString::fromStdString(token.uri());
        QTimer details;
        bool detailsAnswered = false;
        connect(&details, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ContactDetailsDlg*>(QApplication::activeModalWidget());
            if (!dialog || detailsAnswered)
                return;
            detailsAnswered = true;
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("ContactNameLE")), QStringLiteral("Alice"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("TokenButton")), Qt::LeftButton);
        });
        details.start(20);
        whenShown(QStringLiteral("TokenChoiceDlg"), [uri](QWidget* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("UriEdit"))->setText(uri);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
        });
        whenShown(QStringLiteral("TokenPinDialog"), [](QWidget* dialog) {
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("PinEdit")),
                QString::fromLatin1(TokenTest::UserPin));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
        });
        PxaUtils::ContactList contacts;
        QCOMPARE(OwnIdentity::runFirstRun(nullptr, contacts, nullptr, folder + QStringLiteral("/RecipientsList.xml")),
            OwnIdentity::FirstRunResult::Created);
        QVERIFY(PxaUtils::KeyContainer::isOnToken(u"Alice"));
        QVERIFY(token.tool("--list-objects").find("never extractable") != std::string::npos);
        PxaUtils::TokenPinSource::install(nullptr);
    }

    // "Restore From Backup..." with a backup of a file key of the identity
    // whose key is on a token asks first (default No): No changes nothing,
    // Yes moves the identity off the token, which is never asked.
    void restoreAsksBeforeTheIdentityLeavesTheToken_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void restoreAsksBeforeTheIdentityLeavesTheToken()
    {
        QFETCH(bool, agree);
        CertTest::StoreHome home;
        TokenTest::SoftHsm token;
        if (!token.ready())
            QSKIP("SoftHSM2 (softhsm2-util) is not installed");
        TokenTest::InstalledPin pin;
        const PxaUtils::Result<PxaUtils::TokenIdentity::Created> made
            = PxaUtils::TokenIdentity::create(u"Alice", token.uri());
        QVERIFY(made.ok());
        const PxaUtils::TokenIdentity::Created& created = made.value();
        QVERIFY(created.identity.addToStore().ok());
        // A key file backup of "Alice" as any PKCS#12 writer makes it.
        const std::string folder = token.folder().string();
        QCOMPARE(TokenTest::shell("cd '" + folder + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem "
                     "-out c.pem -subj /CN=Alice -days 30 2>/dev/null && openssl pkcs12 -export -inkey k.pem -in c.pem "
                     "-out alice.p12 -passout pass:'tide pool 7'"),
            0);
        pin->asked = 0;

        ScriptedPrompts prompts;
        prompts.replyPath(QString::fromStdString(folder + "/alice.p12"));
        prompts.replyButton(agree ? QMessageBox::Yes : QMessageBox::No);
        if (agree)
            prompts.replyButton(QMessageBox::Ok);
        ModalDialogScript passphrases("BackupKeyDlg");
        passphrases.then(passphraseAnswer(QStringLiteral("tide pool 7")));
        QCOMPARE(IdentityRestore::restoreLostKey(nullptr, u"Alice"), agree);

        const ScriptedPrompts::Asked question = prompts.asked().at(1);
        QCOMPARE(question.message.defaultButton, QMessageBox::No);
        QVERIFY(question.text.contains("is on the smart card or token 'Alice Card'"));
        QCOMPARE(prompts.unanswered(), 0);
        QCOMPARE(pin->asked, 0);
        const PxaUtils::CertRef own = PxaUtils::CertStore::findByCommonName(u"Alice");
        QCOMPARE(PxaUtils::KeyContainer::isOnToken(u"Alice"), !agree);
        QCOMPARE(PxaUtils::CertStore::sameCertificate(own, created.identity.certificate()), !agree);
        if (agree) {
            QVERIFY(prompts.asked().at(2).text.contains("now uses the key from the backup"));
            QVERIFY(PxaUtils::KeyContainer::keyFor(own.x509()));
        }
    }
};

QTEST_MAIN(TokenPromptsTest)
#include "TokenPromptsTest.moc"
