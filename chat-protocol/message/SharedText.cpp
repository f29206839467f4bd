#include "chat-protocol/message/SharedText.h"

#include "core/json/Hasher.h"

#include <algorithm>
#include <cstring>

namespace vx {

SharedText::SharedText(QStringView text)
{
    append(text);
}

void SharedText::append(QStringView text)
{
    const qsizetype added = text.size();
    if (added == 0)
        return;
    const qsizetype newSize = size_ + added;
    qsizetype expected = size_;
    if (storage_ && newSize <= storage_->capacity && storage_->used.compare_exchange_strong(expected, newSize)) {
        std::memcpy(storage_->characters.get() + size_, text.utf16(), std::size_t(added) * sizeof(char16_t));
        size_ = newSize;
        return;
    }
    // Doubling keeps appends amortised constant; older copies keep the old storage alive.
    auto storage = std::make_shared<Storage>();
    storage->capacity = std::max<qsizetype>(newSize, std::max<qsizetype>(2 * size_, 16));
    storage->characters = std::make_unique_for_overwrite<char16_t[]>(std::size_t(storage->capacity));
    if (size_ > 0)
        std::memcpy(storage->characters.get(), storage_->characters.get(), std::size_t(size_) * sizeof(char16_t));
    std::memcpy(storage->characters.get() + size_, text.utf16(), std::size_t(added) * sizeof(char16_t));
    storage->used.store(newSize);
    storage_ = std::move(storage);
    size_ = newSize;
}

std::size_t hashValue(const SharedText& text) noexcept
{
    return hashValue(text.view());
}

} // namespace vx
