#pragma once
// The system's texts for widgets: GetText's line breaks ("||" became "\n\r")
// as Qt wants them.

#include <QString>
#include <string>

#include "core/ui_text.h"

namespace lumivale::gui {

inline QString Q(const std::string& text) {
    QString t = QString::fromStdString(text);
    t.remove(QLatin1Char('\r'));
    return t;
}

inline QString Text(int id) { return Q(GetText(id)); }

inline QString Text(int id, const QString& arg) { return Q(FormatText(id, arg.toStdString())); }

inline std::string Path(const QString& path) { return path.toStdString(); }

}  // namespace lumivale::gui
