/*
 * Gives Qt's accessibility layer a name for combo boxes taken from their label, and passes label
 * names on to the text boxes inside combo and spin boxes. The first half is a factory that Qt
 * calls when it needs an interface for a widget; the second walks a window's labels and follows
 * each to its buddy.
 */
#include "ui/accessnames.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace velmora {

namespace {

// Turns label text into spoken text: "Save && &Close:" becomes "Save & Close". The doubled
// ampersand is parked as \x01 first, or removing the mnemonic marks would take it as well.
QString spokenLabel(const QLabel* label)
{
    QString text = label->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* box = static_cast<const QComboBox*>(widget());
        if (t == QAccessible::Value)
            return box->isEditable() && box->lineEdit() ? box->lineEdit()->text() : box->currentText();
        // Name: its accessible name, else its label's text.
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.editable = static_cast<const QComboBox*>(widget())->isEditable();
        return s;
    }
};

QAccessibleInterface* comboByLabel(const QString& className, QObject* object)
{
    // Qt tries the class names up the inheritance chain, so subclasses of QComboBox arrive here
    // too. A null result leaves the object to the other factories.
    if (className == QLatin1String("QComboBox") && object)
        return new NamedComboBox(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

void installAccessibleNames()
{
    // The static initialiser runs on the first call, so repeated calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(comboByLabel);
        return true;
    }();
    Q_UNUSED(installed);
}

void nameInnerFields(QWidget* window)
{
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        if (!buddy)
            continue;
        // A name set on the buddy itself wins over the label's text.
        const QString name = buddy->accessibleName().isEmpty() ? spokenLabel(label) : buddy->accessibleName();
        QLineEdit* inner = nullptr;
        if (auto* box = qobject_cast<QComboBox*>(buddy))
            inner = box->lineEdit();
        else if (qobject_cast<QAbstractSpinBox*>(buddy))
            inner = buddy->findChild<QLineEdit*>();
        // A combo box that is not editable has no line edit and is skipped; a name already set on
        // the inner field stays.
        if (inner && inner->accessibleName().isEmpty())
            inner->setAccessibleName(name);
    }
}

} // namespace velmora
