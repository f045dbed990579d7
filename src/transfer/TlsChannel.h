#pragma once

#include "transfer/LinkChannel.h"

#include <string>

namespace vantrope {

class TlsConnection;

// A link channel over an established TLS connection, which the caller keeps open meanwhile.
// The connection's failures become errno values; failure() keeps their text.
class TlsChannel : public LinkChannel
{
public:
    explicit TlsChannel(TlsConnection& connection) : connection_(connection) {}

    long read(char* buffer, std::size_t size) override;
    long readReady(char* buffer, std::size_t size) override;
    bool writeAll(const char* bytes, std::size_t size) override;
    // Through kernel TLS where the connection has it.
    bool sendFile(int fd, std::uint64_t offset, std::uint64_t length) override;
    bool sendsFilesInKernel() const override;
    int error() const override { return error_; }
    void endOutput() override;

    // The last failure in English; empty when there was none.
    const std::string& failure() const { return failure_; }

private:
    template <typename Step> bool guarded(Step step);

    TlsConnection& connection_;
    int error_ = 0;
    std::string failure_;
};

} // namespace vantrope
