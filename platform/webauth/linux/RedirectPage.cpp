#include "platform/webauth/linux/RedirectPage.h"

#include <QDir>

namespace vx {

RedirectPage::RedirectPage(const QString& folder) : file_(QDir(folder).filePath(QStringLiteral("page-XXXXXX.html"))) {}

std::unique_ptr<RedirectPage> RedirectPage::make(const QUrl& target, const QString& folder)
{
    if (folder.isEmpty() || !target.isValid())
        return nullptr;
    std::unique_ptr<RedirectPage> page(new RedirectPage(folder));
    // QTemporaryFile makes a new file (never an existing one or a link) readable by its owner alone.
    if (!page->file_.open() || !page->file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return nullptr;
    const QByteArray text = html(target);
    if (page->file_.write(text) != text.size() || !page->file_.flush())
        return nullptr;
    page->file_.close();
    return page;
}

QByteArray RedirectPage::html(const QUrl& target)
{
    const QByteArray address = QString::fromLatin1(target.toEncoded(QUrl::FullyEncoded)).toHtmlEscaped().toLatin1();
    return "<!doctype html>\n<html><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"refresh\" content=\"0;url="
           + address
           + "\">\n"
             "<title>Vextaro</title></head>\n"
             "<body><p><a href=\""
           + address + "\">Continue</a></p></body></html>\n";
}

} // namespace vx
