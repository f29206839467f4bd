#include "tests/support/DesktopOpener.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdlib>

namespace vx::test {

FakeXdgOpen::FakeXdgOpen(int exitStatus, QObject* parent) : QObject(parent), oldPath_(qgetenv("PATH"))
{
    QDir(folder_.path()).mkpath(QStringLiteral("bin"));
    QFile script(folder_.filePath(QStringLiteral("bin/xdg-open")));
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(folder_.filePath(QStringLiteral("handed")))
                 + "'\nexit \"$(cat '" + QFile::encodeName(folder_.filePath(QStringLiteral("status"))) + "')\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    setExitStatus(exitStatus);
    qputenv("PATH", QFile::encodeName(binFolder()) + ':' + oldPath_);
    connect(&poller_, &QTimer::timeout, this, &FakeXdgOpen::poll);
    poller_.start(10);
}

FakeXdgOpen::~FakeXdgOpen()
{
    qputenv("PATH", oldPath_);
}

void FakeXdgOpen::setExitStatus(int status)
{
    QFile file(folder_.filePath(QStringLiteral("status")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QByteArray::number(status) + '\n');
}

void FakeXdgOpen::poll()
{
    QFile file(folder_.filePath(QStringLiteral("handed")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    file.seek(read_);
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            break; // the rest is still being written
        read_ += line.size();
        arguments_.append(QString::fromLocal8Bit(line.chopped(1)));
        Q_EMIT handed(arguments_.last());
    }
}

namespace {

// Character references in an attribute, read as a browser reads them.
QString unescaped(const QString& attribute)
{
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]+|#x[0-9a-fA-F]+|amp|quot|lt|gt|apos);"));
    QString result;
    qsizetype at = 0;
    auto it = reference.globalMatch(attribute);
    while (it.hasNext()) {
        const auto match = it.next();
        result += attribute.mid(at, match.capturedStart() - at);
        const QString name = match.captured(1);
        if (name.startsWith(QLatin1String("#x")))
            result += QChar(name.mid(2).toUInt(nullptr, 16));
        else if (name.startsWith(QLatin1Char('#')))
            result += QChar(name.mid(1).toUInt());
        else
            result += name == QLatin1String("amp")    ? QLatin1Char('&')
                      : name == QLatin1String("quot") ? QLatin1Char('"')
                      : name == QLatin1String("lt")   ? QLatin1Char('<')
                      : name == QLatin1String("gt")   ? QLatin1Char('>')
                                                      : QLatin1Char('\'');
        at = match.capturedEnd();
    }
    return result + attribute.mid(at);
}

} // namespace

std::optional<QUrl> followLocalPage(const QString& fileUrlOrPath)
{
    const QUrl given(fileUrlOrPath);
    QFile file(given.isLocalFile() ? given.toLocalFile() : fileUrlOrPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    static const QRegularExpression refresh(
        QStringLiteral(R"re(<meta\s+http-equiv\s*=\s*"refresh"\s+content\s*=\s*"\s*\d+\s*;\s*url\s*=\s*([^"]*)")re"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = refresh.match(QString::fromUtf8(file.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    const QString address = unescaped(match.captured(1)).trimmed();
    const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace vx::test
