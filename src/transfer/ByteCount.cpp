#include "transfer/ByteCount.h"

namespace vantrope {

std::string byteCount(long long bytes)
{
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace vantrope
