#pragma once

class QListWidget;

// When the context actions of a contact list apply: one small predicate per
// rule, used by the managers' action tables.
namespace ActionRules {

[[nodiscard]] bool always(const QListWidget& list);
[[nodiscard]] bool anySelected(const QListWidget& list);
[[nodiscard]] bool exactlyOneSelected(const QListWidget& list);
// Select All: there is something left to select.
[[nodiscard]] bool notAllSelected(const QListWidget& list);
// Remove Contact: something is selected and it is not just the user's own
// contact (which is never removed).
[[nodiscard]] bool removableSelected(const QListWidget& list);

} // namespace ActionRules
