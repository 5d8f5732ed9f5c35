/*
 * Keeps a report run cancellable without a dialog loop of its own: step() handles pending events,
 * and the button, Escape or closing the window set one flag that step() hands back. The flag is
 * not reset, so a cancelled window stays cancelled.
 */
#include "reports/reportstatus.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

ReportStatus::ReportStatus(QWidget* owner, const QString& title) : QDialog(owner)
{
    setObjectName(QStringLiteral("ReportStatus"));
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setMinimumWidth(240);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("ReportStatusCancel"));
    layout->addWidget(m_cancel, 0, Qt::AlignCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
}

bool ReportStatus::step(const QString& text, int page)
{
    QString t = text;
    m_label->setText(t.replace(QLatin1String("%p"), QString::number(page)));
    if (!isVisible())
        show();
    // The click handler or reject() runs inside this call, so the flag is read afterwards.
    QCoreApplication::processEvents();
    return !m_cancelled;
}

QString ReportStatus::text() const
{
    return m_label->text();
}

// Without a call to QDialog::reject() the window stays visible until other code hides or destroys
// it.
void ReportStatus::reject()
{
    // Escape or closing the window cancels the run, as the button does.
    m_cancelled = true;
}

} // namespace velmora
