#include "StartupCheck.h"

#include "AppConstants.h"
#include "UserPrompts.h"
#include "contactlist/RepairNotice.h"
#include "platform/SystemReason.h"

#include "contacts/ContactRepair.h"
#include "contacts/DataFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace StartupCheck {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("StartupCheck", text);
}

} // namespace

bool run(QWidget* parent, std::optional<std::string>& unsavedList)
{
    PxaUtils::tightenDataFolder();
    const QString contactsPath = AppConstants::contactsFilePath();
    PxaUtils::RepairReport report;
    const PxaUtils::DataCondition condition = PxaUtils::repairContactData(contactsPath.toStdU16String(), report);
    RepairNotice::show(parent, report);
    if (report.unsaved)
        unsavedList = report.unsavedList;
    if (condition != PxaUtils::DataCondition::Unreadable)
        return true;

    // Only data that cannot be read at all is put aside, and only when the
    // user asks for it: No (also Enter and Escape) ends the program and
    // changes nothing.
    const QString backup = QString::fromStdU16String(PxaUtils::newBackupFolderPath());
    UserPrompts::Message question;
    question.icon = QMessageBox::Critical;
    question.title = AppConstants::productName();
    question.text = tr("An error occurred during application startup. Do you want to reset all changes that were made?")
        + QStringLiteral("\n\n")
        + tr("Parcelix cannot read its contact list or its certificate store. Yes moves them and the settings into "
             "the folder %1 and starts again with your key kept; nothing is deleted.")
              .arg(QDir::toNativeSeparators(backup));
    question.textFormat = Qt::PlainText;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::No;
    if (UserPrompts::current().message(parent, question).standard != QMessageBox::Yes)
        return false;
    const PxaUtils::ErrorInfo moved = PxaUtils::moveDataAside(
        contactsPath.toStdU16String(), AppConstants::settingsFilePath().toStdU16String(), backup.toStdU16String());
    if (!moved.ok()) {
        UserPrompts::show(parent, QMessageBox::Critical, AppConstants::productName(),
                          tr("Your data could not be moved to %1 (%2).")
                              .arg(QDir::toNativeSeparators(backup), SystemReason::of(moved)),
                          QMessageBox::Ok, Qt::PlainText);
        return false;
    }
    return true;
}

} // namespace StartupCheck
