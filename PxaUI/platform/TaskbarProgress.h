#pragma once

#include <QString>

// The progress shown on the program's launcher or taskbar button, sent as a
// launcher entry update on the session bus. Docks and panels that do not
// listen simply ignore it.
class TaskbarProgress {
public:
    // `desktopId` names the program's desktop entry, e.g. "parcelix.desktop".
    explicit TaskbarProgress(const QString& desktopId = QStringLiteral("parcelix.desktop"));

    // True when the session bus is there to carry updates.
    [[nodiscard]] bool exists() const { return m_exists; }

    // Hides the progress.
    void setNoProgress();
    // Shows `done` of `total` (done is clamped to total).
    void setProgressValue(quint64 done, quint64 total);

    [[nodiscard]] double lastProgress() const { return m_progress; }
    [[nodiscard]] bool progressVisible() const { return m_visible; }

private:
    void send();

    QString m_appUri;
    bool m_exists = false;
    double m_progress = 0.0;
    bool m_visible = false;
};
