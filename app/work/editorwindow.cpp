#include "work/editorwindow.h"

#include "data/changewatcher.h"
#include "data/tdm.h"
#include "data/values.h"
#include "ui/accessnames.h"
#include "ui/dateedit.h"
#include "ui/dialogs.h"
#include "ui/errorreport.h"
#include "ui/windowdecoration.h"
#include "ui/windowkeys.h"
#include "ui/windowplacement.h"

#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcutEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace velmora {

// ---------------------------------------------------------------- the window

namespace {

// A screen reader meets the editors as dialogs, as it meets every other
// window of the main window, not as a plain panel.
QAccessibleInterface* editorAsDialog(const QString& className, QObject* object)
{
    if (className == QLatin1String("velmora::EditorWindow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    return nullptr;
}

} // namespace

EditorWindow::EditorWindow(QWidget* mainWindow, const QString& objectName)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_mainWindow(mainWindow)
{
    static const bool asDialog = [] {
        QAccessible::installFactory(editorAsDialog);
        return true;
    }();
    Q_UNUSED(asDialog);
    installAccessibleNames();
    // No parent: the main window is disabled while the editor is shown,
    // and a disabled window disables the windows it owns. The editor is
    // made transient for the main window each time it is shown instead,
    // which keeps it above the main window. A dialog window has no
    // minimise or maximise button.
    setObjectName(objectName);
    setAttribute(Qt::WA_QuitOnClose, false);
}

EditorWindow::~EditorWindow()
{
    qApp->removeEventFilter(this);
}

void EditorWindow::finishSetUp(QPlainTextEdit* remarks)
{
    m_remarks = remarks;
    m_defaultTabDistance = remarks->tabStopDistance();
    nameInnerFields(this);
    qApp->installEventFilter(this);
}

QWidget* EditorWindow::body()
{
    if (!m_body) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("EditorScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes through the fields, not the area
        m_body = new QWidget;
        m_body->setObjectName(QStringLiteral("EditorBody"));
        m_scroll->setWidget(m_body);
        outer->addWidget(m_scroll, 1);
        setMinimumSize(240, 160);
    }
    return m_body;
}

void EditorWindow::fitToScreen()
{
    if (!m_body)
        return;
    const QScreen* screen = m_mainWindow ? m_mainWindow->screen() : this->screen();
    if (!screen)
        return;
    // Room for the title bar and the frame the window manager adds.
    const QRect available = screen->availableGeometry().adjusted(4, 4, -4, -4);
    const QSize room(available.width() - 8, available.height() - 40);
    QSize wanted = m_body->sizeHint();
    if (m_colleagueNotice && !m_colleagueNotice->isHidden())
        wanted.rheight() += m_colleagueNotice->sizeHint().height();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize size = wanted.boundedTo(room);
    if (wanted.height() > room.height())
        size.setWidth(std::min(room.width(), wanted.width() + bar));
    if (wanted.width() > room.width())
        size.setHeight(std::min(room.height(), wanted.height() + bar));
    resize(size);
    // Centred over the main window as before, but never beyond the screen.
    QPoint at = pos();
    at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - size.width())));
    at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() - size.height() - 32)));
    move(at);
}

QFrame* EditorWindow::panel(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

DateEdit* EditorWindow::datePicker(QWidget* parent, const char* name)
{
    auto* edit = new DateEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setFixedWidth(QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("00.00.00000")) + 40);
    return edit;
}

QLabel* EditorWindow::buddyLabel(QWidget* parent, const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QHBoxLayout* EditorWindow::saveCancelButtons()
{
    AdvGlowButton2 = new QPushButton(QStringLiteral("&Speichern"), this);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton1 = new QPushButton(QStringLiteral("A&bbrechen"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    // Reached by Tab, Alt+letter and Ctrl+letter; a click runs them without
    // taking the focus from the field being edited.
    for (QPushButton* button : {AdvGlowButton2, AdvGlowButton1})
        button->setFocusPolicy(Qt::TabFocus);
    connect(AdvGlowButton2, &QPushButton::clicked, this, guard([this] { saveClicked(); }));
    connect(AdvGlowButton1, &QPushButton::clicked, this, guard([this] { AdvGlowButton1Click(); }));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);
    return buttons;
}

void EditorWindow::setVisible(bool visible)
{
    if (visible && !isVisible() && m_mainWindow) {
        placeOverOwner(this, m_mainWindow); // above the main window, centred on it
        fitToScreen();
        offerMovingOnly(this); // no minimise or maximise in any window manager
        QWidget::setVisible(true);
        // Shown again, the window comes back where it stood in the stack:
        // it goes to the top and takes the keyboard.
        raise();
        activateWindow();
        return;
    }
    QWidget::setVisible(visible);
}

void EditorWindow::checkColleagueChange(const Dataset& dataset, const ChangeSet& changes)
{
    if (!isVisible() || dataset.state() != Dataset::State::Edit || colleagueNoticeShown())
        return;
    const QString table = dataset.baseTable();
    if (table.isEmpty() || !changes.touches(table))
        return;
    try {
        if (!dataset.storedRowChanged())
            return;
    } catch (const DbError&) {
        return; // locked just now; Save finds out in any case
    }
    if (!m_colleagueNotice) {
        m_colleagueNotice = new QLabel(this);
        m_colleagueNotice->setObjectName(QStringLiteral("colleagueNotice"));
        m_colleagueNotice->setWordWrap(true);
        m_colleagueNotice->setFrameShape(QFrame::Box);
        m_colleagueNotice->setMargin(6);
        m_colleagueNotice->setStyleSheet(QStringLiteral("background: #FFF3B0; color: black;"));
        m_colleagueNotice->setText(
            QStringLiteral("Dieser Datensatz wurde eben an einem anderen Arbeitsplatz geändert"));
        if (auto* box = qobject_cast<QBoxLayout*>(layout()))
            box->insertWidget(0, m_colleagueNotice);
    }
    m_colleagueNotice->show();
}

void EditorWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_colleagueNotice && !event->spontaneous())
        m_colleagueNotice->hide();
}

void EditorWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void EditorWindow::giveBackMainWindow()
{
    hide();
    if (m_mainWindow) {
        m_mainWindow->setEnabled(true);
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

void EditorWindow::setTabWidth(int characters)
{
    if (characters <= 0) {
        m_remarks->setTabStopDistance(m_defaultTabDistance);
        return;
    }
    m_remarks->setTabStopDistance(characters * QFontMetricsF(m_remarks->font()).averageCharWidth());
}

bool EditorWindow::leaveField()
{
    QWidget* field = QApplication::focusWidget();
    if (!field || field->window() != this || field == AdvGlowButton2)
        return true;
    AdvGlowButton2->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == AdvGlowButton2;
}

void EditorWindow::saveClicked()
{
    if (leaveField())
        AdvGlowButton2Click();
}

void EditorWindow::takeTypedText()
{
    const QList<QAbstractSpinBox*> boxes = findChildren<QAbstractSpinBox*>();
    for (QAbstractSpinBox* box : boxes)
        box->interpretText();
}

void EditorWindow::settleConflict(const Dataset& dataset, const QString& what)
{
    showEditedRow();
    auto cell = [](const QString& text) {
        return QStringLiteral("<td>%1</td>")
            .arg(text.isEmpty() ? QStringLiteral("<i>(leer)</i>") : text.toHtmlEscaped());
    };
    QString rows;
    for (const Dataset::ConflictField& f : dataset.conflict()) {
        rows += QStringLiteral("<tr><td>%1</td>").arg(fieldLabel(f.field).toHtmlEscaped()) + cell(f.before) +
                cell(f.theirs) +
                (f.yoursChanged ? QStringLiteral("<td><b>%1</b></td>")
                                      .arg(f.yours.isEmpty() ? QStringLiteral("(leer)") : f.yours.toHtmlEscaped())
                                : QStringLiteral("<td><i>nicht geändert</i></td>")) +
                QStringLiteral("</tr>");
    }
    const QString text =
        QStringLiteral("<p>%1 wurde inzwischen an einem anderen Arbeitsplatz geändert. Ihre Änderungen sind noch "
                       "nicht gespeichert; Ihre Eingaben sind noch da.</p>"
                       "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
                       "<tr><th>Feld</th><th>Vorher</th><th>Jetzt gespeichert</th><th>Ihre Eingabe</th></tr>%2</table>"
                       "<p>Felder, die Sie nicht geändert haben, zeigen jetzt den gespeicherten Stand.</p>"
                       "<p>Sollen Ihre Eingaben gespeichert werden?<br>"
                       "<b>Ja</b>: Ihre Eingaben ersetzen den gespeicherten Stand.<br>"
                       "<b>Nein</b>: Ihre Eingaben werden verworfen.<br>"
                       "<b>Abbrechen</b>: weiter bearbeiten.</p>")
            .arg(what, rows);
    switch (Dialogs::instance().ask(this, QStringLiteral("Datensatz geändert"), text, Dialogs::Icon::Warning,
                                    Dialogs::Buttons::YesNoCancel)) {
    case Dialogs::Answer::Yes:
    case Dialogs::Answer::YesToAll:
        AdvGlowButton2Click();
        break;
    case Dialogs::Answer::No:
        AdvGlowButton1Click();
        break;
    case Dialogs::Answer::Cancel:
    case Dialogs::Answer::Ok:
        break;
    }
}

bool EditorWindow::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier))
        return false;
    if (key == Qt::Key_S) {
        AdvGlowButton2Click();
        return true;
    }
    if (key == Qt::Key_B) {
        AdvGlowButton1Click();
        return true;
    }
    return false;
}

namespace {

// The window a widget belongs to, a drop-down list or calendar counting as
// part of the window it drops from.
QWidget* ownerWindow(QWidget* widget)
{
    QWidget* window = widget->window();
    while (window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// Closes the open drop-down lists and calendars.
void closePopups()
{
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (auto* combo = qobject_cast<QComboBox*>(popup->parentWidget()))
            combo->hidePopup();
        if (QApplication::activePopupWidget() == popup)
            popup->close();
    }
}

} // namespace

bool EditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!isVisible() || !isEnabled())
        return false;
    // Alt+S and Alt+B act as the buttons do without taking the focus to
    // them first: Save leaves the field itself, Cancel converts nothing.
    if (event->type() == QEvent::Shortcut && (watched == AdvGlowButton2 || watched == AdvGlowButton1)) {
        if (static_cast<QShortcutEvent*>(event)->isAmbiguous())
            return false;
        if (watched == AdvGlowButton2)
            guarded([this] { saveClicked(); });
        else
            guarded([this] { AdvGlowButton1Click(); });
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // Tab in the remarks is a tab character (at the tab width of the
    // settings); Ctrl+Tab and Ctrl+Shift+Tab leave the field instead.
    if (watched == m_remarks && (mods & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        const bool back = key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        focusNextPrevChild(!back);
        return true;
    }
    // Esc cancels, as "A&bbrechen" does, unless a drop-down list or calendar is open (it closes that).
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier && !QApplication::activePopupWidget() &&
        keyPressFor(this, watched, event)) {
        guarded([this] { AdvGlowButton1Click(); });
        return true;
    }
    const bool ours = (key->modifiers() & Qt::ControlModifier) && (key->key() == Qt::Key_S || key->key() == Qt::Key_B);
    if (!ours)
        return false;
    if (QWidget* popup = QApplication::activePopupWidget()) {
        // A drop-down list or calendar of the editor is open: the key goes
        // to the popup's focus widget first, and is seen there once.
        QWidget* first = popup->focusWidget() ? popup->focusWidget() : popup;
        if (watched != first || ownerWindow(popup) != this)
            return false;
        closePopups();
    } else if (!keyPressFor(this, watched, event)) {
        return false;
    }
    guarded([&] { FormKeyDown(key->key(), key->modifiers()); });
    return true;
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    // Only Save and Cancel end the editor; the title bar's close is Cancel.
    event->ignore();
    if (isVisible())
        guarded([this] { AdvGlowButton1Click(); });
}

void EditorWindow::markInvalid(QLineEdit* edit, const QString& message)
{
    const bool invalid = !message.isEmpty();
    if (edit->property("invalid").toBool() == invalid && edit->toolTip() == message)
        return;
    edit->setProperty("invalid", invalid);
    edit->setToolTip(message);
    edit->setStyleSheet(invalid ? QStringLiteral("QLineEdit { background-color: #ffe0e0; }") : QString());
}

// ---------------------------------------------------------------- bound text boxes

BoundLineEdits::BoundLineEdits(QWidget* editor, Dataset& dataset, const bool& loading)
    : m_editor(editor), m_dataset(dataset), m_loading(loading)
{
}

void BoundLineEdits::bind(QLineEdit* edit, const QString& field, const QString& label, bool amount)
{
    m_bindings.push_back({edit, field, label, amount});
    const Binding binding = m_bindings.back();
    QObject::connect(edit, &QLineEdit::textEdited, m_editor, [this, binding] {
        if (m_loading)
            return;
        // Written while typing when it is valid; an entry that is not (yet)
        // an amount, or too long, stays in the box, marked, and Save refuses it.
        try {
            write(binding);
            EditorWindow::markInvalid(binding.edit, QString());
        } catch (const DbError& e) {
            EditorWindow::markInvalid(binding.edit, e.message());
        }
    });
}

namespace {

// An amount column may hold what is no amount (written by another program):
// it reads as text.
bool unreadableAmount(const QVariant& value)
{
    return value.isValid() && value.metaType() != QMetaType::fromType<Currency>();
}

} // namespace

QString BoundLineEdits::shownText(const Binding& b, const QVariant& value)
{
    if (!b.amount)
        return value.toString();
    if (unreadableAmount(value))
        return value.toString();
    return value.isValid() ? value.value<Currency>().toEditText() : QString();
}

void BoundLineEdits::write(const Binding& b)
{
    const QString text = b.edit->text();
    // A box left as it was shown is no change: the stored value stays as it
    // is, whatever it is, and is neither written nor checked.
    if (text == shownText(b, m_dataset.originalValue(b.field))) {
        m_dataset.resetValue(b.field);
        return;
    }
    if (b.amount) {
        if (text.trimmed().isEmpty()) {
            m_dataset.setValue(b.field, QVariant());
            return;
        }
        const auto amount = Currency::parse(text);
        if (!amount)
            throw DbError(QStringLiteral("„%1“ ist kein gültiger Betrag für „%2“. Erlaubt sind Beträge wie 1.234,56 "
                                         "mit höchstens vier Nachkommastellen.")
                              .arg(text, b.label),
                          DbError::Kind::Validation);
        m_dataset.setValue(b.field, QVariant::fromValue(*amount));
        return;
    }
    try {
        m_dataset.setValue(b.field, text.isEmpty() ? QVariant() : QVariant(text));
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("Im Feld „%1“: %2").arg(b.label, e.message()), e.kind());
    }
}

void BoundLineEdits::show()
{
    for (const Binding& b : std::as_const(m_bindings)) {
        const QVariant v = m_dataset.value(b.field);
        b.edit->setText(shownText(b, v));
        b.edit->setCursorPosition(0);
        // A stored amount that cannot be read shows as it is stored, marked;
        // left so, it stays stored as it is.
        EditorWindow::markInvalid(
            b.edit, b.amount && unreadableAmount(v)
                        ? QStringLiteral("Der gespeicherte Wert „%1“ ist kein Betrag. Er bleibt unverändert, bis "
                                         "Sie einen Betrag eingeben.")
                              .arg(v.toString())
                        : QString());
    }
}

void BoundLineEdits::writeAll(const QString& notSaved)
{
    for (const Binding& b : std::as_const(m_bindings)) {
        try {
            write(b);
            EditorWindow::markInvalid(b.edit, QString());
        } catch (const DbError& e) {
            EditorWindow::markInvalid(b.edit, e.message());
            throw DbError(e.message() + notSaved, e.kind());
        }
    }
}

void BoundLineEdits::clearMarks()
{
    for (const Binding& b : std::as_const(m_bindings))
        EditorWindow::markInvalid(b.edit, QString());
}

} // namespace velmora
