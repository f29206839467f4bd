#pragma once

// The composer's round button: a disc of `size` × zoom filled with `bg`, with the symbol `icon`
// in `fg` fitted into a square of iconScale × zoom × size at its centre. No bezel of its own.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>

namespace vx::chatui {

class CircularIconButton : public QAbstractButton {
    Q_OBJECT
public:
    CircularIconButton(qreal iconScale, QString icon, QColor fg, QColor bg, qreal size, std::function<void()> action,
                       QWidget* parent = nullptr);

    qreal iconScale() const { return iconScale_; }
    const QString& symbol() const { return icon_; }
    const QColor& foreground() const { return fg_; }
    const QColor& background() const { return bg_; }
    qreal baseSize() const { return size_; }
    // The side of the disc at the current zoom level.
    qreal diameter() const;

    void setSymbol(const QString& icon);
    void setForeground(const QColor& fg);
    void setBackground(const QColor& bg);
    void setAction(std::function<void()> action);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    qreal iconScale_;
    QString icon_;
    QColor fg_;
    QColor bg_;
    qreal size_;
    std::function<void()> action_;
};

} // namespace vx::chatui
