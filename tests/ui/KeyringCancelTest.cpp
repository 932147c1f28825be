#include "EncryptButton.h"
#include "MainWindow.h"
#include "PackageThread.h"
#include "PackageWorkflow.h"
#include "SecretServiceStore.h"
#include "identity/KeyContainer.h"
#include "../engine/support/MemoryKeyring.h"
#include "support/GioSessionBus.h"
#include "support/PreparedHome.h"
#include "support/PrivateSessionBus.h"
#include "support/ScriptedPrompts.h"
#include "support/StandInSecretService.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QtTest>

#include <memory>

// The package worker's keyring call while the keyring keeps it waiting (its
// unlock prompt open): the window says so, Cancel always wins, and the call
// itself is never cut short. The keyring is a stand-in Secret Service on a
// private bus that answers the search only after a delay; the real keyring
// module talks to it.
class KeyringCancelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> bus;
    QByteArray savedAddress;

private slots:
    void initTestCase()
    {
        // GLib keeps its first session bus for the life of the process: one
        // private bus serves every case.
        bus = std::make_unique<PrivateSessionBus>();
        QVERIFY(bus->isValid());
        savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    }

    void cleanupTestCase()
    {
        PxaUtils::KeyWrappingStore::install(nullptr);
        keepProcessWhenGioSessionBusCloses();
        bus.reset();
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
    }

    void cancelWinsOverASlowKeyring_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled while waiting") << true;
        QTest::newRow("waited for") << false;
    }
    void cancelWinsOverASlowKeyring()
    {
        QFETCH(bool, cancel);
        PreparedHome home(PreparedHome::WithIdentity);
        QVERIFY(home.isValid());
        const QString package = home.packageForAlice();
        QVERIFY(!package.isEmpty());
        // Alice's key moves under a keyring secret, which the stand-in then holds.
        QByteArray secretText;
        {
            CertTest::InstalledKeyring memory;
            QVERIFY(PxaUtils::KeyContainer::changeProtection(u"Alice", PxaUtils::KeyContainer::Protection::Keyring)
                        .ok());
            QCOMPARE(memory.keyring->items.size(), std::size_t(1));
            const PxaUtils::WrappingKey& secret = memory.keyring->items.begin()->second;
            secretText = QByteArray(reinterpret_cast<const char*>(secret.data()), qsizetype(secret.size())).toHex();
        }
        StandInSecretService keyring(bus->connect(QStringLiteral("stand-in keyring")), secretText, 2500);
        QVERIFY(keyring.isValid());
        PxaSecretService::installSecretServiceStore();

        const QString target = home.filesFolder() + "/out";
        QDir().mkpath(target);
        ScriptedPrompts prompts;
        prompts.replyPath(target);
        if (!cancel)
            prompts.replyButton(QMessageBox::Ok);
        MainWindow window(nullptr, {"parcelix", package});
        QCOMPARE(window.side, MainWindow::Side::Decrypt);
        window.on_BtnEncDec_clicked();
        QTRY_COMPARE_WITH_TIMEOUT(window.ui->lineEdit->text(), QStringLiteral("Waiting for your desktop keyring…"),
                                  2000);
        if (cancel) {
            window.ui->BtnEncDec->click();
            QCOMPARE(window.ui->lineEdit->text(), QStringLiteral("Cancelling…"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(window.encryptButton->mode() != EncryptButtonMode::Cancel, 20000);
        // A cancelled opening keeps the package open; a finished one ends it.
        QCOMPARE(window.side, cancel ? MainWindow::Side::Decrypt : MainWindow::Side::Encrypt);
        QTRY_VERIFY(!window.workflow->thread()->isRunning());
        // The search was answered and the secrets fetched: the call ran to
        // its end rather than being given up.
        QVERIFY2(keyring.calls().contains("GetSecrets"), qPrintable(keyring.calls().join(' ')));
        const QStringList extracted = QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (cancel) {
            QCOMPARE(extracted, QStringList{});
            QCOMPARE(window.ui->lineEdit->text(), QStringLiteral("Cancelled."));
            QCOMPARE(prompts.asked().size(), 1); // the folder, no message
        } else {
            QCOMPARE(extracted, QStringList{"secret.txt"});
            QCOMPARE(prompts.unanswered(), 0);
        }
        PxaUtils::KeyWrappingStore::install(nullptr);
    }
};

QTEST_MAIN(KeyringCancelTest)
#include "KeyringCancelTest.moc"
