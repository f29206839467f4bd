#include "chat-protocol/chunks/ChunkDecoder.h"

#include "core/json/Iso8601.h"
#include "core/json/JsonCoding.h"


namespace vx {

Json ChunkDecoder::parse(QByteArrayView utf8) const
{
    return json::parse(std::string_view(utf8.data(), std::size_t(utf8.size())));
}

const ChunkDecoder& chunkDecoder()
{
    static const ChunkDecoder decoder(&iso8601FractionalDecoding);
    return decoder;
}

QDateTime iso8601FractionalDecoding(const Json& value)
{
    const json::Decoder decoder(value);
    const auto milliseconds = json::iso8601::parseLenientMilliseconds(decoder.rawString());
    if (!milliseconds)
        decoder.dataCorrupted(QStringLiteral("Expected date string to be ISO8601-formatted."));
    return QDateTime::fromMSecsSinceEpoch(*milliseconds, Qt::UTC);
}

Json iso8601FractionalEncoding(const QDateTime& date)
{
    return Json(date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString());
}

} // namespace vx
