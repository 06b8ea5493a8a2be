/*
 * Saves and restores a window's control state in an INI file: one section named after the window's
 * objectName, and one key per control named after its own objectName. Both directions walk the
 * same list of every named descendant except Qt's inner parts. Each control is handled by its
 * kind, and kinds not handled are ignored. Saving writes the window's geometry too, while
 * restoring fits the window to the work area instead. Events are pumped around the walk so that
 * pending layout and painting settle.
 */
#include "app/settings_persistence.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include "app/image_view.h"
#include "app/position_splitter.h"
#include "app/window_placement.h"
#include "platform/executable_path.h"
#include "platform/user_places.h"
#include "util/ini_file.h"
#include "util/message_pump.h"
#include "util/path_text.h"

namespace pagefold::app {
namespace {

std::string NameOf(const QObject* object) {
  return object->objectName().toStdString();
}

bool Skipped(const QObject* object, int skipTag) {
  // A control without the property is never skipped. A tag that is not a number reads as 0, so it
  // matches a skip tag of 0.
  const QVariant tag = object->property("tag");
  return tag.isValid() && tag.toInt() == skipTag;
}

// Parts that Qt's composite controls make for themselves: unnamed or named "qt_...", and the
// scroll buttons of a tab bar.
bool InnerPart(const QObject* object) {
  return object->objectName().isEmpty() || object->objectName().startsWith(QLatin1String("qt_")) ||
         qobject_cast<const QTabBar*>(object->parent()) != nullptr;
}

// The window's own controls in the order they were made.
QList<QObject*> ControlsOf(QWidget* window) {
  QList<QObject*> controls;
  // findChildren searches recursively, so controls inside panels and splitters are included. Two
  // controls with the same objectName share one key.
  for (QObject* object : window->findChildren<QObject*>()) {
    if (!InnerPart(object)) {
      controls.push_back(object);
    }
  }
  return controls;
}

// The number text of a zoom or another floating-point value: up to 15 significant digits.
std::string FloatText(double value) {
  // For example, 1.0 gives "1" and 0.355 gives "0.355".
  return QString::number(value, 'g', 15).toStdString();
}

void SaveControl(IniFile& ini, const std::string& section, QObject* control) {
  const std::string key = NameOf(control);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    ini.WriteString(section, key, edit->text().toStdString());
  } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    // Stored as the displayed text and read back through toInt.
    ini.WriteString(section, key, spin->text().toStdString());
  } else if (auto* combo = qobject_cast<QComboBox*>(control); combo && !combo->isEditable()) {
    ini.WriteInteger(section, key, combo->currentIndex());
  } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
    ini.WriteBool(section, key, check->isChecked());
  } else if (auto* button = qobject_cast<QToolButton*>(control)) {
    // A tool button keeps its tool tip.
    ini.WriteString(section, key, button->toolTip().toStdString());
  } else if (auto* splitter = qobject_cast<PositionSplitter*>(control)) {
    ini.WriteInteger(section, key, splitter->Position());
  } else if (auto* view = qobject_cast<ImageView*>(control)) {
    ini.WriteString(section, key, FloatText(view->Zoom()));
  } else if (auto* menu = qobject_cast<QMenu*>(control)) {
    // Each menu item gets its own key: the menu's name, "_" and the item's name.
    for (const QAction* item : menu->actions()) {
      ini.WriteBool(section, key + "_" + NameOf(item), item->isChecked());
    }
  }
}

void RestoreControl(const IniFile& ini, const std::string& section, QObject* control) {
  const std::string key = NameOf(control);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(QString::fromStdString(ini.ReadString(section, key, edit->text().toStdString())));
  } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    // A text that is not a number reads as 0, as the spin edit itself would read it.
    spin->setValue(QString::fromStdString(ini.ReadString(section, key, spin->text().toStdString()))
                       .trimmed()
                       .toInt());
  } else if (auto* combo = qobject_cast<QComboBox*>(control); combo && !combo->isEditable()) {
    const int index = ini.ReadInteger(section, key, 0);
    // A stored −1 (nothing selected) and a missing key both give the first entry.
    combo->setCurrentIndex(index == -1 ? 0 : index);
  } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
    check->setChecked(ini.ReadBool(section, key, check->isChecked()));
  } else if (auto* splitter = qobject_cast<PositionSplitter*>(control)) {
    const int current = splitter->Position();
    const int position = ini.ReadInteger(section, key, current);
    // The splitter is moved only on a change, because each move pumps events twice.
    if (position != current) {
      // The splitter settles its layout between the two moves.
      splitter->SetPosition(position);
      PumpMessages();
      splitter->SetPosition(position);
      PumpMessages();
    }
  } else if (auto* view = qobject_cast<ImageView*>(control)) {
    const std::string stored = ini.ReadString(section, key, FloatText(view->Zoom()));
    bool number = false;
    const double zoom = QString::fromStdString(stored).toDouble(&number);
    // The view is cleared before the zoom is set. An unreadable stored value keeps the current
    // zoom.
    view->Clear();
    view->SetZoom(number ? zoom : view->Zoom());
  } else if (auto* menu = qobject_cast<QMenu*>(control)) {
    for (QAction* item : menu->actions()) {
      item->setChecked(ini.ReadBool(section, key + "_" + NameOf(item), item->isChecked()));
    }
  }
}

}  // namespace

std::string DefaultSettingsPath() {
  return SettingsFolder() + FileNameOf(ExecutablePath(), false) + ".ini";
}

void SaveSettings(QWidget* window, const std::string& path, int skipTag) {
  IniFile ini(path.empty() ? DefaultSettingsPath() : path);
  const std::string section = NameOf(window);
  // Pending events are handled first, so the geometry read next reflects the latest moves.
  PumpMessages();
  try {
    const QRect bounds = window->geometry();
    ini.WriteInteger(section, "left", bounds.left());
    ini.WriteInteger(section, "top", bounds.top());
    ini.WriteInteger(section, "width", bounds.width());
    ini.WriteInteger(section, "height", bounds.height());
    for (QObject* control : ControlsOf(window)) {
      if (!Skipped(control, skipTag)) {
        SaveControl(ini, section, control);
      }
    }
  } catch (...) {
    // Events are pumped on failure too, then the same exception is rethrown.
    PumpMessages();
    throw;
  }
  PumpMessages();
}

void RestoreSettings(QWidget* window, const std::string& path, int skipTag) {
  const IniFile ini(path.empty() ? DefaultSettingsPath() : path);
  const std::string section = NameOf(window);
  // A window carrying the skip tag keeps its placement; its controls are still restored one by
  // one.
  if (!Skipped(window, skipTag)) {
    FitToWorkArea(window);
  }
  PumpMessages();
  for (QObject* control : ControlsOf(window)) {
    if (!Skipped(control, skipTag)) {
      RestoreControl(ini, section, control);
    }
  }
}

}  // namespace pagefold::app
