#pragma once

#include "Command.h"

namespace PxaCli {

// Moves the own private key into the desktop keyring's protection (a key
// file wrapped with a secret the keyring keeps) or, with --unprotect-key,
// back into a plain key file.
class ProtectKeyCommand : public Command {
public:
    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::string summary() const override;

protected:
    [[nodiscard]] std::string synopsis() const override;
    [[nodiscard]] std::string description() const override;
    [[nodiscard]] std::vector<OptionSpec> options() const override;
    int execute(const Arguments& args, Console& console) override;
};

} // namespace PxaCli
