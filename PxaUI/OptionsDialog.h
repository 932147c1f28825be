#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

namespace PxaUtils {
class XmlConfig;
}
namespace Ui {
class OptionsDialog;
}

// The window's options, in the order the dialog handles them. Signing is
// the one that is on until the user turns it off.
struct OptionFlags {
    bool doNotMinimizeToTray = false;
    bool addMyselfToRecipients = false;
    bool doNotNotifyCompletion = false;
    bool startOnLogin = false;
    bool signPackages = true;
};

// The options dialog: five check boxes, each tied to one settings key and one
// of the window's flags. Constructing it loads the flags from the settings;
// OK writes the check boxes back to both.
class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    OptionsDialog(PxaUtils::XmlConfig* settings, OptionFlags* flags, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    // OK writes the options; Cancel changes nothing. (Plain members rather
    // than slots, so that automatic by-name connection does not look for
    // widgets called "OK" and "Cancel".)
    void on_OK();
    void on_Cancel();

private:
    // (load, dialog, flags): load = true reads the key into the flag and the
    // check box; load = false writes the check box into the flag and the key.
    using OptionHandler = std::function<void(bool, OptionsDialog&, OptionFlags&)>;
    void runHandlers(bool load);

    std::unique_ptr<Ui::OptionsDialog> ui;
    PxaUtils::XmlConfig* m_settings;
    OptionFlags* m_flags;
    std::vector<OptionHandler> m_handlers;
};

// Loads the options from the settings into the flags without showing anything.
void loadOptions(PxaUtils::XmlConfig* settings, OptionFlags* flags, QWidget* parent);
