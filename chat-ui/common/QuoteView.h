#pragma once

// Quoted text, such as the captured selection: the text in the secondary colour behind a thin
// brand bar, wrapped over as many lines as it needs, with an optional accessory (a button) at
// its top trailing corner, on a faint rounded card.

#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace vx::chatui {

class QuoteView : public QWidget {
    Q_OBJECT
public:
    // `buttonSlot` (may be null: the quote takes the whole width) is reparented into the view.
    explicit QuoteView(QString text, QWidget* buttonSlot = nullptr, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QWidget* buttonSlot() const { return buttonSlot_; }
    // Replaces the accessory; the previous one is deleted.
    void setButtonSlot(QWidget* buttonSlot);
    // The label that shows the quote (for hosts and tests that read its geometry).
    QLabel* quoteLabel() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyFont();

    QLabel* label_;
    QHBoxLayout* layout_;
    QPointer<QWidget> buttonSlot_;
};

} // namespace vx::chatui
