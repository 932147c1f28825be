#pragma once

#include "Command.h"

namespace PxaCli {

class RestoreCommand : public Command {
public:
    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::string summary() const override;

protected:
    [[nodiscard]] std::string synopsis() const override;
    [[nodiscard]] std::string description() const override;
    [[nodiscard]] std::vector<OptionSpec> options() const override;
    // Equal limits guarantee execute its one positional.
    [[nodiscard]] size_t minPositionals() const override { return 1; }
    [[nodiscard]] size_t maxPositionals() const override { return 1; }
    int execute(const Arguments& args, Console& console) override;
};

} // namespace PxaCli
