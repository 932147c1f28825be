#pragma once

class QAction;
class QListWidget;

// One action of a context menu with the rule that says when it applies.
struct ActionEntry {
    // True when the action applies to the list as it is now; the action is
    // then visible and enabled, otherwise hidden and disabled.
    using Rule = bool (*)(const QListWidget& list);

    QAction* action = nullptr; // owned by the manager
    Rule rule = nullptr;
};
