#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QMetaObject>
#include <QString>

class QListWidget;

// A search box that shows a grey prompt as its text while it is empty and
// unfocused, and can filter the items of a list widget as the user types.
class QuickSearchLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit QuickSearchLineEdit(QWidget* parent = nullptr);

    // The application's default palette with the text colour of every colour
    // group replaced by `color`.
    void setPlaceholderColor(const QColor& color);
    // Stores the prompt and shows it as the box's text.
    void setPlaceholder(const QString& text);
    [[nodiscard]] QString placeholder() const { return m_placeholder; }

    void setFilteredList(QListWidget* list) { m_filteredList = list; }
    [[nodiscard]] QListWidget* filteredList() const { return m_filteredList; }
    // With filtering on, every edit by the user filters the list.
    void setFilterEnabled(bool enabled);

public slots:
    // Hides every item of the filtered list whose text does not contain
    // `text` (ignoring case); an empty text shows every item.
    void onTextEdited(const QString& text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setTextColor(const QColor& color);
    void setFontStyle(QFont::Style style);

    QString m_placeholder;
    QListWidget* m_filteredList = nullptr;
    QMetaObject::Connection m_filterConnection;
};
