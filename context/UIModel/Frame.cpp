#include "context/UIModel/Frame.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx::UIModel {

Json Frame::toJSON() const
{
    Json object = Json::object();
    object["x"] = x;
    object["y"] = y;
    object["width"] = width;
    object["height"] = height;
    return object;
}

Frame Frame::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    return Frame{JsonFields::requiredNumber(object, "x"), JsonFields::requiredNumber(object, "y"),
                 JsonFields::requiredNumber(object, "width"), JsonFields::requiredNumber(object, "height")};
}

std::size_t hashValue(const Frame& frame)
{
    HashCombiner hasher;
    hasher.add(frame.x);
    hasher.add(frame.y);
    hasher.add(frame.width);
    hasher.add(frame.height);
    return hasher.result();
}

} // namespace vx::UIModel
