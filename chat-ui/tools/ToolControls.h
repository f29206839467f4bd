#pragma once

// The controls inside a tool part view: wrapped plain text, the "Allow" split button with its
// menu of standing approvals, and the edit's review (the found text, its replacement, "Deny"
// and "Apply Edit").

#include "tools/patch/ParsedPatch.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QMenu;
class QPushButton;
class QTextLayout;

namespace vx::chatui {

// Plain text (never read as rich text) that wraps at word boundaries and, where a word is
// longer than the line, anywhere, so long paths and code never run out of the view. Line
// breaks are kept. With a background, the background hugs the text and `insets` lie inside
// it. Empty text still takes one line.
class ToolText : public QLabel {
    Q_OBJECT
public:
    explicit ToolText(QWidget* parent = nullptr);

    void setTextColor(const QColor& color);
    QColor textColor() const { return textColor_; }
    void setBackground(const QColor& color, const QMargins& insets);
    QColor backgroundColor() const { return background_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The width the laid-out text (and its insets) takes when given `width`.
    int usedWidth(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out at `width` (insets excluded) into `layout`; the widest line's width and
    // the height.
    QSizeF layOut(qreal width, QTextLayout& layout) const;

    QColor textColor_;
    QColor background_ = Qt::transparent;
    QMargins insets_;
};

// One choice offered for a pending request. `answer` answers the request it was made for and
// does nothing once that request is gone or replaced.
struct ApprovalItem {
    QString label;
    bool isDenial = false;
    std::function<void()> answer;
};

// "Allow" as a split button: a click on the title answers with `primary` (allow once), the
// arrow opens the other choices, with a separator before "Deny".
class AllowMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit AllowMenuButton(QWidget* parent = nullptr);

    // Offers `items` for the request `identity`; rebuilds the menu only when something changed.
    void setChoices(const void* identity, ApprovalItem primary, QList<ApprovalItem> items);
    // The labels of the menu as they read, "" standing for the separator.
    QStringList menuLabels() const;

private:
    const void* identity_ = nullptr;
    QStringList labels_;
    ApprovalItem primary_;
};

// The found text above its replacement, monospaced, red and green on faint fills.
class DiffView : public QWidget {
    Q_OBJECT
public:
    explicit DiffView(QWidget* parent = nullptr);
    void setPatch(const patch::ParsedPatch& patch);
    ToolText* searchText() const { return search_; }
    ToolText* replaceText() const { return replace_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolText* search_;
    ToolText* replace_;
};

// "Deny" and "Apply Edit" for one pending edit.
class ApprovalView : public QWidget {
    Q_OBJECT
public:
    explicit ApprovalView(QWidget* parent = nullptr);
    void setAnswers(std::function<void()> deny, std::function<void()> apply);
    QPushButton* denyButton() const { return deny_; }
    QPushButton* applyButton() const { return apply_; }

private:
    QPushButton* deny_;
    QPushButton* apply_;
    std::function<void()> onDeny_;
    std::function<void()> onApply_;
};

} // namespace vx::chatui
