#pragma once

#include "settings/window/SettingsServices.h"

#include <QWidget>

class QListWidget;
class QVBoxLayout;

namespace vx {

// The settings window "settings": "Vextaro – Settings", 900 × 600 by default, a sidebar of
// the five tabs (at least 220 wide, never collapsed) and the selected tab, made afresh at
// each selection. It starts at Profile and frees itself when closed.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr char identifier[] = "settings";

    enum class SidebarItem { profile, blacklist, documents, fileAccess, shortcuts };
    struct SidebarEntry {
        SidebarItem item;
        const char* title;
        const char* symbol;
    };
    static const QList<SidebarEntry>& sidebarItems();

    explicit SettingsWindow(const SettingsServices& services, QWidget* parent = nullptr);

    // Opens the one settings window, or brings the open one to the front.
    static SettingsWindow* open(const SettingsServices& services);

    SidebarItem selection() const { return selection_; }
    void select(SidebarItem item);
    QWidget* detail() const { return detail_; }
    QListWidget* sidebar() const { return sidebar_; }

private:
    void showSelection();

    SettingsServices services_;
    SidebarItem selection_ = SidebarItem::profile;
    QListWidget* sidebar_;
    QVBoxLayout* detailHolder_;
    QWidget* detail_ = nullptr;
};

} // namespace vx
