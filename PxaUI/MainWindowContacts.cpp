#include "MainWindow.h"

#include "DataWatcher.h"
#include "PackageWorkflow.h"
#include "contactlist/ContactListSync.h"
#include "contactlist/PxaListWidget.h"
#include "contactlist/RepairNotice.h"
#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "contacts/ContactRepair.h"
#include "contacts/XmlConfig.h"
#include "certstore/CertStore.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace {

// How long a refresh waits while a dialog or a package operation is busy.
constexpr int BusyRetryMilliseconds = 300;

} // namespace

void MainWindow::watchData()
{
    const QString store = QString::fromStdU16String(PxaUtils::CertStore::storeFolderPath());
    (void)PxaUtils::CertStore::openStore();
    dataWatcher = new DataWatcher({QDir::cleanPath(AppConstants::dataFolderPath()), store}, this);
    connect(dataWatcher, &DataWatcher::dataChanged, this, &MainWindow::on_DataChanged);
}

void MainWindow::on_DataChanged()
{
    // An open dialog may hold one of the items, and a running package
    // operation the records: the refresh waits for both.
    if (QApplication::activeModalWidget() || (workflow && workflow->isRunning())) {
        QTimer::singleShot(BusyRetryMilliseconds, this, &MainWindow::on_DataChanged);
        return;
    }
    refreshContacts();
}

void MainWindow::refreshContacts()
{
    if (!contactList || !settings)
        return;
    const std::u16string path = AppConstants::contactsFilePath().toStdU16String();
    PxaUtils::RepairReport report;
    if (PxaUtils::repairContactData(path, report) == PxaUtils::DataCondition::Unreadable)
        return; // the lists stay as they are; the next start asks what to do
    std::vector<PxaUtils::ContactRecord> fresh;
    const PxaUtils::ErrorInfo result = report.unsaved ? contactList->loadText(fresh, path, report.unsavedList)
                                                      : contactList->load(fresh, path);
    if (!result.ok())
        return;
    RepairNotice::show(this, report);
    records = std::move(fresh);

    const QString ownerName = QString::fromStdU16String(settings->getString(PxaUtils::ConfigKey::OwnerName));
    ownRecord = nullptr;
    for (const PxaUtils::ContactRecord& record : records)
        if (!ownerName.isEmpty() && QString::fromStdU16String(record.name()) == ownerName)
            ownRecord = &record;
    if (ownRecord)
        (void)PxaUtils::CertStore::setOwnSubject(ownRecord->name());

    ContactListSync::follow(contactsList(), recipientsList(), records, ownRecord);
    on_EncryptEnable();
}
