/*
 * Fills a string with random bytes or throws, so no caller gets a partly filled one.
 */
#include "platform/SecureRandom.h"

#include "platform/Exceptions.h"

#include <climits>
#include <openssl/rand.h>

namespace vantrope {

std::string secureRandomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    // RAND_bytes takes an int, so a larger count is refused before the cast.
    if (count > INT_MAX ||
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw Exception("no random bytes to be had");
    return bytes;
}

} // namespace vantrope
