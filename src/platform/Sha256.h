#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vantrope {

// Incremental SHA-256 over libcrypto.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    // Lower-case hex digest; the object is finished afterwards.
    std::string hexDigest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace vantrope
