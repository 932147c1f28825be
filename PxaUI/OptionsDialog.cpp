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
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &OptionsDialog::on_OK);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto option = [](const char16_t* key, QCheckBox* Ui::OptionsDialog::*box, bool OptionFlags::*flag) {
        return [key, box, flag](bool load, OptionsDialog& dialog, OptionFlags& values) {
            QCheckBox* check = (*dialog.ui).*box;
            if (load) {
                values.*flag = dialog.m_settings && dialog.m_settings->getBool(key);
                check->setChecked(values.*flag);
            } else {
                values.*flag = check->isChecked();
                if (dialog.m_settings)
                    (void)dialog.m_settings->setBool(key, values.*flag);
            }
        };
    };
    m_handlers.push_back(option(u"DoNotMinimizeToTray", &Ui::OptionsDialog::chkHideInTray, &OptionFlags::doNotMinimizeToTray));
    m_handlers.push_back(option(u"AutomaticallyAddToRecipients", &Ui::OptionsDialog::chkEncryptForMyself,
                                &OptionFlags::addMyselfToRecipients));
    m_handlers.push_back(option(u"DoNotCompletitionNotify", &Ui::OptionsDialog::chkShowOnCompletion,
                                &OptionFlags::doNotNotifyCompletion));
    m_handlers.push_back(option(u"StartOnLogin", &Ui::OptionsDialog::chkStartAtLogin, &OptionFlags::startOnLogin));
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
    OptionsDialog dialog(settings, flags, parent);
}
