#pragma once

// The accessibility model: applications, windows and elements as read at one moment, with
// their JSON forms. Plain values, shared by the UI monitor, the selection context, the window
// list and the element patch.

#include "core/json/Json.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx::json {
class Decoder;
}

namespace vx::UIModel {

// A rectangle in points, y growing downwards from the top-left corner of the main display.
struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Json toJson() const;
    static Frame decode(const json::Decoder& decoder);

    // Compared as floating-point numbers: 0 equals -0, a NaN equals nothing.
    bool operator==(const Frame&) const = default;
};

// The accessibility properties of one element; every field is absent when the element does
// not report it.
struct ElementProperties {
    std::optional<QString> role;
    std::optional<QString> subrole;
    std::optional<QString> identifier;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> help;
    std::optional<QString> value;
    std::optional<QString> placeholder;
    std::optional<QString> label;
    std::optional<QString> roleDesc;
    std::optional<bool> isEnabled;

    Json toJson() const;
    static ElementProperties decode(const json::Decoder& decoder);

    bool operator==(const ElementProperties&) const = default;
};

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
    // Part of what its window shows but scrolled out of view (a page's text below the fold).
    bool isOffscreen = false;

    Json toJson() const;
    static Element decode(const json::Decoder& decoder);

    bool operator==(const Element&) const = default;
};

// One window as read at one moment.
struct Window {
    QString key;
    std::optional<QString> documentUri;
    std::optional<QString> title;
    // In global screen coordinates.
    std::optional<Frame> frameInScreen;
    qint64 timestamp = 0;

    Json toJson() const;
    static Window decode(const json::Decoder& decoder);

    bool operator==(const Window&) const = default;
};

// One running application as read at one moment; its key is its bundle identifier.
struct Application {
    QString key;
    std::optional<QString> bundleId;
    std::optional<QString> name;
    qint64 timestamp = 0;

    Json toJson() const;
    static Application decode(const json::Decoder& decoder);

    bool operator==(const Application&) const = default;
};

std::size_t hashValue(const Frame& frame);
std::size_t hashValue(const ElementProperties& properties);
std::size_t hashValue(const Element& element);
std::size_t hashValue(const Window& window);
std::size_t hashValue(const Application& application);

inline std::size_t qHash(const Frame& frame, std::size_t seed = 0)
{
    return hashValue(frame) ^ seed;
}
inline std::size_t qHash(const ElementProperties& properties, std::size_t seed = 0)
{
    return hashValue(properties) ^ seed;
}
inline std::size_t qHash(const Element& element, std::size_t seed = 0)
{
    return hashValue(element) ^ seed;
}
inline std::size_t qHash(const Window& window, std::size_t seed = 0)
{
    return hashValue(window) ^ seed;
}
inline std::size_t qHash(const Application& application, std::size_t seed = 0)
{
    return hashValue(application) ^ seed;
}

} // namespace vx::UIModel
