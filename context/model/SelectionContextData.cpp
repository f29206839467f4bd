#include "context/model/SelectionContextData.h"

#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"

namespace vx {

using namespace UIModel;

SelectionContextData::SelectionContextData(ElementSelection selection, ElementProperties properties,
                                           std::optional<QString> key, std::optional<Window> window,
                                           std::optional<Application> application)
    : selection(std::move(selection))
    , properties(std::move(properties))
    , key(std::move(key))
    , window(std::move(window))
    , application(std::move(application))
{
}

Json SelectionContextData::toJson() const
{
    Json object = Json::object();
    json::encodeMember(object, "type", type);
    json::encodeMember(object, "selection", selection);
    json::encodeMember(object, "properties", properties);
    json::encodeMember(object, "key", key);
    json::encodeMember(object, "window", window);
    json::encodeMember(object, "application", application);
    return object;
}

SelectionContextData SelectionContextData::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    auto selection = object.required<ElementSelection>("selection");
    auto properties = object.required<ElementProperties>("properties");
    auto key = object.optional<QString>("key");
    auto window = object.optional<Window>("window");
    auto application = object.optional<Application>("application");
    return SelectionContextData(std::move(selection), std::move(properties), std::move(key), std::move(window),
                                std::move(application));
}

std::size_t hashValue(const SelectionContextData& data)
{
    Hasher hasher;
    hasher.combine(data.type);
    hasher.combine(data.selection);
    hasher.combine(data.properties);
    hasher.combine(data.key);
    hasher.combine(data.window);
    hasher.combine(data.application);
    return hasher.finalize();
}

} // namespace vx
