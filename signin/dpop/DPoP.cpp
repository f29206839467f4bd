#include "signin/dpop/DPoP.h"

#include "signin/PelorinAPIError.h"
#include "signin/SdkSerialQueue.h"

namespace vx {
namespace {

// Touched only on the package's serial queue.
std::optional<QString>& storedNonce()
{
    static std::optional<QString> nonce;
    return nonce;
}

} // namespace

void DPoP::captureNonce(const HttpResponse* response)
{
    if (!response)
        return;
    const auto header = response->header("DPoP-Nonce");
    if (!header)
        return;
    const QString value = QString::fromUtf8(*header);
    sdkSerialQueue().runBlocking([&] { storedNonce() = value; });
}

std::optional<QString> DPoP::nonce()
{
    std::optional<QString> value;
    sdkSerialQueue().runBlocking([&] { value = storedNonce(); });
    return value;
}

bool DPoP::shouldRetryWithNonce(const PelorinAPIError& error, int retryCount)
{
    return retryCount < 1 && error.code() == QLatin1String("use_dpop_nonce");
}

} // namespace vx
