#pragma once

#include <optional>
#include <string>

namespace vantrope {

// What happens to a received file whose name is taken in the save folder.
enum class Collision {
    Replace, // the received file replaces it, as receivers always have
    Keep,    // the received file is stored as "NAME (1).ext", "(2)", ...; the other stays
};

// "replace" or "keep", as the settings file and the command line write it; nullopt for any
// other text.
std::optional<Collision> readCollision(const std::string& text);
std::string collisionText(Collision collision);

inline constexpr const char* kCollisionAllowed = "replace or keep";

} // namespace vantrope
