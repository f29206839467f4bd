#pragma once

// A capsule that names a source of the answer: a symbol and a one-line text that ends in an
// ellipsis when space runs out. Assistive technology reads "<axLabel>: <text>" with the whole
// text.

#include <QString>
#include <QWidget>

namespace vx::chatui {

class SourcePillView : public QWidget {
    Q_OBJECT
public:
    SourcePillView(QString systemImage, QString text, QString axLabel, QWidget* parent = nullptr);

    const QString& systemImage() const { return systemImage_; }
    const QString& text() const { return text_; }
    const QString& axLabel() const { return axLabel_; }
    // The text as drawn at the current width (elided).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    qreal symbolSide() const;
    QFont pillFont() const;

    QString systemImage_;
    QString text_;
    QString axLabel_;
};

} // namespace vx::chatui
