// Linked into every test program: right after the application object
// exists, numbers as text go back to the C form, as every Velmora program
// does at its start, so the suites behave as the programs do. What the
// environment's locale said before is kept for the test that the suites
// really run on a German desktop.

#include "testsupport.h"

#include <QCoreApplication>
#include <QLocale>

#include <clocale>

namespace {

QByteArray g_desktopDecimalPoint;

void useProgramNumbers()
{
#ifdef Q_OS_WIN
    // A Windows program's C library starts in the C locale; the desktop's
    // formats are the user's settings in the registry, which Qt reads.
    g_desktopDecimalPoint = QLocale::system().decimalPoint().toLatin1();
#else
    g_desktopDecimalPoint = std::localeconv()->decimal_point;
#endif
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(useProgramNumbers)

namespace velmora::test {

QByteArray desktopDecimalPoint()
{
    return g_desktopDecimalPoint;
}

} // namespace velmora::test
