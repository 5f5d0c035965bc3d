#pragma once
// The window's controls and menu items by object name, for the settings that
// the controller view and the page refresh give by name (shell/ControllerView.h).
// One explicit table maps each name to its typed member; a name of a page that
// is not built yet maps to no control and its settings are dropped until the
// page lands (then its row names the member).
#include "shell/ControllerView.h"

#include <functional>
#include <string>
#include <vector>

class QObject;
class QWidget;
class TFormR;

struct TNamedControl {
    const char* Name;
    // The control (a QWidget or a QAction; a menu is its QAction in the menu
    // bar); null where the page or control is not there.
    std::function<QObject*(const TFormR&)> Get;
};

// Every name the controller view, the page refresh and the inserter
// visibility can give.
const std::vector<TNamedControl>& NamedControls();

// The row of a name; null when the table has none.
const TNamedControl* FindNamedControl(const std::string& name);

// The control of a name on this window; null when absent.
QObject* NamedControl(const TFormR& form, const std::string& name);

// Applies the settings to the window's controls. A Values key "Name.Property"
// sets that property of the control (Height, Maximum, Progress, Tag); a plain
// name sets its item index. With a scope, only the controls inside it take
// their settings (menu items lie outside every scope). Names the table lacks
// are returned (none expected).
std::vector<std::string> ApplyControlSettings(TFormR& form, const TControlSettings& settings,
                                              const QWidget* scope = nullptr);
