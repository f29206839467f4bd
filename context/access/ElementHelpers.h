#pragma once

#include "platform/accessibility/Accessibility.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace vx {

// The key under which an application, window or element is known while its process lives:
// an application's bundle identifier; for a window, the process id and process start in
// upper-case base 36 and the window number in decimal ("YA-GQLL7VDGZK-4711"); for other
// elements the element's own part (a11y::Element::keyComponent, which sorts siblings in their
// order) in place of the window number. Nothing for an
// element whose role is unknown or unreadable, or when a part cannot be read. Never logs.
QCoro::Task<std::optional<QString>> elementStableKey(a11y::Element element,
                                                     Accessibility& accessibility = Accessibility::shared());
// The same key for an element whose role was read already (nothing for no role).
QCoro::Task<std::optional<QString>> elementStableKey(a11y::Element element, std::optional<QString> role,
                                                     Accessibility& accessibility);
// The process parts of the keys made so far, by process id. A walk over one window holds one:
// the start of the process is read once for the walk rather than once per element (the
// process lives while its elements are read, so its id stands for the same start).
using ProcessKeys = QHash<qint32, QString>;
QCoro::Task<std::optional<QString>> elementStableKey(a11y::Element element, std::optional<QString> role,
                                                     Accessibility& accessibility, ProcessKeys* known);

// The key elementStableKey gives the window with that number of a process. Throws PosixError
// when the start of the process cannot be read.
QString windowStableKey(qint32 processIdentifier, quint32 windowNumber,
                        Accessibility& accessibility = Accessibility::shared());

// The start of a process in microseconds since the Unix epoch. Throws PosixError.
quint64 processStartTime(qint32 processIdentifier, Accessibility& accessibility = Accessibility::shared());

// The on-screen rectangle of an element, from its position and size read together.
QCoro::Task<std::optional<a11y::Rect>> elementFrame(a11y::Element element,
                                                    Accessibility& accessibility = Accessibility::shared());

// Upper-case base 36 without leading zeros, as in the keys.
QString base36(quint64 number);

} // namespace vx
