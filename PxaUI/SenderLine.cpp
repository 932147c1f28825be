#include "SenderLine.h"

#include "SignatureText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SenderLine::SenderLine(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_addSender(new QPushButton(tr("Add Sender to Contacts..."), this))
{
    setObjectName(QStringLiteral("SenderLine"));
    m_label->setObjectName(QStringLiteral("SenderLabel"));
    // The signer's name comes from the package.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setAccessibleName(tr("Sender"));
    m_addSender->setObjectName(QStringLiteral("AddSenderButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_addSender, 0, Qt::AlignVCenter);
    connect(m_addSender, &QPushButton::clicked, this, &SenderLine::addSenderClicked);
    clear();
}

void SenderLine::showOutcome(const PxaUtils::SignatureOutcome& outcome)
{
    m_outcome = outcome;
    m_label->setText(SignatureText::of(outcome));
    m_addSender->setVisible(outcome.state == PxaUtils::SignatureState::SignedByStranger);
    show();
}

void SenderLine::showNotYetKnown()
{
    m_outcome = PxaUtils::SignatureOutcome();
    m_label->setText(tr("The signer is shown when you decrypt the package."));
    m_addSender->hide();
    show();
}

void SenderLine::clear()
{
    m_outcome = PxaUtils::SignatureOutcome();
    m_label->clear();
    m_addSender->hide();
    hide();
}

QString SenderLine::text() const
{
    return m_label->text();
}
