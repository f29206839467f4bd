#pragma once

// What the attributes of an element answer: values of every kind, geometry, error codes, and
// the result of a request that may fail.

#include "platform/accessibility/Element.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vx::a11y {

// Result codes of accessibility requests. The numbers are the ones the accessibility
// vocabulary of the product uses, so callers branch on them and logs show them as-is.
enum class ErrorCode : int {
    Success = 0,
    Failure = -25200,
    IllegalArgument = -25201,
    InvalidUIElement = -25202,
    InvalidUIElementObserver = -25203,
    CannotComplete = -25204,
    AttributeUnsupported = -25205,
    ActionUnsupported = -25206,
    NotificationUnsupported = -25207,
    NotImplemented = -25208,
    NotificationAlreadyRegistered = -25209,
    NotificationNotRegistered = -25210,
    APIDisabled = -25211,
    NoValue = -25212,
    ParameterizedAttributeUnsupported = -25213,
    NotEnoughPrecision = -25214,
};

// "AXError -25205 (attribute unsupported)": the printed form used in diagnostics.
QString describe(ErrorCode error);

// The geometric values an attribute can hold: screen points (y downwards), sizes,
// rectangles, and text ranges counted in UTF-16 code units.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

struct Range {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const Range&) const = default;
};

// What an accessibility request gives: a value, or the error code it failed with.
template <typename T>
class Result {
public:
    // A result without an answer (Failure); lets results be declared before they arrive.
    Result() = default;
    Result(T value) : value_(std::move(value)), error_(ErrorCode::Success) {}
    Result(ErrorCode error) : error_(error) { Q_ASSERT(error != ErrorCode::Success); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Success when there is a value.
    ErrorCode error() const { return error_; }

    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const& { return *value_; }
    const T* operator->() const { return &*value_; }

private:
    std::optional<T> value_;
    ErrorCode error_ = ErrorCode::Failure;
};

// The value of one attribute as it arrives from an element, already converted: text,
// numbers, Booleans, geometry, addresses, element handles, lists of values, or the error
// marker that a batch read puts in place of an attribute it could not read.
class Value {
public:
    enum class Kind { Text, Number, Boolean, Point, Size, Rect, Range, Url, Element, List, Error };

    Value(QString text) : data_(std::move(text)) {}
    Value(const char* text) : data_(QString::fromUtf8(text)) {}
    Value(double number) : data_(number) {}
    Value(int number) : data_(double(number)) {}
    Value(bool boolean) : data_(boolean) {}
    Value(Point point) : data_(point) {}
    Value(Size size) : data_(size) {}
    Value(Rect rect) : data_(rect) {}
    Value(Range range) : data_(range) {}
    Value(QUrl url) : data_(std::move(url)) {}
    Value(Element element) : data_(std::move(element)) {}
    Value(QList<Value> items) : data_(std::make_shared<const QList<Value>>(std::move(items))) {}
    Value(ErrorCode error) : data_(error) {}

    Kind kind() const { return Kind(data_.index()); }

    // Each gives the value when it is of that kind, else nothing.
    std::optional<QString> text() const { return get<QString>(); }
    std::optional<double> number() const { return get<double>(); }
    std::optional<bool> boolean() const { return get<bool>(); }
    std::optional<Point> point() const { return get<Point>(); }
    std::optional<Size> size() const { return get<Size>(); }
    std::optional<Rect> rect() const { return get<Rect>(); }
    std::optional<Range> range() const { return get<Range>(); }
    std::optional<QUrl> url() const { return get<QUrl>(); }
    std::optional<Element> element() const { return get<Element>(); }
    std::optional<QList<Value>> list() const;
    std::optional<ErrorCode> error() const { return get<ErrorCode>(); }

    bool operator==(const Value& other) const;

private:
    template <typename T>
    std::optional<T> get() const
    {
        if (const T* value = std::get_if<T>(&data_))
            return *value;
        return std::nullopt;
    }

    // In the order of Kind.
    std::variant<QString, double, bool, Point, Size, Rect, Range, QUrl, Element, std::shared_ptr<const QList<Value>>,
                 ErrorCode>
        data_;
};

} // namespace vx::a11y
