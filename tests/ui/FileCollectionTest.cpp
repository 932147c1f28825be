#include "core/NativePath.h"
#include "files/FilePaths.h"
#include "files/ProgressDialog.h"
#include "files/ProgressThread.h"
#include "support/ScratchHome.h"
#include "support/ScriptedPrompts.h"

#include <QFile>
#include <QPushButton>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using PxaUtils::FileSet;

namespace {

QStringList pathsOf(const FileSet& set)
{
    QStringList out;
    for (const auto& e : set)
        out.append(FilePaths::toQString(e));
    return out;
}

QStringList collect(const QList<QUrl>& urls)
{
    FileSet collected;
    ProgressDialog dialog(&collected, nullptr);
    dialog.setWindowTitle("Adding Files...");
    dialog.start(FilePaths::fromUrls(urls));
    return pathsOf(collected);
}

} // namespace

class FileCollectionTest : public QObject {
    Q_OBJECT
private:
    // One home serves all the test functions, so each case writes below a folder of its own to
    // keep earlier files out of its result.
    ScratchHome home;

private slots:
    void collectsFilesBelowFoldersOnce()
    {
        const QString a = home.writeFile("tree/a.txt");
        // Hidden files count too. The dot (0x2E) sorts before the letter a (0x61), so this one
        // comes first in the expected list.
        const QString h = home.writeFile("tree/.h.txt");
        const QString b = home.writeFile("tree/s/b.txt");
        home.makeFolder("tree/s/empty");
        const QString folder = home.path() + "/tree";
        // The folder together with a file inside it: the file comes once.
        QCOMPARE(collect({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(a)}), (QStringList{h, a, b}));
    }

    void followsLinksWithoutLooping()
    {
        const QString f = home.writeFile("links/real/f.txt");
        // The link points at the folder that holds it, so f.txt can also be reached as loop/f.txt,
        // loop/loop/f.txt and so on. The size check leaves room for f.txt and one further path.
        QVERIFY(QFile::link(home.path() + "/links/real", home.path() + "/links/real/loop"));
        const QStringList got = collect({QUrl::fromLocalFile(home.path() + "/links")});
        QVERIFY(got.contains(f));
        QVERIFY(got.size() <= 2); // the loop is entered at most once
    }

    void edgeItems_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty folder collects nothing") << "empty";
        QTest::newRow("missing path is collected unchanged") << "missing";
        QTest::newRow("web address is skipped") << "web";
    }
    void edgeItems()
    {
        QFETCH(QString, kind);
        if (kind == "empty") {
            QCOMPARE(collect({QUrl::fromLocalFile(home.makeFolder("nothing"))}), QStringList{});
        } else if (kind == "missing") {
            const QString gone = home.path() + "/gone/x.txt";
            QCOMPARE(collect({QUrl::fromLocalFile(gone)}), QStringList{gone});
        } else {
            QCOMPARE(collect({QUrl("https://example.com/a.txt")}), QStringList{});
        }
    }

    void namesThatAreNotUtf8AreCollectedExactly()
    {
        // Qt's own folder listing cannot name these files; the walk reads bytes.
        const QByteArray folder = QFile::encodeName(home.makeFolder("odd"));
        // In the first name 0xE9 stands without the bytes UTF-8 needs after it; in the second the
        // backslash is an ordinary character. creat() takes both names byte for byte.
        for (const QByteArray& name : {QByteArray("caf\xe9.txt"), QByteArray("a\\b.txt")}) {
            const int fd = ::creat((folder + "/" + name).constData(), 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        const QString base = FilePaths::toQString(PxaUtils::pathFromNative(folder.toStdString()));
        const QStringList both{base + QStringLiteral("/a\uF05Cb.txt"), base + QString::fromStdU16String(u"/caf\xDCE9.txt")};
        QCOMPARE(collect({QUrl::fromLocalFile(QFile::decodeName(folder))}), both);
        // A file manager escapes the byte in the URL it drops.
        const QUrl dropped = QUrl::fromEncoded(QUrl::fromLocalFile(QFile::decodeName(folder)).toEncoded() + "/caf%E9.txt");
        QCOMPARE(collect({dropped}), QStringList{both[1]});
    }

    void privateFoldersAreLeftOutAndRefusedWhenChosen()
    {
        const QString dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
        // writeFile() takes a path relative to the home, so the home's path and the slash after it
        // are cut off.
        const QString kept = home.writeFile(dataHome.mid(home.path().size() + 1) + "/notes/kept.txt");
        home.writeFile(dataHome.mid(home.path().size() + 1) + "/Parcelix Keys/owner.p8");
        ScriptedPrompts prompts;
        // Met during a walk, the key folder is skipped without a prompt; chosen directly, it
        // raises one.
        QCOMPARE(collect({QUrl::fromLocalFile(dataHome)}), QStringList{kept});
        QCOMPARE(prompts.asked().size(), 0);

        QCOMPARE(collect({QUrl::fromLocalFile(dataHome + "/Parcelix Keys")}), QStringList{});
        QCOMPARE(prompts.asked().size(), 1);
        QVERIFY2(prompts.asked().first().text.contains("private keys"), qPrintable(prompts.asked().first().text));
        QVERIFY(prompts.asked().first().text.contains(dataHome + "/Parcelix Keys"));
    }

    void cancelKeepsWhatWasFound()
    {
        for (int i = 0; i < 600; ++i)
            home.writeFile(QStringLiteral("many/f%1.txt").arg(i));
        FileSet collected;
        ProgressDialog dialog(&collected, nullptr);
        auto* worker = dialog.findChild<ProgressThread*>();
        auto* cancel = dialog.findChild<QPushButton*>("CancelBtn");
        qsizetype firstReport = -1;
        // The worker waits on its first report until Cancel has been pressed,
        // so nothing after that report is collected.
        connect(worker, &ProgressThread::on_files_adding, this, [&](const QStringList& names) {
            if (firstReport < 0) {
                firstReport = names.size();
                QTest::mouseClick(cancel, Qt::LeftButton);
                QVERIFY(!cancel->isEnabled());
            }
        }, Qt::BlockingQueuedConnection);
        dialog.start({home.path() + "/many"});
        QVERIFY(dialog.wasCancelled());
        QVERIFY(firstReport > 0 && firstReport < 600);
        QCOMPARE(collected.count(), std::size_t(firstReport));
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(FileCollectionTest)
#include "FileCollectionTest.moc"
