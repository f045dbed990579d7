#include "transfer/Sender.h"

#include "transfer/NameRules.h"

#include "config/TIniInfo.h"
#include "platform/Cp932.h"
#include "platform/Exceptions.h"
#include "platform/Sha256.h"
#include "platform/TFileStream.h"

#include <optional>
#include <thread>
#include <utility>

namespace vantrope {

namespace {

// Runs a clean-up step when the scope is left, also by an exception.
template <typename F> class ScopeExit
{
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() { f_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f_;
};

} // namespace

std::string bareName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string unrepresentableNameMessage(const std::string& name)
{
    return "ファイル名 " + name + " はシフトJISで表せないため送れません";
}

std::string refusedNameMessage(const std::string& name)
{
    return "ファイル名 " + name + " は受信側で使えない文字を含むため送れません";
}

Sender::Sender(TTcpClient& client, SenderOptions options)
    : client_(client), options_(std::move(options))
{
    if (options_.blockSize == 0)
        options_.blockSize = 512;
}

void Sender::loadDestination()
{
    TIniInfo settings;
    client_.SetRemoteHost(settings.GetRemoteHost());
    client_.SetRemotePort(settings.GetRemotePort());
}

FileTransfer Sender::sendFile(const std::string& path)
{
    FileTransfer result;
    result.name = bareName(path);
    const std::optional<std::string> wireName = utf8ToCp932(result.name);
    if (!wireName)
        throw NameNotRepresentableError(unrepresentableNameMessage(result.name));
    // A name that receivers refuse would leave them expecting a name when the content arrives,
    // and they would take the content for one.
    if (!acceptedFileName(*wireName))
        throw NameNotRepresentableError(refusedNameMessage(result.name));

    // Held without sharing from here until the content has gone out.
    TFileStream stream(path, TFileStream::Mode::OpenRead);
    result.size = stream.Size();

    {
        ScopeExit disconnect([this] { client_.Disconnect(); });
        if (client_.Connect()) {
            client_.Sendln(*wireName);
            result.nameSent = true;
        }
    }
    if (!result.nameSent)
        return result;

    // The receiver creates the file only once it has seen the name connection close; the pause
    // gives it the time to do so before the content arrives.
    std::this_thread::sleep_for(options_.pause);

    ScopeExit disconnect([this] { client_.Disconnect(); });
    if (!client_.Connect())
        return result;
    result.contentConnected = true;
    if (options_.progress)
        options_.progress(result);

    std::optional<Sha256> hash;
    if (options_.sha256)
        hash.emplace();
    result.bytes = client_.SendStream(stream, options_.blockSize,
                                      [&](const char* block, std::size_t size, long long total) {
                                          if (hash)
                                              hash->update(block, size);
                                          result.bytes = total;
                                          if (options_.progress)
                                              options_.progress(result);
                                      });
    result.contentSent = result.bytes >= result.size;
    if (hash)
        result.sha256 = hash->hexDigest();
    return result;
}

void Sender::sendDrop(const std::vector<std::string>& paths, const std::function<void()>& release,
                      const std::function<void()>& hide)
{
    {
        ScopeExit releaseDrop([&] {
            if (release)
                release();
        });
        loadDestination();
        for (const std::string& path : paths)
            sendFile(path);
    }
    if (hide)
        hide();
}

} // namespace vantrope
