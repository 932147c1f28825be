/*
 * Builds a handler for ModalDialogScript that fills in the passphrase dialog through simulated key
 * presses and a click on OK.
 */
#include "support/PassphraseAnswer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

ModalDialogScript::Handler passphraseAnswer(const QString& passphrase)
{
    return [passphrase](QDialog& dialog) {
        for (const char* field : {"PassphraseLE", "RepeatLE"}) {
            // A field the dialog lacks is skipped, so one handler serves both the one-field and
            // the two-field form.
            if (auto* edit = dialog.findChild<QLineEdit*>(field)) {
                edit->clear();
                QTest::keyClicks(edit, passphrase);
            }
        }
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    };
}
