/*
 * Fills the generated form once, in the constructor; nothing updates the texts afterwards.
 */
#include "AboutDlg.h"

#include "AppConstants.h"
#include "VectorPicture.h"
#include "ui_AboutDlg.h"

AboutDlg::AboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::AboutDlg>())
{
    ui->setupUi(this);
    setModal(true);
    // Drawn for the screen's pixel density, so it stays sharp on a scaled desktop.
    ui->pictureLabel->setPixmap(
        VectorPicture::pixmap(QStringLiteral(":/ico/MainWindow/Res/keyandlock.png"), QSize(96, 96), devicePixelRatioF()));
    // Gives "Parcelix 1.0"; a translation may reorder the two placeholders.
    ui->productLabel->setText(tr("%1 %2").arg(QLatin1String(AppConstants::ProductName),
                                              QLatin1String(AppConstants::Version)));
    ui->descriptionLabel->setText(tr("Packs files and folders into one encrypted package that only the people you choose can open."));
    const QString home = QLatin1String(AppConstants::HomeAddress);
    const QString support = home + QStringLiteral("/files/support.html");
    // The four values go in with one arg() call, so a percent sign inside an address or a
    // translated text is not taken for a placeholder.
    ui->linksLabel->setText(QStringLiteral("<a href=\"%1\">%2</a><br><a href=\"%3\">%4</a>")
                                .arg(home, tr("Home page"), support, tr("Support")));
}

// Defined here because unique_ptr needs the complete Ui::AboutDlg to delete it, and the header
// only declares that class.
AboutDlg::~AboutDlg() = default;
