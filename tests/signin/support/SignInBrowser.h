#pragma once

#include <QCoroTask>
#include <QUrl>

#include <optional>

namespace vx::test {

// Plays the browser against the fake identity provider: fetches a page without following
// redirects and gives the address of its redirect (the "Location" of a 3xx answer).
QCoro::Task<std::optional<QUrl>> fetchRedirect(QUrl page);

} // namespace vx::test
