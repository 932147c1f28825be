#pragma once

#include "Command.h"

namespace PxaCli {

class InitCommand : public Command {
public:
    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::string summary() const override;

protected:
    [[nodiscard]] std::string synopsis() const override;
    [[nodiscard]] std::string description() const override;
    [[nodiscard]] std::vector<OptionSpec> options() const override;
    [[nodiscard]] size_t minPositionals() const override;
    [[nodiscard]] size_t maxPositionals() const override;
    int execute(const Arguments& args, Console& console) override;

private:
    // init --token: the identity with its key on a smart card or token.
    int executeOnToken(const Arguments& args, Console& console);
};

} // namespace PxaCli
