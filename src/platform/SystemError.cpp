#include "platform/SystemError.h"

#include <atomic>
#include <locale.h>
#include <string.h>

namespace vantrope {

namespace {

std::atomic<locale_t> messageLocale{nullptr};

} // namespace

std::string systemErrorText(int error)
{
    std::string text;
    if (const locale_t locale = messageLocale.load()) {
        text = ::strerror_l(error, locale);
    } else {
        char buffer[256];
        // GNU strerror_r returns the text, which need not live in buffer.
        text = ::strerror_r(error, buffer, sizeof buffer);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == '\r' ||
                             text.back() == '\n' || text.back() == '\t'))
        text.pop_back();
    return text;
}

bool setSystemErrorLocale(const char* name)
{
    // The character set comes along, so that the translated texts are UTF-8 like all others.
    const locale_t locale = ::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, name, nullptr);
    if (!locale)
        return false;
    if (const locale_t before = messageLocale.exchange(locale))
        ::freelocale(before);
    return true;
}

} // namespace vantrope
