/*
 * Checks that icons shown at a device pixel ratio of 2 are rendered from their vector drawing at
 * the doubled size. Each picture is compared with two references made from the same resource: one
 * rendered at full size, one rendered at half size and scaled up. The comparison yields an empty
 * string for a sharp picture and a description otherwise, so a failing test prints what was wrong.
 * All of it depends on the scale factor that main sets before the application object exists.
 */
#include "AboutDlg.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

// The program's icons on a desktop scaled to 200 %: every picture is drawn
// for the doubled pixel size from the vector drawing, not blown up from a
// smaller bitmap.
class AccessibilityIconsTest : public QObject {
    Q_OBJECT

    static QImage reference(const QString& path, int pixels)
    {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(path);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        return image;
    }

    // Mean difference per colour channel, 0 to 255.
    static double difference(const QImage& a, const QImage& b)
    {
        qint64 sum = 0;
        for (int y = 0; y < a.height(); ++y) {
            const uchar* p = a.constScanLine(y);
            const uchar* q = b.constScanLine(y);
            // Four bytes per pixel, which holds because both pictures are
            // Format_ARGB32_Premultiplied. Only a's size bounds the loops, so b must have the same
            // size.
            for (int x = 0; x < a.width() * 4; ++x)
                sum += qAbs(int(p[x]) - int(q[x]));
        }
        return double(sum) / (double(a.width()) * a.height() * 4);
    }

    // Sharp: much nearer the drawing at the full pixel size than a picture
    // of half the pixels blown up would be.
    static QString blurred(const QString& path, const QPixmap& shown, int logical)
    {
        const int pixels = 2 * logical;
        if (shown.devicePixelRatio() != 2.0 || shown.size() != QSize(pixels, pixels))
            return QStringLiteral("%1 at %2: %3 pixels at ratio %4")
                .arg(path).arg(logical).arg(shown.width()).arg(shown.devicePixelRatio());
        // Brought to the format of the references, since difference compares raw bytes.
        const QImage drawn = shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage sharp = reference(path, pixels);
        const QImage blownUp = reference(path, logical).scaled(pixels, pixels, Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation);
        const double error = difference(drawn, sharp);
        const double blur = difference(blownUp, sharp);
        // If the blown-up picture is 6 away from the sharp one, the shown one must stay below 3. A
        // drawing that survives scaling without loss gives 0 < 0 and is reported.
        if (error < blur / 2)
            return QString();
        return QStringLiteral("%1 at %2: %3 from the drawing, a blown-up picture %4")
            .arg(path).arg(logical).arg(error).arg(blur);
    }

private slots:
    void desktopIsScaled()
    {
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
    }

    // Menus and list items (16), the Encrypt button (20), the arrows (32).
    void iconsAreSharp()
    {
        const QString folder = QStringLiteral(":/ico/MainWindow/Res/");
        const QStringList names = QDir(folder).entryList(QDir::Files);
        QVERIFY(names.size() >= 20);
        // Collected rather than checked one by one, so a single run lists each blurred icon and
        // size.
        QStringList faults;
        for (const QString& name : names) {
            const QString path = folder + name;
            QVERIFY2(QSvgRenderer(path).isValid(), qPrintable(name + " is not a vector drawing"));
            for (int size : {16, 20, 32}) {
                const QString fault = blurred(path, QIcon(path).pixmap(QSize(size, size)), size);
                if (!fault.isEmpty())
                    faults.append(fault);
            }
        }
        QCOMPARE(faults, QStringList());
    }

    void aboutPictureIsSharp()
    {
        AboutDlg dialog;
        const QPixmap picture = dialog.findChild<QLabel*>("pictureLabel")->pixmap();
        QCOMPARE(blurred(":/ico/MainWindow/Res/keyandlock.png", picture, 96), QString());
    }
};

int main(int argc, char** argv)
{
    // Qt reads this variable while the application object is constructed, so setting it later
    // would leave the ratio unchanged.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    AccessibilityIconsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessibilityIconsTest.moc"
