/*
 * Ties each check box to one settings key and one flag through a table of small handlers built in
 * the constructor, which then runs the table once to load. OK runs the same table in the other
 * direction, so both directions share one list of options. With null flags the table is not run at
 * all, and neither the check boxes nor the settings are touched.
 */
#include "OptionsDialog.h"

#include "ui_OptionsDialog.h"

#include "contacts/XmlConfig.h"

#include <QCheckBox>

OptionsDialog::OptionsDialog(PxaUtils::XmlConfig* settings, OptionFlags* flags, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::OptionsDialog>())
    , m_settings(settings)
    , m_flags(flags)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    // Slots run in the order they were connected, so accept() has already hidden the dialog when
    // on_OK() reads the check boxes. That works because the widgets live as long as the dialog
    // does.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &OptionsDialog::on_OK);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // How a stored value reads: absent keys are false, except for signing,
    // which is on until turned off.
    using Reader = bool (*)(const PxaUtils::XmlConfig* store, const char16_t* key);
    const Reader stored = [](const PxaUtils::XmlConfig* store, const char16_t* key) {
        return store && store->getBool(key);
    };
    const Reader signing = [](const PxaUtils::XmlConfig* store, const char16_t*) {
        return !store || store->signPackages();
    };
    // Builds the handler for one option. It keeps only the pointer to the key, so the key's text
    // must outlive the dialog; the check box and flag are looked up through member pointers at
    // each call.
    auto option = [](const char16_t* key, QCheckBox* Ui::OptionsDialog::*box, bool OptionFlags::*flag, Reader read) {
        return [key, box, flag, read](bool load, OptionsDialog& dialog, OptionFlags& values) {
            QCheckBox* check = (*dialog.ui).*box;
            if (load) {
                // Without settings the flag is still overwritten: `stored` gives false and
                // `signing` gives true.
                values.*flag = read(dialog.m_settings, key);
                check->setChecked(values.*flag);
            } else {
                values.*flag = check->isChecked();
                if (dialog.m_settings)
                    (void)dialog.m_settings->setBool(key, values.*flag);
            }
        };
    };
    namespace ConfigKey = PxaUtils::ConfigKey;
    m_handlers.push_back(option(ConfigKey::DoNotMinimizeToTray, &Ui::OptionsDialog::chkHideInTray,
                                &OptionFlags::doNotMinimizeToTray, stored));
    m_handlers.push_back(option(ConfigKey::AutomaticallyAddToRecipients, &Ui::OptionsDialog::chkEncryptForMyself,
                                &OptionFlags::addMyselfToRecipients, stored));
    m_handlers.push_back(option(ConfigKey::DoNotCompletitionNotify, &Ui::OptionsDialog::chkShowOnCompletion,
                                &OptionFlags::doNotNotifyCompletion, stored));
    m_handlers.push_back(
        option(ConfigKey::StartOnLogin, &Ui::OptionsDialog::chkStartAtLogin, &OptionFlags::startOnLogin, stored));
    m_handlers.push_back(
        option(ConfigKey::SignPackages, &Ui::OptionsDialog::chkSignPackages, &OptionFlags::signPackages, signing));
    runHandlers(true);
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::runHandlers(bool load)
{
    if (!m_flags)
        return;
    for (const OptionHandler& handler : m_handlers)
        handler(load, *this, *m_flags);
}

void OptionsDialog::on_OK()
{
    runHandlers(false);
}

void OptionsDialog::on_Cancel()
{
}

void loadOptions(PxaUtils::XmlConfig* settings, OptionFlags* flags, QWidget* parent)
{
    // The constructor does all the loading; the dialog is then destroyed without having been
    // shown.
    OptionsDialog dialog(settings, flags, parent);
}
