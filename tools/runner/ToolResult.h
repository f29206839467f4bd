#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace vx {

// The outcome of one client tool run: the tool's output payload, or the text the server
// receives as "errorText". Tools never throw to the runner; they answer one of these.
template <typename Output>
class ToolResult {
public:
    static ToolResult success(Output output) { return ToolResult(std::in_place_index<0>, std::move(output)); }
    static ToolResult failure(QString message) { return ToolResult(std::in_place_index<1>, std::move(message)); }

    bool isSuccess() const { return value_.index() == 0; }
    const Output* output() const { return std::get_if<0>(&value_); }
    const QString* failureText() const { return std::get_if<1>(&value_); }

private:
    template <std::size_t I, typename V>
    ToolResult(std::in_place_index_t<I> index, V&& value) : value_(index, std::forward<V>(value))
    {
    }
    std::variant<Output, QString> value_;
};

} // namespace vx
