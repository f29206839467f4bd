#pragma once

#include "context/UIModel/ElementProperties.h"
#include "context/UIModel/Frame.h"
#include "core/json/Json.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx::UIModel {

// One node of a window's element tree as read at one moment.
struct Element {
    QString key;
    ElementProperties properties;
    // Relative to the top-left corner of the element's window.
    std::optional<Frame> frameInWindow;
    // The kept children, in the order the element reports them. An empty list and an absent
    // one are different values.
    std::optional<QList<Element>> children;
    // When it was read: milliseconds since the Unix epoch.
    qint64 timestamp = 0;

    Json toJSON() const;
    static Element fromJSON(const Json& value);

    bool operator==(const Element&) const = default;
};

std::size_t hashValue(const Element& element);
inline std::size_t qHash(const Element& element, std::size_t seed = 0) { return hashValue(element) ^ seed; }

} // namespace vx::UIModel
