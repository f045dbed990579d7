#include "transfer/Collision.h"

namespace vantrope {

std::optional<Collision> readCollision(const std::string& text)
{
    if (text == "replace")
        return Collision::Replace;
    if (text == "keep")
        return Collision::Keep;
    return std::nullopt;
}

std::string collisionText(Collision collision)
{
    return collision == Collision::Keep ? "keep" : "replace";
}

} // namespace vantrope
