#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace vx {

// A symbol drawn in one colour at a size in points, centred in its frame.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(QString symbol, int size, QColor color, QWidget* parent = nullptr);
    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int size_;
    QColor color_;
};

// The step header: a brand badge with a symbol, the title and a subtitle of at most two lines.
class OnboardingHeader : public QWidget {
    Q_OBJECT
public:
    OnboardingHeader(const QString& iconName, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QString iconName() const;
    QLabel* subtitleLabel() const { return subtitle_; }

private:
    SymbolView* icon_;
    QLabel* subtitle_;
};

// A bar 4 high along the full width: a faint track and a brand fill of min(width × progress,
// width), which moves to a new value without overshoot.
class OnboardingProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingProgressBar(double progress, QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return progress_; }
    // The width of the fill as drawn now.
    qreal fillWidth() const;
    QSize sizeHint() const override { return {100, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_;
    double shown_;
    QVariantAnimation* animation_;
};

// The brand call to action: the title and an arrow, black on brand; grey and inert when not
// enabled. It takes the keyboard when its step appears (unless something visible has it) and
// Return presses it, as a dialog's default button.
class OnboardingPrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    OnboardingPrimaryButton(const QString& title, bool enabled, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// "Back" with a chevron; without a way back it is invisible and inert but keeps its place.
class OnboardingBackButton : public QAbstractButton {
    Q_OBJECT
public:
    OnboardingBackButton(bool canGoBack, std::function<void()> action, QWidget* parent = nullptr);
    bool canGoBack() const { return canGoBack_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool canGoBack_;
};

// A card that confirms a finished action: a large symbol, a title, a subtitle and an optional
// button; at least 200 high.
class ActionCard : public QWidget {
    Q_OBJECT
public:
    struct Icon {
        QString name;
        QColor color;
    };
    struct Button {
        QString title;
        std::function<void()> action;
    };
    ActionCard(Icon icon, const QString& title, const QString& subtitle, std::optional<Button> button,
               QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A turning brand-coloured ring, at least 200 high.
class LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* spin_;
};

// A numbered instruction: the number in a ring 20 × 20 at the top, then the wrapping text.
class OnboardingNumberedItem : public QWidget {
    Q_OBJECT
public:
    OnboardingNumberedItem(int num, const QString& text, QWidget* parent = nullptr);
};

// A window-modal sheet 600 × 500: a header with the title and a close button over a scrolling
// column of the content. Closing it in any way reports presented(false) once.
class OnboardingDetailSheet : public QDialog {
    Q_OBJECT
public:
    OnboardingDetailSheet(const QString& title, QWidget* parent);
    // The column the content goes into (spacing 20, inset 24).
    QVBoxLayout* content() const { return content_; }
    QAbstractButton* closeButton() const { return close_; }

Q_SIGNALS:
    void presentedChanged(bool presented);

protected:
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;

private:
    QVBoxLayout* content_;
    QAbstractButton* close_;
};

} // namespace vx
