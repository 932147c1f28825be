/*
 * Checks that the options dialog, its check boxes, the in-memory OptionFlags and the XML settings
 * file agree with each other. Each test starts from an empty settings file, loads it into an
 * XmlConfig and hands that to the dialog together with the flags. Constructing the dialog fills
 * boxes and flags from the settings; pressing OK carries the boxes back to the flags and the file,
 * while Cancel leaves both alone.
 */
#include "OptionsDialog.h"

#include "contacts/XmlConfig.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The options dialog against a real settings file.
class OptionsDialogTest : public QObject {
    Q_OBJECT
private slots:
    // The folder is shared by the whole run, so the file of the previous test is removed and an
    // empty one created. Opening for writing is enough to create it.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("PxaCfg.xml"));
        QFile::remove(m_path);
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    void loadsStoredValuesIntoBoxesAndFlags()
    {
        // Both "true" and "yes" count as on. The other keys are left out to show their defaults.
        writeSettings("<Configuration><DoNotMinimizeToTray>true</DoNotMinimizeToTray>"
                      "<StartOnLogin>yes</StartOnLogin></Configuration>");
        PxaUtils::XmlConfig settings;
        // Category 0 means the load succeeded.
        QVERIFY(settings.load(m_path.toStdU16String()).category() == 0);
        OptionFlags flags;
        flags.addMyselfToRecipients = true; // stale in memory: loading replaces it
        OptionsDialog dialog(&settings, &flags);
        QCOMPARE(dialog.objectName(), QStringLiteral("OptionsDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
        QVERIFY(flags.doNotMinimizeToTray);
        // An absent key reads as false here, unlike the signing key below.
        QVERIFY(!flags.addMyselfToRecipients);
        QVERIFY(!flags.doNotNotifyCompletion);
        QVERIFY(flags.startOnLogin);
        QVERIFY(box(dialog, "chkHideInTray")->isChecked());
        QVERIFY(box(dialog, "chkStartAtLogin")->isChecked());
        QVERIFY(!box(dialog, "chkEncryptForMyself")->isChecked());
        QCOMPARE(box(dialog, "chkShowOnCompletion")->text(), QStringLiteral("Do not notify when operation is completed."));
        QCOMPARE(box(dialog, "chkStartAtLogin")->text(), QStringLiteral("Start application when you log in."));
        QCOMPARE(box(dialog, "chkStartAtLogin")->geometry(), QRect(10, 10, 361, 17));
        QCOMPARE(box(dialog, "chkShowOnCompletion")->geometry(), QRect(10, 100, 361, 17));
        // Signing is on while the key is absent; its box sits below the other
        // four, inside a dialog grown to hold it.
        QVERIFY(flags.signPackages);
        QVERIFY(box(dialog, "chkSignPackages")->isChecked());
        QCOMPARE(box(dialog, "chkSignPackages")->text(), QStringLiteral("Sign packages that I create."));
        // The boxes are 30 pixels apart, so the one below y = 100 sits at 130 and ends at 147.
        QCOMPARE(box(dialog, "chkSignPackages")->geometry(), QRect(10, 130, 361, 17));
        QCOMPARE(dialog.size(), QSize(400, 240));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto* group = dialog.findChild<QGroupBox*>(QStringLiteral("groupBox"));
        // A widget's geometry is given in its parent's coordinates, so this comparison relies on
        // the check box being a direct child of the group box.
        QVERIFY(group->contentsRect().contains(box(dialog, "chkSignPackages")->geometry()));

        OptionFlags loaded;
        // Loading also works without a dialog and has to give the same flags.
        loadOptions(&settings, &loaded, nullptr);
        QVERIFY(loaded.doNotMinimizeToTray && loaded.startOnLogin && !loaded.addMyselfToRecipients);
        QVERIFY(loaded.signPackages);

        // loaded.signPackages is true at this point, so the stored false must really overwrite it.
        writeSettings("<Configuration><SignPackages>false</SignPackages></Configuration>");
        PxaUtils::XmlConfig turnedOff;
        QVERIFY(turnedOff.load(m_path.toStdU16String()).category() == 0);
        loadOptions(&turnedOff, &loaded, nullptr);
        QVERIFY(!loaded.signPackages);
    }

    void okSavesAllFiveCancelSavesNothing()
    {
        PxaUtils::XmlConfig settings;
        QVERIFY(settings.load(m_path.toStdU16String()).category() == 0);
        OptionFlags flags;
        {
            OptionsDialog dialog(&settings, &flags);
            box(dialog, "chkEncryptForMyself")->setChecked(true);
            box(dialog, "chkShowOnCompletion")->setChecked(true);
            box(dialog, "chkSignPackages")->setChecked(false);
            // Clicks the real button rather than calling reject(), so its connection is tested
            // too.
            dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        // Ticking a box changes nothing in the flags until OK is pressed.
        QVERIFY(!flags.addMyselfToRecipients);
        QVERIFY(flags.signPackages);
        QCOMPARE(readSettings(), QByteArray()); // the empty file was never written

        // A new dialog loads from the settings again, so the ticks made before Cancel are gone and
        // are set anew.
        OptionsDialog dialog(&settings, &flags);
        box(dialog, "chkEncryptForMyself")->setChecked(true);
        box(dialog, "chkStartAtLogin")->setChecked(true);
        box(dialog, "chkSignPackages")->setChecked(false);
        dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(flags.addMyselfToRecipients && flags.startOnLogin);
        QVERIFY(!flags.doNotMinimizeToTray && !flags.doNotNotifyCompletion && !flags.signPackages);

        const QByteArray xml = readSettings();
        // All five keys, in the order the handlers run.
        const int a = xml.indexOf("<DoNotMinimizeToTray>false<");
        const int b = xml.indexOf("<AutomaticallyAddToRecipients>true<");
        const int c = xml.indexOf("<DoNotCompletitionNotify>false<");
        const int d = xml.indexOf("<StartOnLogin>true<");
        const int e = xml.indexOf("<SignPackages>false<");
        // A missing key gives -1 and breaks the chain: without StartOnLogin, d is -1 and c < d
        // fails. Checking a >= 0 covers the first key, so one condition proves presence, value and
        // order.
        QVERIFY2(a >= 0 && a < b && b < c && c < d && d < e, xml.constData());
        // A second XmlConfig reads the file, so the value cannot come from what the first one
        // holds in memory.
        PxaUtils::XmlConfig reread;
        QVERIFY(reread.load(m_path.toStdU16String()).category() == 0);
        QVERIFY(!reread.signPackages());
    }

private:
    // Gives a null pointer for an unknown name, and the callers use the result without a check.
    static QCheckBox* box(QDialog& dialog, const char* name)
    {
        return dialog.findChild<QCheckBox*>(QString::fromLatin1(name));
    }
    void writeSettings(const QByteArray& xml)
    {
        QFile f(m_path);
        // Truncating keeps the tail of a longer earlier file from surviving; the file is closed on
        // return, so the text can be loaded right after.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    }
    QByteArray readSettings()
    {
        QFile f(m_path);
        // The marker tells an unreadable file from an empty one, which the Cancel check expects.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_MAIN(OptionsDialogTest)
#include "OptionsDialogTest.moc"
