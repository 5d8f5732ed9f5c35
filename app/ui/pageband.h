#pragma once

#include <QMenu>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

class QStackedWidget;
class QHBoxLayout;

namespace velmora {

// The band of five tab pages across the top of the main window, each with
// its own toolbar of captioned buttons; at its left the configuration
// button with its menu, at its right the help button "?".
class PageBand : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageCount = 6;

    explicit PageBand(QWidget* parent = nullptr);

    QTabBar* tabs() const { return m_tabs; }
    QToolButton* configButton() const { return m_config; }
    QMenu* configMenu() const { return m_configMenu; }
    QToolButton* helpButton() const { return m_help; }

    // Adds a toolbar group to a page: a button and the caption under it.
    // With a position (0 = first), the group is put there instead of at the end.
    QToolButton* addButton(int page, const QString& groupCaption, const QString& buttonCaption, int position = -1);
    QToolButton* addMenuButton(int page, const QString& groupCaption, const QString& buttonCaption, QMenu* menu,
                               int position = -1);
    // The captions of a page's buttons, in their order (for tests and checks).
    QStringList buttonCaptions(int page) const;

    int activePage() const { return m_tabs->currentIndex(); }
    // Changes the page without running the page-change handling.
    void setActivePageSilently(int page);
    // Shows or hides a tab without running the page-change handling.
    void setTabVisible(int page, bool visible);
    bool isTabVisible(int page) const { return m_tabs->isTabVisible(page); }

signals:
    void pageChanged(int page);

private:
    QTabBar* m_tabs;
    QStackedWidget* m_toolbars;
    QList<QHBoxLayout*> m_toolbarLayouts;
    QToolButton* m_config;
    QMenu* m_configMenu;
    QToolButton* m_help;
};

} // namespace velmora
