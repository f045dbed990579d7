#pragma once

namespace vantrope {

// A write to a connection the peer has closed raises SIGPIPE, which ends the process unless it
// is handled; TLS writes through OpenSSL's socket BIO cannot ask the kernel not to raise it.
// After this call such a write fails with EPIPE instead. The handler does nothing, and unlike
// an ignored signal it is not inherited by programs started later: they get the default back.
// A disposition someone already chose is kept.
void catchBrokenPipes();

} // namespace vantrope
