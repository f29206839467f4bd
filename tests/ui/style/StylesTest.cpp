#include "ui/style/Styles.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace vx;

namespace {

struct HexCase {
    const char16_t* text;
    int red, green, blue, alpha;
};

} // namespace

TEST(ColorFromHexString, ReadsLikeThePlatformScanner)
{
    const HexCase cases[] = {
        {u"FD725A", 253, 114, 90, 255},
        {u"#FD725A", 253, 114, 90, 255},
        {u"  #FD725A \n", 253, 114, 90, 255},
        {u"FD725A80", 253, 114, 90, 128},
        {u"#FD725A80", 253, 114, 90, 128},
        {u"#FFF", 0, 15, 255, 255},      // no shorthand
        {u"#1234567", 1, 35, 69, 103},   // eight characters with the "#": alpha form
        {u"FD725A-ab", 0, 253, 114, 90}, // the digits, then the whole length decides
        {u"", 0, 0, 0, 255},
        {u"#", 0, 0, 0, 255},
        {u"zz00", 0, 0, 0, 255},
        {u"0xFD725A", 253, 114, 90, 255}, // "0x" skipped; eight characters, alpha form below
        {u"0x5A", 0, 0, 90, 255},
        {u"##5892F7", 88, 146, 247, 255},            // every leading "#" skipped; eight characters
        {u"FFFFFFFFFFFFFFFFFF", 255, 255, 255, 255}, // past 64 bits: all ones
        {u"0x", 0, 0, 0, 255},                       // the "0" is the number
    };
    for (const HexCase& c : cases) {
        const QColor color = style::colorFromHexString(QStringView(c.text));
        const QString text = QString::fromUtf16(c.text);
        // "0xFD725A" and "##5892F7" have eight characters, so they read in the alpha form.
        if (text == QLatin1String("0xFD725A")) {
            EXPECT_EQ(color, QColor(0, 253, 114, 90)) << text.toStdString();
            continue;
        }
        if (text == QLatin1String("##5892F7")) {
            EXPECT_EQ(color, QColor(0, 88, 146, 247)) << text.toStdString();
            continue;
        }
        EXPECT_EQ(color, QColor(c.red, c.green, c.blue, c.alpha)) << text.toStdString();
    }
}

TEST(ColorFromHexString, CountsCharactersAsTheUserSeesThem)
{
    // Eight UTF-16 units but seven characters (an "e" with a combining accent): the digits
    // FD725AE, read without opacity.
    EXPECT_EQ(style::colorFromHexString(u"FD725Ae\u0301"), QColor(0xD7, 0x25, 0xAE));
}

TEST(Styles, BrandValuesAndFonts)
{
    EXPECT_EQ(style::brand(), QColor(253, 114, 90));
    EXPECT_EQ(style::brandSecondary(), QColor(88, 146, 247));
    EXPECT_EQ(style::brandTitle().pixelSize(), 36);
    EXPECT_EQ(style::brandHeadline().pixelSize(), 24);
    EXPECT_EQ(style::brandBody().pixelSize(), 16);
    EXPECT_EQ(style::brandTitle().weight(), QFont::DemiBold);
    EXPECT_EQ(style::brandBody().weight(), QFont::Normal);

    const QLinearGradient ltr = style::softCardBorderGradient(QRectF(0, 0, 10, 20));
    EXPECT_EQ(ltr.start(), QPointF(0, 0));
    EXPECT_EQ(ltr.finalStop(), QPointF(10, 20));
    ASSERT_EQ(ltr.stops().size(), 3);
    EXPECT_NEAR(ltr.stops()[1].second.alphaF(), 0.2, 0.01);
    const QLinearGradient rtl = style::brandGradient(QRectF(0, 0, 10, 20), Qt::RightToLeft);
    EXPECT_EQ(rtl.start(), QPointF(10, 0));
    EXPECT_EQ(rtl.finalStop(), QPointF(0, 20));
}

// A named colour's opacity multiplies its own, and a style sheet reads it back the same.
TEST(Styles, NamedColoursTakeOpacityAndGoIntoStyleSheets)
{
    struct Case {
        const char* name;
        QColor color;
        QColor expected;
    };
    const Case cases[] = {
        {"secondary text", style::textSecondary(), QColor(255, 255, 255, 140)},
        {"secondary text at 0.2", style::textSecondary(0.2), QColor(255, 255, 255, 28)},
        {"danger at 0.15", style::danger(0.15), QColor(255, 69, 58, 38)},
        {"separator", style::separator(), QColor(255, 255, 255, 26)},
        {"shade beyond one", style::shade(2.0), QColor(0, 0, 0)},
        {"brand at 0.8", style::brand(0.8), QColor(253, 114, 90, 204)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.color.rgba(), c.expected.rgba());
        const QString sheet = style::styleSheetColor(c.color);
        EXPECT_EQ(sheet, QStringLiteral("rgba(%1, %2, %3, %4)")
                             .arg(c.expected.red())
                             .arg(c.expected.green())
                             .arg(c.expected.blue())
                             .arg(c.expected.alpha()));
    }

    // A style sheet's colour paints as the named colour does.
    QWidget widget;
    widget.setAttribute(Qt::WA_StyledBackground);
    widget.setStyleSheet(QStringLiteral("QWidget { background: %1; }").arg(style::styleSheetColor(style::danger())));
    widget.resize(8, 8);
    EXPECT_EQ(widget.grab().toImage().pixelColor(4, 4), style::danger());
}

TEST(Logomark, TrayImagesAreOneColourAndThePausedOneCarriesBars)
{
    const QColor text(235, 235, 235);
    const QImage plain = style::logomarkTemplateImage(22, text);
    ASSERT_EQ(plain.size(), QSize(22, 22));
    int opaque = 0;
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 22; ++x) {
            const QColor pixel = plain.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++opaque;
                EXPECT_EQ(pixel.rgb(), text.rgb());
            }
        }
    }
    EXPECT_GT(opaque, 20); // something was drawn

    const QImage paused = style::pausedLogomarkTemplateImage(22, text);
    // The bars: x 0-1 and 4.5-6.5, the bottom six rows, fully opaque.
    EXPECT_EQ(paused.pixelColor(0, 21).alpha(), 255);
    EXPECT_EQ(paused.pixelColor(1, 16).alpha(), 255);
    EXPECT_EQ(paused.pixelColor(5, 18).alpha(), 255);
    EXPECT_EQ(paused.pixelColor(0, 15).alpha() < 255, true);
    EXPECT_EQ(paused.pixelColor(3, 20).alpha() < 128, true); // the gap between the bars
    // Elsewhere at most 0.4 of the plain image's opacity.
    EXPECT_LE(paused.pixelColor(11, 8).alpha(), qRound(0.4 * 255) + 1);
}

TEST(Styles, ContrastAndReadableText)
{
    struct Case {
        QColor first, second;
        double ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x58, 0x92, 0xf7), Qt::black, 6.87},
        {QColor(0x3a, 0x3a, 0x3c), QColor(0x1c, 0x1c, 0x1e), 1.50},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(style::contrastRatio(c.first, c.second), c.ratio, 0.01) << c.first.name().toStdString();
        EXPECT_NEAR(style::contrastRatio(c.second, c.first), c.ratio, 0.01);
    }
    // Every grey and a few hues: the chosen text always passes 4.5:1.
    for (int level = 0; level < 256; level += 5) {
        for (const QColor& background : {QColor(level, level, level), QColor(level, 0x80, 255 - level)})
            EXPECT_GE(style::contrastRatio(style::readableTextColor(background), background), 4.5)
                << background.name().toStdString();
    }

    // A translucent highlight counts over the base; the text is chosen per group.
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(255, 255, 255, 128));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::HighlightedText, QColor(0x1c, 0x1c, 0x1e));
    style::makeSelectionReadable(palette);
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight).alpha(), 255);
    EXPECT_NEAR(palette.color(QPalette::Active, QPalette::Highlight).redF(), 0.5, 0.01);
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::black));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));
}
