// The symbol table: every name the views use has a drawing of its own, drawn in the colour asked
// for; the icon theme's one-colour icons come first and its full-colour ones never.

#include "ui/symbols/SymbolIcons.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>

using namespace vx;

namespace {

// The contents of the string literals in C++ source, comments left out.
QStringList stringLiterals(const QString& source)
{
    QStringList literals;
    qsizetype i = 0;
    const qsizetype n = source.size();
    while (i < n) {
        const QChar c = source[i];
        if (c == u'/' && i + 1 < n && source[i + 1] == u'/') {
            while (i < n && source[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && source[i + 1] == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'"' || c == u'\'') {
            QString text;
            ++i;
            while (i < n && source[i] != c) {
                // An escape stays in the text, so "\n" is no name.
                if (source[i] == u'\\' && i + 1 < n)
                    text += source[i++];
                text += source[i++];
            }
            ++i;
            if (c == u'"')
                literals.append(text);
        } else {
            ++i;
        }
    }
    return literals;
}

// Words of a symbol name's shape in the views' sources that name something else: window
// identifiers, object names, the edit actions' keys, a file name, a token claim, link schemes.
const QSet<QString> otherWords = {
    QStringLiteral("onboarding"), QStringLiteral("settings"), QStringLiteral("download"), QStringLiteral("undo"),
    QStringLiteral("redo"),       QStringLiteral("cut"),      QStringLiteral("copy"),     QStringLiteral("paste"),
    QStringLiteral("scanning"),   QStringLiteral("advanced"), QStringLiteral("address"),  QStringLiteral("sub"),
    QStringLiteral("http"),       QStringLiteral("https"),    QStringLiteral("mailto"),
};

// Every literal of a symbol name's shape ("doc.text", "hammer") in the modules that draw
// symbols, with where it was found.
QHash<QString, QString> symbolShapedLiterals()
{
    static const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9]*(\\.[a-z0-9]+)*$"));
    QHash<QString, QString> found;
    const QString root = QStringLiteral(VX_SOURCE_DIR);
    for (const char* module : {"ui", "chat-ui", "onboarding", "settings"}) {
        QDirIterator files(root + u'/' + QLatin1String(module), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QStringLiteral("/ui/symbols/")))
                continue;
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            for (const QString& literal : stringLiterals(QString::fromUtf8(file.readAll()))) {
                if (shape.match(literal).hasMatch())
                    found.insert(literal, path.mid(root.size() + 1));
            }
        }
    }
    return found;
}

// Themes made for a test; the machine's own are out of reach while it lives.
class Themes {
public:
    Themes()
    {
        savedPaths_ = QIcon::themeSearchPaths();
        savedName_ = QIcon::themeName();
        savedFallback_ = QIcon::fallbackThemeName();
        QIcon::setThemeSearchPaths({folder_.path()});
        QIcon::setFallbackThemeName(QString());
        QIcon::setThemeName(QStringLiteral("vx-none"));
    }
    ~Themes()
    {
        QIcon::setThemeSearchPaths(savedPaths_);
        QIcon::setFallbackThemeName(savedFallback_);
        QIcon::setThemeName(savedName_);
    }

    // A theme with the given folders and files (relative path to contents).
    void add(const QString& name, const QString& inherits, const QHash<QString, QByteArray>& files)
    {
        const QString base = folder_.filePath(name);
        QStringList directories;
        QByteArray sections;
        for (auto file = files.begin(); file != files.end(); ++file) {
            const QString directory = file.key().section(u'/', 0, -2);
            if (!directories.contains(directory)) {
                directories.append(directory);
                const bool scalable = directory.startsWith(QStringLiteral("scalable"));
                sections += "[" + directory.toUtf8()
                            + "]\nSize=16\nType=" + (scalable ? "Scalable\nMinSize=8\nMaxSize=512\n\n" : "Fixed\n\n");
            }
            QDir().mkpath(base + u'/' + directory);
            QFile out(base + u'/' + file.key());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(file.value());
        }
        QFile index(base + QStringLiteral("/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=" + name.toUtf8() + "\nComment=A test theme\n");
        if (!inherits.isEmpty())
            index.write("Inherits=" + inherits.toUtf8() + "\n");
        index.write("Directories=" + directories.join(u',').toUtf8() + "\n\n" + sections);
    }
    void use(const QString& name) { QIcon::setThemeName(name); }

private:
    QTemporaryDir folder_;
    QStringList savedPaths_;
    QString savedName_, savedFallback_;
};

QImage drawn(const QString& symbol, const QColor& color = Qt::white, int size = 32)
{
    return symbols::tinted(symbol, size, color).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The share of the square's pixels that are more than half opaque.
double coverage(const QImage& image)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 127;
    return double(covered) / (image.width() * image.height());
}

const QByteArray fullSquareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" width="16" height="16"><rect width="16" height="16" fill="#bebebe"/></svg>)";

QByteArray fullColourPng()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(SymbolIcons, TheTableNamesEverySymbolTheViewsUseAndNoOther)
{
    const QHash<QString, QString> literals = symbolShapedLiterals();
    const QStringList& names = symbols::names();
    for (auto literal = literals.begin(); literal != literals.end(); ++literal) {
        if (otherWords.contains(literal.key()))
            continue;
        EXPECT_TRUE(names.contains(literal.key()))
            << '"' << literal.key().toStdString() << "\" in " << literal.value().toStdString()
            << " has no drawing: add it to the table in ui/symbols with icons/" << literal.key().toStdString()
            << ".svg (or, if it names something else, to otherWords here)";
    }
    for (const QString& name : names)
        EXPECT_TRUE(literals.contains(name)) << name.toStdString() << " is in the table but no view uses it";
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "a name is in the table twice";
}

TEST(SymbolIcons, EveryNameHasADrawingOfItsOwn)
{
    Themes noTheme;
    QHash<QByteArray, QString> seen;
    for (const QString& name : symbols::names()) {
        SCOPED_TRACE(name.toStdString());
        QSvgRenderer bundled(QStringLiteral(":/vextaro/symbols/icons/") + name + QStringLiteral(".svg"));
        EXPECT_TRUE(bundled.isValid());
        const QImage image = drawn(name);
        ASSERT_EQ(image.size(), QSize(32, 32));
        // Something is drawn, and not a filled square or a dot.
        EXPECT_GT(coverage(image), 0.04);
        EXPECT_LT(coverage(image), 0.8);
        // No two names share a drawing: a stand-in mark drawn for several names would.
        const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(seen.contains(pixels)) << "drawn like " << seen.value(pixels).toStdString();
        seen.insert(pixels, name);
    }
}

TEST(SymbolIcons, TintingFollowsTheColourAndTheRatio)
{
    Themes noTheme;
    const QColor colours[] = {Qt::red, QColor(0x34, 0xc7, 0x59), Qt::black, QColor(0, 0, 255, 128)};
    for (const QString& name : symbols::names()) {
        for (const QColor& colour : colours) {
            SCOPED_TRACE(name.toStdString() + " " + colour.name(QColor::HexArgb).toStdString());
            const QImage image = drawn(name, colour, 16);
            int strongest = 0;
            int off = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    strongest = std::max(strongest, qAlpha(pixel));
                    // Edges are antialiased: their colour is read back from fewer bits.
                    if (qAlpha(pixel) * 2 >= colour.alpha()
                        && (std::abs(qRed(pixel) - colour.red()) > 2 || std::abs(qGreen(pixel) - colour.green()) > 2
                            || std::abs(qBlue(pixel) - colour.blue()) > 2))
                        ++off;
                }
            EXPECT_EQ(off, 0);
            EXPECT_LE(strongest, colour.alpha());
            EXPECT_GE(strongest * 4, colour.alpha() * 3);
        }
    }
    const QPixmap sharp = symbols::tinted(QStringLiteral("arrow.right"), 14, Qt::black, 2.0);
    EXPECT_EQ(sharp.size(), QSize(28, 28));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(14, 14));
    // A name without a drawing draws nothing, rather than a stand-in.
    const QImage unknown = drawn(QStringLiteral("no.such.symbol"));
    EXPECT_EQ(unknown.size(), QSize(32, 32));
    EXPECT_EQ(coverage(unknown), 0.0);
}

TEST(SymbolIcons, IconsDrawInTheirColourAtTheSizeAsked)
{
    Themes noTheme;
    const QIcon icon = symbols::icon(QStringLiteral("plus"), Qt::red);
    ASSERT_FALSE(icon.isNull());
    for (const int side : {12, 16, 24, 48}) {
        const QImage image = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), QSize(side, side));
        EXPECT_GT(qAlpha(image.pixel(side / 2, side / 2)), 127) << side;
        EXPECT_EQ(qRgb(qRed(image.pixel(side / 2, side / 2)), 0, 0), image.pixel(side / 2, side / 2) | 0xff000000) << side;
    }
    const QImage sharp = icon.pixmap(QSize(16, 16), 2.0).toImage();
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    const QImage disabled = icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qRed(disabled.pixel(12, 12)), 255);
    EXPECT_NEAR(qAlpha(disabled.pixel(12, 12)), 102, 1);
    // Selected rows draw it in their highlighted text's colour, when there is one.
    EXPECT_EQ(icon.pixmap(QSize(24, 24), QIcon::Selected).toImage().pixelColor(12, 12), QColor(Qt::red));
    const QIcon listed = symbols::icon(QStringLiteral("plus"), Qt::white, Qt::black);
    EXPECT_EQ(listed.pixmap(QSize(24, 24), QIcon::Selected).toImage().pixelColor(12, 12), QColor(Qt::black));
    EXPECT_EQ(listed.pixmap(QSize(24, 24)).toImage().pixelColor(12, 12), QColor(Qt::white));
}

TEST(SymbolIcons, TheThemesOneColourIconsComeFirstAndItsFullColourOnesNever)
{
    Themes themes;
    QHash<QString, QImage> ownDrawings;
    for (const char* name : {"chevron.left", "trash", "folder", "hammer", "doc.text"})
        ownDrawings.insert(QString::fromLatin1(name), drawn(QString::fromLatin1(name)));

    themes.add(QStringLiteral("vx-parent"), {},
               {{QStringLiteral("scalable/places/user-trash-symbolic.svg"), fullSquareSvg}});
    themes.add(QStringLiteral("vx-desktop"), QStringLiteral("vx-parent"),
               {{QStringLiteral("scalable/actions/go-previous-symbolic.svg"), fullSquareSvg},
                // Full-colour icons only: Qt's own lookup would take them for the symbolic ones.
                {QStringLiteral("16x16/places/folder.png"), fullColourPng()},
                {QStringLiteral("16x16/mimetypes/text-x-generic.png"), fullColourPng()},
                // A symbol without a freedesktop name keeps our drawing whatever the theme has.
                {QStringLiteral("scalable/actions/hammer-symbolic.svg"), fullSquareSvg}});
    themes.use(QStringLiteral("vx-desktop"));

    struct Case {
        const char* symbol;
        bool fromTheme;
    };
    const Case cases[] = {
        {"chevron.left", true}, // go-previous-symbolic
        {"trash", true},        // user-trash-symbolic, from the theme it inherits
        {"folder", false},      // only a full-colour folder
        {"doc.text", false},    // only a full-colour text-x-generic
        {"hammer", false},
    };
    for (const Case& c : cases) {
        const QString symbol = QString::fromLatin1(c.symbol);
        SCOPED_TRACE(c.symbol);
        const QImage image = drawn(symbol, Qt::red);
        if (c.fromTheme) {
            EXPECT_EQ(coverage(image), 1.0);
            EXPECT_EQ(image.pixelColor(16, 16), QColor(Qt::red));
        } else {
            EXPECT_EQ(image.convertToFormat(QImage::Format_Alpha8),
                      ownDrawings.value(symbol).convertToFormat(QImage::Format_Alpha8));
        }
    }

    // Back to no theme: our drawings again, not remembered theme ones.
    themes.use(QStringLiteral("vx-none"));
    EXPECT_EQ(drawn(QStringLiteral("chevron.left")), ownDrawings.value(QStringLiteral("chevron.left")));
}
