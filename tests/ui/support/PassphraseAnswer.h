#pragma once

#include "support/ModalDialogScript.h"

#include <QString>

// A handler for the passphrase dialog (BackupKeyDlg): types `passphrase`
// (twice when the dialog asks twice) and presses OK.
[[nodiscard]] ModalDialogScript::Handler passphraseAnswer(const QString& passphrase);
