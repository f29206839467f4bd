#pragma once

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace vx {

// The text of a text or reasoning part. Copies share storage, and appending to a copy whose
// end is the end of the storage writes in place, so a streamed answer grows by its deltas
// only, however many snapshots of the message are alive. Copies stay independent values:
// appending to an older copy moves it to storage of its own. Safe to hand copies to other
// threads; one value is not to be changed from two threads at once.
class SharedText {
public:
    SharedText() = default;
    SharedText(QStringView text);
    SharedText(const QString& text) : SharedText(QStringView(text)) {}
    SharedText(const char16_t* text) : SharedText(QStringView(text)) {}
    SharedText(const SharedText&) = default;
    SharedText& operator=(const SharedText&) = default;
    SharedText(SharedText&& other) noexcept : storage_(std::move(other.storage_)), size_(std::exchange(other.size_, 0)) {}
    SharedText& operator=(SharedText&& other) noexcept
    {
        storage_ = std::move(other.storage_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    void append(QStringView text);

    QStringView view() const noexcept { return storage_ ? QStringView(storage_->characters.get(), size_) : QStringView(); }
    QString toString() const { return view().toString(); }
    qsizetype size() const noexcept { return size_; }
    bool isEmpty() const noexcept { return size_ == 0; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const SharedText& a, QStringView b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const QString& b) noexcept { return a.view() == QStringView(b); }
    friend bool operator==(const SharedText& a, const char16_t* b) noexcept { return a.view() == QStringView(b); }

private:
    struct Storage {
        std::unique_ptr<char16_t[]> characters;
        qsizetype capacity = 0;
        // How far some copy has written; only the copy whose size equals it may write on.
        std::atomic<qsizetype> used{0};
    };

    std::shared_ptr<Storage> storage_;
    qsizetype size_ = 0;
};

std::size_t hashValue(const SharedText& text) noexcept;

} // namespace vx
