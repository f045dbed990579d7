#include "platform/SystemError.h"

#include <string.h>

namespace vantrope {

std::string systemErrorText(int error)
{
    char buffer[256];
    // GNU strerror_r returns the text, which need not live in buffer.
    std::string text = ::strerror_r(error, buffer, sizeof buffer);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == '\r' ||
                             text.back() == '\n' || text.back() == '\t'))
        text.pop_back();
    return text;
}

} // namespace vantrope
