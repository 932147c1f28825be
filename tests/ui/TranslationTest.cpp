#include "MainWindow.h"
#include "WindowTray.h"
#include "OptionsDialog.h"
#include "SignatureText.h"
#include "contactlist/ActionMan.h"
#include "contactlist/ContactDetailsDlg.h"
#include "contactlist/PxaListWidget.h"
#include "package/PackageSignature.h"
#include "platform/Translations.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

// The letter after a single '&' of a text ("&&" is a literal ampersand), or
// a null character when the text has none.
QChar accelerator(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

int acceleratorCount(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&'))
                ++count;
            ++i;
        }
    }
    return count;
}

// The actions of a menu whose accelerator letter another action already has.
QStringList clashingAccelerators(const QList<QAction*>& actions)
{
    QStringList clashes;
    QMap<QChar, QString> taken;
    for (const QAction* action : actions) {
        const QChar key = accelerator(action->text());
        if (key.isNull())
            continue;
        if (taken.contains(key))
            clashes.append(taken.value(key) + QStringLiteral(" / ") + action->text());
        taken.insert(key, action->text());
    }
    return clashes;
}

QStringList placeholders(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%(\\d+)"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.append(it.next().captured(0));
    found.sort();
    return found;
}

bool endsWithEllipsis(const QString& text)
{
    return text.endsWith(QStringLiteral("...")) || text.endsWith(QChar(0x2026));
}

// What is wrong with one finished entry, in words; empty when nothing is.
QString entryFault(const QString& source, const QString& translation)
{
    if (translation.isEmpty())
        return QStringLiteral("empty translation");
    if (placeholders(source) != placeholders(translation))
        return QStringLiteral("the %-markers differ");
    if (acceleratorCount(source) != acceleratorCount(translation))
        return QStringLiteral("the '&' accelerators differ");
    if (endsWithEllipsis(source) != endsWithEllipsis(translation))
        return QStringLiteral("the ellipsis differs");
    // Pieces that the code joins with other text keep their outer blanks.
    const auto outer = [](const QString& text) {
        return QString(text.front().isSpace() ? text.front() : QChar()) + QChar('|')
               + (text.back().isSpace() ? text.back() : QChar());
    };
    if (outer(source) != outer(translation))
        return QStringLiteral("the leading or trailing blank differs");
    return {};
}

// The entries of a .ts file that are not a finished, sound translation.
QStringList tsFaults(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + path};
    QStringList faults;
    QXmlStreamReader xml(&file);
    QString context, source, type, translation;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("message"))
                numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            else if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation")) {
                type = xml.attributes().value(QLatin1String("type")).toString();
                // Plural forms are checked one by one below.
                translation = numerus ? QString() : xml.readElementText();
            } else if (xml.name() == QLatin1String("numerusform")) {
                const QString form = xml.readElementText();
                if (const QString fault = entryFault(source, form); !fault.isEmpty())
                    faults.append(context + QStringLiteral(": \"") + source + QStringLiteral("\": ") + fault);
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            QString fault;
            if (type == QLatin1String("unfinished"))
                fault = QStringLiteral("not translated yet");
            else if (type == QLatin1String("vanished") || type == QLatin1String("obsolete"))
                fault = QStringLiteral("no longer in the code");
            else if (!numerus)
                fault = entryFault(source, translation);
            if (!fault.isEmpty())
                faults.append(context + QStringLiteral(": \"") + source + QStringLiteral("\": ") + fault);
            type.clear();
        }
    }
    if (xml.hasError())
        faults.append(path + QStringLiteral(": ") + xml.errorString());
    return faults;
}

} // namespace

// The window in German: the translation chosen from LANG=de_DE.UTF-8 (set
// by main below before the application starts, as a German desktop session
// would), the program's texts and Qt's own in German, and every text of the
// code translated in the committed .ts file.
class TranslationTest : public QObject {
    Q_OBJECT

public:
    QLocale installed;

private slots:
    void theSystemLocaleBringsGerman()
    {
        QCOMPARE(installed.language(), QLocale::German);
    }

    void chooseLanguage_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QLocale::Language>("chosen");
        QTest::newRow("German") << QStringList{"de-DE", "de"} << QLocale::German;
        QTest::newRow("Austrian German") << QStringList{"de-AT"} << QLocale::German;
        QTest::newRow("English before German") << QStringList{"en-US", "de-DE"} << QLocale::English;
        QTest::newRow("untranslated before German") << QStringList{"fr-FR", "de-DE"} << QLocale::German;
        QTest::newRow("untranslated only") << QStringList{"fr-FR", "fr"} << QLocale::English;
        QTest::newRow("C locale") << QStringList{"C"} << QLocale::English;
        QTest::newRow("nothing") << QStringList{} << QLocale::English;
    }
    void chooseLanguage()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QLocale::Language, chosen);
        QCOMPARE(Translations::chooseLanguage(preferred).language(), chosen);
    }

    void theMainWindowSpeaksGerman()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        QVERIFY(home.isValid());
        ScriptedPrompts prompts;
        MainWindow window(nullptr, QStringList{"parcelix"});
        QVERIFY(!window.startAbandoned());

        QCOMPARE(window.findChild<QToolButton*>("BtnEncDec")->text(), QStringLiteral("Verschlüsseln"));
        QCOMPARE(window.findChild<QLineEdit*>("lineEdit")->text(), QStringLiteral("Bereit"));
        QStringList menus;
        for (const QAction* action : window.menuBar()->actions())
            menus.append(action->text());
        QCOMPARE(menus, QStringList({"P&arcelix", "Pa&ket", "&Hilfe"}));
        QVERIFY2(clashingAccelerators(window.menuBar()->actions()).isEmpty(), qPrintable(menus.join(", ")));
        QAction* editProfile = window.findChild<QAction*>("act_MW_edit_profile");
        QCOMPARE(editProfile->text(), QStringLiteral("Eigenes &Profil bearbeiten…"));
        // The shortcuts of the form survive the translation of their text.
        QCOMPARE(editProfile->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

        auto* contacts = window.findChild<PxaListWidget*>("contactListWidget");
        contacts->item(0)->setSelected(true);
        contacts->actionManager()->updateActions();
        QStringList contactActions;
        for (const QAction* action : contacts->actions())
            contactActions.append(action->text());
        QVERIFY2(contactActions.contains(QStringLiteral("Zur Empfängerliste hinzufügen")),
                 qPrintable(contactActions.join(", ")));

        // Each menu's '&' letters stay unique in German. The tray icon is
        // made once the desktop has a tray: here is one.
        window.tray->create();
        const auto* tray = window.findChild<QSystemTrayIcon*>();
        QVERIFY(tray && tray->contextMenu());
        QCOMPARE(tray->contextMenu()->actions().first()->text(), QStringLiteral("&Wiederherstellen"));
        QList<QList<QAction*>> allMenus{tray->contextMenu()->actions(), contacts->actions()};
        for (const QMenu* menu : window.menuBar()->findChildren<QMenu*>())
            allMenus.append(menu->actions());
        for (const QList<QAction*>& actions : allMenus)
            QVERIFY2(clashingAccelerators(actions).isEmpty(), qPrintable(clashingAccelerators(actions).join(", ")));
    }

    void dialogsAndQtsOwnButtonsSpeakGerman()
    {
        OptionFlags flags;
        OptionsDialog options(nullptr, &flags);
        QCOMPARE(options.windowTitle(), QStringLiteral("Einstellungen"));
        QCOMPARE(options.findChild<QCheckBox*>("chkHideInTray")->text(),
                 QStringLiteral("Beim Minimieren nicht ausblenden."));
        QCOMPARE(options.findChild<QCheckBox*>("chkSignPackages")->text(),
                 QStringLiteral("Von mir erstellte Pakete signieren."));
        // The sender's texts are looked up under the context lupdate gave them.
        QCOMPARE(SignatureText::of(PxaUtils::SignatureOutcome{}),
                 QStringLiteral("Dieses Paket ist nicht signiert: Sein Absender lässt sich nicht bestätigen."));
        auto* buttons = options.findChild<QDialogButtonBox*>("buttonBox");
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));

        ContactDetailsDlg details;
        QStringList groups;
        for (const QGroupBox* group : details.findChildren<QGroupBox*>())
            groups.append(group->title());
        QVERIFY2(groups.contains(QStringLiteral("Vorname")) && groups.contains(QStringLiteral("Kommentare")),
                 qPrintable(groups.join(", ")));

        QMessageBox question(QMessageBox::Question, QStringLiteral("Parcelix"), QString(),
                             QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
        QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
    }

    // lupdate run over the code against a copy of the committed German .ts:
    // a text added to the code arrives unfinished, one removed from it
    // stays as vanished, and both fail here until the .ts is brought up to
    // date (see the README).
    void everyTextOfTheCodeIsTranslated()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ts = dir.filePath(QStringLiteral("parcelix_de.ts"));
        QVERIFY(QFile::copy(QStringLiteral(PXA_TS_DE), ts));
        QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);

        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(PXA_LUPDATE), {QStringLiteral("-locations"), QStringLiteral("none"),
                                                      QStringLiteral("-source-language"), QStringLiteral("en"),
                                                      QStringLiteral(PXA_UI_SOURCE_DIR), QStringLiteral("-ts"), ts});
        QVERIFY(lupdate.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(lupdate.readAll());
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0, qPrintable(output));

        // A text whose context lupdate cannot tell would be looked up under
        // a context the program never asks for. Plain namespaces used as a
        // context draw the harmless "lacks Q_OBJECT macro".
        QStringList warnings;
        static const QRegularExpression warning(QStringLiteral("^\\S+:\\d+: "));
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            if (warning.match(line).hasMatch() && !line.contains(QLatin1String("lacks Q_OBJECT macro")))
                warnings.append(line);
        }
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));

        const QStringList faults = tsFaults(ts);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char** argv)
{
    // A German desktop session: LANG alone, nothing overriding it.
    qputenv("LANG", "de_DE.UTF-8");
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        qunsetenv(name);
    QApplication app(argc, argv);
    TranslationTest test;
    test.installed = Translations::install();
    return QTest::qExec(&test, argc, argv);
}

#include "TranslationTest.moc"
