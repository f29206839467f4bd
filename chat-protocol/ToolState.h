#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace vx {

// Where a tool call stands. The raw values are the JSON form.
enum class ToolState { inputStreaming, inputAvailable, outputAvailable, outputError };

QLatin1StringView rawValue(ToolState state) noexcept;
std::optional<ToolState> toolStateFromRawValue(QStringView raw) noexcept;
std::size_t hashValue(ToolState state) noexcept;

} // namespace vx
