#include "dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace velmora {

namespace {

class RealDialogs final : public Dialogs {
public:
    Answer ask(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons) override
    {
        QMessageBox box(owner ? owner : QApplication::activeWindow());
        box.setWindowTitle(title);
        box.setText(text);
        switch (icon) {
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        case Icon::Error: box.setIcon(QMessageBox::Critical); break;
        }
        switch (buttons) {
        case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        case Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        }
        switch (box.exec()) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Ok: return Answer::Ok;
        default: return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
        }
    }

    QString openFileName(QWidget* owner, const QString& caption, const QString& folder, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(owner, caption, folder, filter);
    }

    QStringList openFileNames(QWidget* owner, const QString& caption, const QString& folder,
                              const QString& filter) override
    {
        return QFileDialog::getOpenFileNames(owner, caption, folder, filter);
    }
};

class RealShell final : public Shell {
public:
    bool openDocument(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
        return QProcess::startDetached(program, arguments, workingFolder);
    }
};

std::unique_ptr<Dialogs>& dialogsSlot()
{
    static std::unique_ptr<Dialogs> slot = std::make_unique<RealDialogs>();
    return slot;
}

std::unique_ptr<Shell>& shellSlot()
{
    static std::unique_ptr<Shell> slot = std::make_unique<RealShell>();
    return slot;
}

} // namespace

Dialogs& Dialogs::instance()
{
    return *dialogsSlot();
}

void Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    dialogsSlot() = dialogs ? std::move(dialogs) : std::make_unique<RealDialogs>();
}

Shell& Shell::instance()
{
    return *shellSlot();
}

void Shell::install(std::unique_ptr<Shell> shell)
{
    shellSlot() = shell ? std::move(shell) : std::make_unique<RealShell>();
}

} // namespace velmora
