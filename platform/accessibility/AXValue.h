#pragma once

#include "platform/accessibility/AXElement.h"
#include "platform/accessibility/AXError.h"
#include "platform/accessibility/AXGeometry.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

namespace vx {

// The value of one attribute as it arrives from an element, already converted: text,
// numbers, Booleans, geometry, addresses, element handles, lists of values, or the error
// marker that a batch read puts in place of an attribute it could not read.
class AXValue {
public:
    enum class Kind { Text, Number, Boolean, Point, Size, Rect, Range, Url, Element, List, Error };

    AXValue(QString text) : data_(std::move(text)) {}
    AXValue(const char* text) : data_(QString::fromUtf8(text)) {}
    AXValue(double number) : data_(number) {}
    AXValue(int number) : data_(double(number)) {}
    AXValue(bool boolean) : data_(boolean) {}
    AXValue(AXPoint point) : data_(point) {}
    AXValue(AXSize size) : data_(size) {}
    AXValue(AXRect rect) : data_(rect) {}
    AXValue(AXRange range) : data_(range) {}
    AXValue(QUrl url) : data_(std::move(url)) {}
    AXValue(AXElement element) : data_(std::move(element)) {}
    AXValue(QList<AXValue> items) : data_(std::make_shared<const QList<AXValue>>(std::move(items))) {}
    AXValue(AXError error) : data_(error) {}

    Kind kind() const { return Kind(data_.index()); }

    // Each gives the value when it is of that kind, else nothing.
    std::optional<QString> text() const { return get<QString>(); }
    std::optional<double> number() const { return get<double>(); }
    std::optional<bool> boolean() const { return get<bool>(); }
    std::optional<AXPoint> point() const { return get<AXPoint>(); }
    std::optional<AXSize> size() const { return get<AXSize>(); }
    std::optional<AXRect> rect() const { return get<AXRect>(); }
    std::optional<AXRange> range() const { return get<AXRange>(); }
    std::optional<QUrl> url() const { return get<QUrl>(); }
    std::optional<AXElement> element() const { return get<AXElement>(); }
    std::optional<QList<AXValue>> list() const;
    std::optional<AXError> error() const { return get<AXError>(); }

    bool operator==(const AXValue& other) const;

private:
    template <typename T>
    std::optional<T> get() const
    {
        if (const T* value = std::get_if<T>(&data_))
            return *value;
        return std::nullopt;
    }

    // In the order of Kind.
    std::variant<QString, double, bool, AXPoint, AXSize, AXRect, AXRange, QUrl, AXElement,
                 std::shared_ptr<const QList<AXValue>>, AXError>
        data_;
};

} // namespace vx
