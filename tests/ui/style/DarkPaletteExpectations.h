#pragma once

#include "ui/style/Styles.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace vx::test {

// A light desktop's palette for the application while it lives; the one before comes back.
class LightApplicationPalette {
public:
    LightApplicationPalette() { QApplication::setPalette(QPalette(QColor(0xf0, 0xf0, 0xf0))); }
    ~LightApplicationPalette() { QApplication::setPalette(original_); }
    LightApplicationPalette(const LightApplicationPalette&) = delete;
    LightApplicationPalette& operator=(const LightApplicationPalette&) = delete;

private:
    const QPalette original_ = QApplication::palette();
};

// The window wears the one dark palette in the roles a window's contents use.
inline void expectTheOneDarkPalette(const QWidget& window)
{
    const QPalette expected = style::darkPalette();
    for (const auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text, QPalette::Button,
                            QPalette::ButtonText, QPalette::PlaceholderText, QPalette::Link, QPalette::Highlight}) {
        SCOPED_TRACE(int(role));
        EXPECT_EQ(window.palette().color(QPalette::Active, role).name(QColor::HexArgb),
                  expected.color(QPalette::Active, role).name(QColor::HexArgb));
    }
}

} // namespace vx::test
