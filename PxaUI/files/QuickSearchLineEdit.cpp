/*
 * Keeps the prompt as the real text of the box, so text() returns the prompt while the box is
 * idle. The focus handlers swap it in and out, telling it from typed text by comparing with the
 * stored prompt. Filtering listens to textEdited, which setText() and clear() do not emit, so
 * swapping the prompt leaves the list as it is.
 */
#include "files/QuickSearchLineEdit.h"

#include <QApplication>
#include <QListWidget>
#include <QPalette>

QuickSearchLineEdit::QuickSearchLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void QuickSearchLineEdit::setPlaceholderColor(const QColor& color)
{
    // Starting from the application palette drops whatever colours were set on this box before.
    setPalette(QApplication::palette());
    setTextColor(color);
}

void QuickSearchLineEdit::setPlaceholder(const QString& text)
{
    m_placeholder = text;
    setText(text);
}

void QuickSearchLineEdit::setFilterEnabled(bool enabled)
{
    // Dropping the old connection first keeps a second enable from filtering twice per edit.
    disconnect(m_filterConnection);
    m_filterConnection = {};
    if (enabled)
        m_filterConnection = connect(this, &QLineEdit::textEdited, this, &QuickSearchLineEdit::onTextEdited);
}

void QuickSearchLineEdit::onTextEdited(const QString& text)
{
    if (!m_filteredList)
        return;
    for (int row = 0; row < m_filteredList->count(); ++row) {
        QListWidgetItem* item = m_filteredList->item(row);
        item->setHidden(!item->text().contains(text, Qt::CaseInsensitive));
    }
}

void QuickSearchLineEdit::focusInEvent(QFocusEvent* event)
{
    if (text() == m_placeholder) {
        clear();
        setFontStyle(QFont::StyleNormal);
        setTextColor(Qt::black);
    }
    QLineEdit::focusInEvent(event);
}

void QuickSearchLineEdit::focusOutEvent(QFocusEvent* event)
{
    // Typed text stays in place with its black, upright look.
    if (text().isEmpty()) {
        setFontStyle(QFont::StyleItalic);
        setTextColor(Qt::lightGray);
        setText(m_placeholder);
    }
    QLineEdit::focusOutEvent(event);
}

void QuickSearchLineEdit::setTextColor(const QColor& color)
{
    QPalette p = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setBrush(group, QPalette::Text, QBrush(color, Qt::SolidPattern));
    setPalette(p);
}

// Switches only the style, so the family and size the form gave the box stay.
void QuickSearchLineEdit::setFontStyle(QFont::Style style)
{
    QFont f = font();
    f.setStyle(style);
    setFont(f);
}
