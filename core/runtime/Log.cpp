#include "core/runtime/Log.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace vx::log {
namespace {

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const QString&)>& sink()
{
    static std::function<void(const QString&)> current;
    return current;
}

const char* label(Level level)
{
    switch (level) {
    case Level::Debug:
        return "DEBUG";
    case Level::Info:
        return "INFO";
    case Level::Warning:
        return "WARNING";
    case Level::Error:
        return "ERROR";
    }
    return "INFO";
}

void writeLine(const QString& line)
{
    std::lock_guard lock(sinkMutex());
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

bool Category::isEnabled() const
{
    // One Qt category per name, made on first use so that the rules read at start apply.
    static std::mutex mutex;
    static std::map<std::string_view, std::unique_ptr<QLoggingCategory>> categories;
    std::lock_guard lock(mutex);
    std::unique_ptr<QLoggingCategory>& category = categories[std::string_view(name_)];
    if (!category)
        category = std::make_unique<QLoggingCategory>(name_, QtInfoMsg);
    return category->isDebugEnabled();
}

void trace(const Category& category, const QString& line)
{
    if (category.isEnabled())
        writeLine(line);
}

void write(Level level, std::string_view typeName, const QString& message)
{
    writeLine(
        QStringLiteral("[%1] %2: %3")
            .arg(QLatin1String(label(level)), QString::fromUtf8(typeName.data(), qsizetype(typeName.size())), message));
}

void fatal(std::string_view typeName, const QString& message)
{
    const QByteArray bytes = QStringLiteral("[FATAL] %1: %2\n")
                                 .arg(QString::fromUtf8(typeName.data(), qsizetype(typeName.size())), message)
                                 .toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    std::abort();
}

void setSink(std::function<void(const QString&)> newSink)
{
    std::lock_guard lock(sinkMutex());
    sink() = std::move(newSink);
}

} // namespace vx::log
